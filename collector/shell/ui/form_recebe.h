#pragma once
// The main window TFormRecebe: toolbar, call grid, the three status panels and the tray icon.
// It owns the collector's state and drives it with the two timers; all behaviour lives in the
// engine (ciclo.h, sessao.h), the window only shows it.
#include "collector/shell/coletor.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

class QAction;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSystemTrayIcon;
class QToolBar;

namespace kolvane {

class TFormaAssina;
class TFormConfig;

class TFormRecebe : public QMainWindow, public Vista {
    Q_OBJECT
public:
    explicit TFormRecebe(QWidget* pai = nullptr);
    ~TFormRecebe() override;

    Coletor& coletor() { return c_; }

    // Vista
    void PanelGeral(const QString& texto) override;
    void PanelPABX(const QString& texto) override;
    void PanelNomeSerial(const QString& texto, bool conectado) override;
    void CorNomeSerial(bool conectado) override;
    void HabilitaAcao(Acao a, bool habilitada) override;
    void MostraAcao(Acao a, bool visivel) override;
    void MostraGrade(bool visivel) override;
    void MostraPainelSenha(bool visivel) override;
    void OcultaJanela() override;
    void MostraJanela() override;
    void FechaJanela() override;
    void RemoveConfirmacaoFechamento() override;
    void MarcaAcao(Acao a, bool marcada) override;
    bool AbreConfiguracao(bool cancelavel) override;

    TFormaAssina* formaAssina() const { return assina_; }
    // The configuration dialog while it is open.
    TFormConfig* formConfig() const;

public slots:
    // SIGTERM/SIGINT: the orderly end of a system session, then exit 0.
    void encerraSessao();

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void criaAcoes();
    void criaBandeja();
    void minimiza();
    void alternaJanela(bool marcada);
    void abreAjuda();
    void conferePainelSenha();
    void pedeConfiguracao();
    void criaIdentificacao();

    Coletor c_;
    QTimer timerGeral_, temporizador_, ocioso_;
    QToolBar* barra_ = nullptr;
    QLabel* nomeSerial_ = nullptr;
    QLabel* pabx_ = nullptr;
    QLabel* geral_ = nullptr;
    QWidget* grade_ = nullptr;
    QWidget* painelSenha_ = nullptr;
    QLineEdit* campoSenha_ = nullptr;
    QPushButton* okSenha_ = nullptr;
    QTimer timerIDAss_;
    TFormaAssina* assina_ = nullptr;
    QPointer<QDialog> config_;
    QHash<int, QAction*> bandejaAcoes_;
    QSystemTrayIcon* bandeja_ = nullptr;
    QAction* trayMaximizar_ = nullptr;
    QHash<int, QList<QAction*>> acoes_;
    bool primeiraExibicao_ = true;
    int tentativasFim_ = 0;
    bool fimSessao_ = false;
};

} // namespace kolvane
