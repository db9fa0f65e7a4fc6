/*
 * Builds the main window and joins it to the engine in both directions. Clicks in the toolbar, the
 * tray menu and the password panel call engine functions or set a request flag, and the engine
 * answers through the Vista methods, which change the widgets. Two maps keyed by Acao carry those
 * answers: acoes_ for enabling and showing, bandejaAcoes_ for the check marks of the tray menu.
 * The constructor creates the widgets first and attaches to the engine last; an accepted close and
 * the destructor detach. Whether a close is accepted is decided by motor_.fecha(), not by the
 * window.
 */
#include "collector/shell/ui/form_recebe.h"

#include "collector/core/ajuda.h"
#include "collector/core/senhas.h"
#include "collector/core/ui/abre_ajuda.h"
#include "collector/extensions/modulos_ramais.h"
#include "collector/extensions/posto_servico.h"
#include "collector/extensions/ui/login_operador.h"
#include "collector/identification/identificacao.h"
#include "collector/identification/ui/form_assina.h"
#include "collector/records/ui/grade_widget.h"
#include "collector/shell/configura_programa.h"
#include "collector/shell/painel_ligacoes.h"
#include "collector/shell/sessao.h"
#include "collector/shell/ui/about_box.h"
#include "collector/shell/ui/form_config.h"
#include "platform/aviso.h"
#include "platform/pasta_programa.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kolvane {
namespace {
// Swallows the tool tips of the toolbar buttons that show their captions.
class SemDicas : public QObject {
public:
    using QObject::QObject;
    // Returning true ends the event here, so Qt shows no tip; other events return false and reach
    // the button as usual.
    bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::ToolTip; }
};
// One filter object serves all the buttons. It is static and has no parent, so it outlives them.
QObject* semDicas() {
    static SemDicas filtro;
    return &filtro;
}
constexpr int TopicoAjuda = 31;
} // namespace

