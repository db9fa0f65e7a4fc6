#pragma once
// The call grid of the main window and the call simulation window. Both only show and edit
// what the engine (GradeLigacoes, monitor.h) holds. While the grid is not visible (no display,
// the window hidden in the tray) it is detached from the engine's rows, so collecting costs no
// layout or painting; shown again, it attaches and shows the whole day at once.
#include <QTableView>

class QIdentityProxyModel;
class QWidget;
class QDialog;
namespace kolvane {
class Coletor;

class GradeLigacoesWidget : public QTableView {
    Q_OBJECT
public:
    GradeLigacoesWidget(Coletor& c, QWidget* pai = nullptr);

signals:
    // The caller-identification window's "Identificação" action; tag 1 when started from the grid
    // by a double click. The main window runs it when the identification window is hidden.
    void identificacaoPedida(int tag);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void esticaColunas();
    void mostraSelecao();
    Coletor& c_;
    QIdentityProxyModel* aparencia_ = nullptr;
    QDialog* simulacao_ = nullptr;
};

// The call grid of the main window, showing the day's calls of c.reg.
QWidget* CriaGradeLigacoes(Coletor& c, QWidget* pai);
// The call simulation window (simulation mode).
QWidget* CriaJanelaSimulacao(Coletor& c, QWidget* pai);
} // namespace kolvane
