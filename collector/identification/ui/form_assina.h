#pragma once
// The caller-identification window TFormaAssina: a small window on top of the desktop with the
// trunk, the direction, the number and the agenda entry of the selected call. It only shows
// what the engine (identificacao.h) decides; its buttons run the engine's operations.
#include "collector/identification/janela_assinante.h"

#include <functional>
#include <QWidget>

class QAction;
class QLabel;
class QMainWindow;
class QTableWidget;

namespace kolvane {
class Coletor;

class TFormaAssina : public QWidget, public JanelaAssinante {
    Q_OBJECT
public:
    // `principal` places the window and names the parent of the agenda's windows; `marcaMenu`
    // ticks the main window's tray item.
    TFormaAssina(Coletor& c, QMainWindow* principal, std::function<void(bool)> marcaMenu);
    ~TFormaAssina() override;

    // JanelaAssinante
    bool Visivel() const override;
    bool Minimizada() const override;
    void Mostra() override;
    void Oculta() override;
    void Minimiza() override;
    void Restaura() override;
    void Posiciona() override;
    void TrazFrente() override;
    void Sinal() override;
    void Exibe(const DadosAssinante& d) override;
    void MarcaMenu(bool marcado) override;
    uint64_t IdentificadorJanelaPrincipal() const override;

    QAction* acaoAgendar() const { return agendar_; }

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* alvo, QEvent* e) override;

private:
    Coletor& c_;
    QMainWindow* principal_;
    std::function<void(bool)> marcaMenu_;
    QLabel* tronco_ = nullptr;
    QLabel* direcao_ = nullptr;
    QLabel* numero_ = nullptr;
    QTableWidget* detalhes_ = nullptr;
    QAction* fechar_ = nullptr;
    QAction* agendar_ = nullptr;
};

} // namespace kolvane