TFormRecebe::TFormRecebe(Motor& motor, QWidget* pai) : QMainWindow(pai), motor_(motor), c_(motor.coletor()) {
    setWindowTitle(QStringLiteral("Comunicação com o PABX"));
    // Fixed border, no border icons: the program ends through "Encerrar".
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    criaAcoes();
    auto* centro = new QWidget(this);
    auto* layout = new QVBoxLayout(centro);
    layout->setContentsMargins(0, 0, 0, 0);
    grade_ = CriaGradeLigacoes(c_, centro);
    // grade_ may be null; MostraGrade and criaIdentificacao rely on this test being repeated
    // there.
    if (grade_)
        layout->addWidget(grade_);
    // The password panel shares the layout with the grid. Nothing here swaps the two: MostraGrade
    // and MostraPainelSenha are separate requests.
    painelSenha_ = new QWidget(centro);
    auto* ps = new QVBoxLayout(painelSenha_);
    ps->addStretch();
    ps->addWidget(new QLabel(QStringLiteral("Senha para visualizar as ligações"), painelSenha_), 0,
                  Qt::AlignHCenter);
    campoSenha_ = new QLineEdit(painelSenha_);
    campoSenha_->setEchoMode(QLineEdit::Password);
    // The same limit as the fields of TFormSenhas, so a password that can be set there can also be
    // typed here.
    campoSenha_->setMaxLength(10);
    campoSenha_->setFixedWidth(160);
    ps->addWidget(campoSenha_, 0, Qt::AlignHCenter);
    okSenha_ = new QPushButton(QStringLiteral("&Ok"), painelSenha_);
    ps->addWidget(okSenha_, 0, Qt::AlignHCenter);
    ps->addStretch();
    painelSenha_->hide();
    connect(campoSenha_, &QLineEdit::returnPressed, this, &TFormRecebe::conferePainelSenha);
    connect(okSenha_, &QPushButton::clicked, this, &TFormRecebe::conferePainelSenha);
    layout->addWidget(painelSenha_);
    setCentralWidget(centro);

    nomeSerial_ = new QLabel(this);
    pabx_ = new QLabel(this);
    geral_ = new QLabel(this);
    for (QLabel* l : {nomeSerial_, pabx_, geral_})
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    nomeSerial_->setMinimumWidth(80);
    pabx_->setMinimumWidth(180);
    statusBar()->addWidget(nomeSerial_);
    statusBar()->addWidget(pabx_);
    statusBar()->addWidget(geral_, 1);
    // Red until the engine reports a connection.
    CorNomeSerial(false);
    criaBandeja();
    resize(1000, 560); // wide enough for the 14 columns of the grid
    // Freezes the size just set by resize(), so the two calls must stay in this order.
    setFixedSize(size());

    criaIdentificacao();
    // The call simulation window; it is a child, so it goes with the main window.
    CriaJanelaSimulacao(c_, this);
    // Closes whichever modal dialog is on top, not only the configuration; for a QDialog, close()
    // ends in reject().
    connect(&motor_, &Motor::recusaPrompt, this, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    // If the engine announces its end while closeEvent is inside motor_.fecha(), fechando_ is true
    // and no second close is started; the one in progress finishes the job.
    connect(&motor_, &Motor::fim, this, [this] {
        if (!fechando_)
            close();
    });
    // Must stay last: from here on the engine may call the Vista methods, which use the panels,
    // the action maps and trayMaximizar_ without testing whether they exist.
    motor_.liga(*this);
}

TFormRecebe::~TFormRecebe() {
    // Also needed when the window is destroyed without an accepted close; otherwise the engine
    // would keep a pointer to a dead view.
    motor_.desliga(*this);
    // The engine may outlive the window: nothing it calls may reach the window's dialogs.
    instalaInterfacePostoServico({});
    // Children left to the base class destructor die after this class's members are gone; this one
    // goes while they still exist.
    delete assina_;
    if (bandeja_)
        bandeja_->hide();
}

// The toolbar shows the buttons in the order of the calls to nova. Each action is then listed in
// acoes_ under the Acao by which the engine enables or shows it.
void TFormRecebe::criaAcoes() {
    barra_ = addToolBar(QStringLiteral("Ações"));
    barra_->setMovable(false);
    auto nova = [this](const QString& texto, QStyle::StandardPixmap icone) {
        auto* a = new QAction(style()->standardIcon(icone), texto, this);
        barra_->addAction(a);
        return a;
    };
    QAction* encerrar = nova(QStringLiteral("&Encerrar"), QStyle::SP_DialogCloseButton);
    QAction* configurar = nova(QStringLiteral("&Configurar"), QStyle::SP_FileDialogDetailedView);
    QAction* identificacao = nova(QStringLiteral("&Identificação"), QStyle::SP_FileDialogInfoView);
    QAction* agenda = nova(QStringLiteral("&Agenda"), QStyle::SP_DirHomeIcon);
    QAction* ramais = nova(QStringLiteral("Ramais"), QStyle::SP_DriveNetIcon);
    QAction* psi = nova(QStringLiteral("PSI"), QStyle::SP_ComputerIcon);
    QAction* minimizar = nova(QStringLiteral("&Minimizar"), QStyle::SP_TitleBarMinButton);
    QAction* ligacoes = nova(QStringLiteral("Ligações"), QStyle::SP_FileDialogListView);
    QAction* ajuda = nova(QStringLiteral("Aj&uda"), QStyle::SP_DialogHelpButton);

    acoes_[int(Acao::Configurar)] << configurar;
    // Two keys lead to the same button, so the latest request wins: disabling ToolButton2 and then
    // enabling Identificacao leaves the button enabled.
    acoes_[int(Acao::ToolButton2)] << identificacao;
    acoes_[int(Acao::Identificacao)] << identificacao;
    acoes_[int(Acao::Agenda)] << agenda;
    acoes_[int(Acao::CtrlRamal)] << ramais;
    acoes_[int(Acao::PSI)] << psi;
    acoes_[int(Acao::Ligacoes)] << ligacoes;

    connect(encerrar, &QAction::triggered, this, [this] { AcaoEncerrar(c_); });
    connect(configurar, &QAction::triggered, this, &TFormRecebe::pedeConfiguracao);
    connect(identificacao, &QAction::triggered, this, [this] { AcaoIdentificacao(c_, 1); });
    connect(agenda, &QAction::triggered, this, [this] { AbreAgenda(c_); });
    connect(ligacoes, &QAction::triggered, this, [this] { OcultaLigacoes(c_); });
    // Stays hidden until the engine calls MostraAcao(Acao::Ligacoes, true).
    ligacoes->setVisible(false);
    connect(ramais, &QAction::triggered, this, [this] { AcaoCtrlRamal(c_); });
    connect(psi, &QAction::triggered, this, [this] { AcaoPSI(c_); });
    connect(minimizar, &QAction::triggered, this, &TFormRecebe::minimiza);
    auto* menuAjuda = new QMenu(this);
    LigaAjuda(menuAjuda->addAction(QStringLiteral("Co&nteúdo")), TopicoAjuda);
    connect(menuAjuda->addAction(QStringLiteral("&Sobre")), &QAction::triggered, this,
            [this] { TAboutBox(this).exec(); });
    ajuda->setMenu(menuAjuda);
    // Without a help page the button only offers its menu, where "Conteúdo" is disabled.
    const bool temAjuda = !PaginaAjuda(TopicoAjuda).isEmpty();
    if (temAjuda)
        connect(ajuda, &QAction::triggered, this, &TFormRecebe::abreAjuda);
    // MenuButtonPopup keeps the click on the button for the help page and puts the menu on the
    // arrow; InstantPopup opens the menu at once, so the action itself is not triggered.
    if (auto* botao = qobject_cast<QToolButton*>(barra_->widgetForAction(ajuda)))
        botao->setPopupMode(temAjuda ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);
    acoes_[-1] << encerrar;
}

// Builds the menu even where there is no notification area: HabilitaAcao, MarcaAcao and
// MostraJanela work on its actions in either case.
void TFormRecebe::criaBandeja() {
    auto* menu = new QMenu(this);
    trayMaximizar_ = menu->addAction(QStringLiteral("Visualizar a comunicação com o PABX"));
    trayMaximizar_->setCheckable(true);
    trayMaximizar_->setChecked(true);
    // Qt has already flipped the mark when triggered arrives, while alternaJanela expects the
    // state before the click. With the window shown, the click turns the mark from true to false,
    // the negation gives true again, and the window is hidden.
    connect(trayMaximizar_, &QAction::triggered, this,
            [this](bool marcadaAgora) { alternaJanela(!marcadaAgora); });
    QAction* assinantes = menu->addAction(QStringLiteral("Visualizar identificação de assinante"));
    QAction* configurar = menu->addAction(QStringLiteral("Configurar programa de comunicação"));
    QAction* agenda = menu->addAction(QStringLiteral("Apresentar agenda"));
    QAction* ramais = menu->addAction(QStringLiteral("Controle de &ramais"));
    for (QAction* a : {assinantes, configurar, agenda, ramais})
        a->setCheckable(true);
    // Only the tray items can be checked, so this map holds one action for each key, unlike the
    // lists in acoes_.
    bandejaAcoes_[int(Acao::Assinantes)] = assinantes;
    bandejaAcoes_[int(Acao::Configurar)] = configurar;
    bandejaAcoes_[int(Acao::Agenda)] = agenda;
    bandejaAcoes_[int(Acao::CtrlRamal)] = ramais;
    QAction* psi = menu->addAction(QStringLiteral("Posto de serviço"));
    psi->setCheckable(true);
    bandejaAcoes_[int(Acao::PSI)] = psi;
    QAction* sobre = menu->addAction(QStringLiteral("Sobre o programa"));
    menu->addSeparator();
    QAction* encerrar = menu->addAction(QStringLiteral("Encerrar o programa de comunicação"));

    // Appended to the lists begun in criaAcoes: a single HabilitaAcao(Acao::Configurar, false)
    // disables both the toolbar button and the tray item.
    acoes_[int(Acao::Assinantes)] << assinantes;
    acoes_[int(Acao::Configurar)] << configurar;
    acoes_[int(Acao::Agenda)] << agenda;
    acoes_[int(Acao::CtrlRamal)] << ramais;
    acoes_[int(Acao::PSI)] << psi;
    // A checkable item flips its own mark when chosen; the mark follows the engine instead.
    connect(assinantes, &QAction::triggered, this, [this, assinantes] {
        assinantes->setChecked(!assinantes->isChecked());
        AcaoIdentificacao(c_, 1);
    });
    connect(configurar, &QAction::triggered, this, [this, configurar] {
        configurar->setChecked(!configurar->isChecked());
        pedeConfiguracao();
    });
    connect(agenda, &QAction::triggered, this, [this, agenda] {
        agenda->setChecked(!agenda->isChecked());
        AbreAgenda(c_);
    });
    connect(ramais, &QAction::triggered, this, [this, ramais] {
        ramais->setChecked(!ramais->isChecked());
        AcaoCtrlRamal(c_);
    });
    // Marked by an open post only, never by a click of its own.
    connect(psi, &QAction::triggered, this, [this, psi] {
        psi->setChecked(!psi->isChecked());
        AcaoPSI(c_);
    });
    // Stands before the test for the tray, so it is done on systems without one too.
    InstalaJanelasPostoServico(this, &c_.cfg.SemOperador);
    connect(sobre, &QAction::triggered, this, [this] { TAboutBox(this).exec(); });
    connect(encerrar, &QAction::triggered, this, [this] { AcaoEncerrar(c_); });

    // From here bandeja_ stays null without a tray, which minimiza and the destructor test for.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return; // the program works without it
    bandeja_ = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_ComputerIcon), this);
    bandeja_->setToolTip(QStringLiteral("Comunicação com PABX"));
    // The icon does not take ownership of the menu; the window, its parent, deletes it.
    bandeja_->setContextMenu(menu);
    bandeja_->show();
}

