#pragma once
// The main window TFormRecebe: toolbar, call grid, the three status panels and the tray icon.
// It attaches to the engine (motor.h) as its view and detaches when it closes; all behaviour
// lives in the engine (ciclo.h, sessao.h), the window only shows it.
#include "collector/shell/motor.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>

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
    explicit TFormRecebe(Motor& motor, QWidget* pai = nullptr);
    ~TFormRecebe() override;

    Motor& motor() { return motor_; }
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

    Motor& motor_;
    Coletor& c_;
    QToolBar* barra_ = nullptr;
    QLabel* nomeSerial_ = nullptr;
    QLabel* pabx_ = nullptr;
    QLabel* geral_ = nullptr;
    QWidget* grade_ = nullptr;
    QWidget* painelSenha_ = nullptr;
    QLineEdit* campoSenha_ = nullptr;
    QPushButton* okSenha_ = nullptr;
    TFormaAssina* assina_ = nullptr;
    QPointer<QDialog> config_;
    QHash<int, QAction*> bandejaAcoes_;
    QSystemTrayIcon* bandeja_ = nullptr;
    QAction* trayMaximizar_ = nullptr;
    QHash<int, QList<QAction*>> acoes_;
    bool primeiraExibicao_ = true;
    bool fechando_ = false;
};

} // namespace kolvane