void TFormRecebe::PanelGeral(const QString& texto) {
    geral_->setText(texto);
}
void TFormRecebe::PanelPABX(const QString& texto) {
    pabx_->setText(texto);
}
void TFormRecebe::PanelNomeSerial(const QString& texto, bool conectado) {
    nomeSerial_->setText(texto);
    CorNomeSerial(conectado);
}
void TFormRecebe::CorNomeSerial(bool conectado) {
    nomeSerial_->setStyleSheet(conectado ? QStringLiteral("color: green;") : QStringLiteral("color: red;"));
}
// An Acao without controls gives an empty list and the request does nothing; value() also adds no
// entry to the map.
void TFormRecebe::HabilitaAcao(Acao a, bool habilitada) {
    for (QAction* x : acoes_.value(int(a)))
        x->setEnabled(habilitada);
}
void TFormRecebe::MostraAcao(Acao a, bool visivel) {
    for (QAction* x : acoes_.value(int(a)))
        x->setVisible(visivel);
}
void TFormRecebe::MostraGrade(bool visivel) {
    if (grade_)
        grade_->setVisible(visivel);
}
void TFormRecebe::MostraPainelSenha(bool visivel) {
    painelSenha_->setVisible(visivel);
    // Once the password was typed the field and its button stay off until the panel returns.
    campoSenha_->setEnabled(visivel);
    okSenha_->setEnabled(visivel);
    // Comes after the fields are enabled, because a disabled widget does not accept the focus.
    if (visivel)
        campoSenha_->setFocus();
}

// A wrong password stays selected, so the next key typed replaces it. A right one is cleared, so
// that it is not waiting in the field when the panel returns. Hiding the panel is left to
// MostraPainelSenha.
void TFormRecebe::conferePainelSenha() {
    if (!DesbloqueiaLigacoes(c_, campoSenha_->text())) {
        campoSenha_->setFocus();
        campoSenha_->selectAll();
        return;
    }
    campoSenha_->clear();
}

// setChecked does not emit triggered, so a mark set by the engine does not come back to it as a
// click.
void TFormRecebe::MarcaAcao(Acao a, bool marcada) {
    if (QAction* x = bandejaAcoes_.value(int(a)))
        x->setChecked(marcada);
}

// Runs the dialog and returns only when it is closed. A refused request gives false just like a
// cancelled dialog, so the caller cannot tell them apart.
bool TFormRecebe::AbreConfiguracao(bool cancelavel) {
    // Nobody could answer a dialog that cannot be cancelled in an unattended run.
    if (c_.cfg.SemOperador || config_)
        return false;
    TFormConfig d(c_, DispositivosSeriais(), this);
    d.habilitaCancelar(cancelavel);
    // Set before exec(), which runs its own event loop: a click on "Configurar" or another engine
    // request can arrive meanwhile, and both look at config_. It is emptied before d goes out of
    // scope.
    config_ = &d;
    const bool ok = d.exec() == QDialog::Accepted;
    config_ = nullptr;
    return ok;
}

// The static_cast holds because AbreConfiguracao is the one place that stores a dialog in config_,
// and it stores a TFormConfig. Null when no dialog is open.
TFormConfig* TFormRecebe::formConfig() const {
    return static_cast<TFormConfig*>(config_.data());
}

void TFormRecebe::pedeConfiguracao() {
    // A second "Configurar" only brings the open dialog to the front.
    if (config_) {
        config_->raise();
        config_->activateWindow();
        return;
    }
    // Only leaves a request; the dialog itself is opened by AbreConfiguracao.
    c_.est.PedidoConfigurar = true;
}

// Needs grade_ to have been created. The mark goes through c_.vista() instead of straight to this
// window, so that a view that retains states can record it as well.
void TFormRecebe::criaIdentificacao() {
    assina_ =
        new TFormaAssina(c_, this, [this](bool marcado) { c_.vista().MarcaAcao(Acao::Assinantes, marcado); });
    if (auto* grade = qobject_cast<GradeLigacoesWidget*>(grade_)) {
        connect(grade, &GradeLigacoesWidget::identificacaoPedida, this, [this](int tag) {
            // A key in the grid opens the window; only a double click or the button close it.
            if (tag == 0 && assina_->Visivel())
                return;
            // A request from the grid is dropped silently while identification is not released.
            if (IdentificacaoLiberada(c_))
                AcaoIdentificacao(c_, 1);
        });
    }
}

void TFormRecebe::minimiza() {
    if (!bandeja_) {
        // Without a notification area a hidden window could not be brought back.
        showMinimized();
        return;
    }
    hide();
    trayMaximizar_->setChecked(false);
}

// Reached only from the tray menu, so unlike minimiza it can hide the window without testing
// bandeja_. The click has already changed the mark.
void TFormRecebe::alternaJanela(bool estavaMarcada) {
    if (estavaMarcada)
        hide();
    else
        MostraJanela();
}

void TFormRecebe::OcultaJanela() {
    minimiza();
}
// showNormal() brings the window back both from hide() and from showMinimized(). The mark is set
// here because the request may come from the engine and not from the menu.
void TFormRecebe::MostraJanela() {
    showNormal();
    raise();
    activateWindow();
    trayMaximizar_->setChecked(true);
}

// Queued, so that the engine code asking for the close returns before closeEvent calls back into
// motor_.fecha().
void TFormRecebe::FechaJanela() {
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}
void TFormRecebe::RemoveConfirmacaoFechamento() {
    c_.est.ConfirmacaoRemovida = true;
}

void TFormRecebe::abreAjuda() {
    AbreAjuda(TopicoAjuda);
}

void TFormRecebe::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // The window is shown again each time it returns from the tray; the layout and the centring
    // below are done once, so a position chosen by the user is kept.
    if (!primeiraExibicao_)
        return;
    primeiraExibicao_ = false;
    const QScreen* tela = screen();
    const bool estreita = tela && tela->geometry().width() < 800;
    // Must precede the loop, since the size hints read there depend on the button style. A screen
    // 799 wide gets icons only, one of 800 gets captions.
    barra_->setToolButtonStyle(estreita ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly);
    for (QAction* a : barra_->actions()) {
        // Hints only where the buttons show no caption (an action always has a tool tip of its own).
        a->setToolTip(a->text().remove(QLatin1Char('&')));
        if (QWidget* b = barra_->widgetForAction(a); b && !estreita)
            b->installEventFilter(semDicas());
        if (QWidget* b = barra_->widgetForAction(a)) {
            if (estreita)
                b->setFixedSize(40, 40);
            else // 76 wide, or what the caption needs ("Identificação" does not fit in 76)
                b->setFixedSize(qMax(76, b->sizeHint().width()), 52);
        }
    }
    // Centres on the area free of task bars. For an area of 1920 by 1040 at the origin and a
    // window of 1000 by 560: (959, 519) - (499, 279) = (460, 240).
    if (tela)
        move(tela->availableGeometry().center() - rect().center());
}

// When fecha() returns false the event is ignored and the window stays attached and open. The flag
// covers just that call, so a later end of the engine can still close the window.
void TFormRecebe::closeEvent(QCloseEvent* e) {
    fechando_ = true;
    const bool fim = motor_.fecha();
    fechando_ = false;
    if (!fim) {
        e->ignore();
        return;
    }
    e->accept();
    motor_.desliga(*this);
}

} // namespace kolvane
