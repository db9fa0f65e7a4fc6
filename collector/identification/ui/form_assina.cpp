/*
 * Implements the engine's window interface with Qt widgets. The constructor builds the controls
 * and registers the window in c.ident; from then on the engine shows, hides and fills it through
 * the JanelaAssinante overrides. Buttons, keys and the close box go the other way, calling engine
 * functions that in turn call back into those overrides. The Coletor must outlive the window,
 * whose destructor still uses it.
 */
#include "collector/identification/ui/form_assina.h"

#include "collector/core/ui/abre_ajuda.h"
#include "collector/identification/identificacao.h"
#include "collector/identification/ui/form_id_conf.h"
#include "collector/shell/coletor.h"
#include "platform/pasta_programa.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QTableWidget>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace kolvane {
namespace {

// The order is that of DadosAssinante::valores: Exibe writes value i beside label i, so moving a
// label alone would put it next to the wrong data.
const char16_t* const kRotulos[7] = {u"Nome", u"Endereço", u"Cidade", u"CEP", u"EMail", u"Contato", u"Grupo"};

} // namespace

TFormaAssina::TFormaAssina(Coletor& c, QMainWindow* principal, std::function<void(bool)> marcaMenu)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      c_(c), principal_(principal), marcaMenu_(std::move(marcaMenu)) {
    setWindowTitle(QStringLiteral("Informações do assinante"));
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    auto* barra = new QToolBar(this);
    barra->setToolButtonStyle(Qt::ToolButtonTextOnly);
    fechar_ = barra->addAction(QStringLiteral("&Fechar"));
    QAction* configurar = barra->addAction(QStringLiteral("&Configurar"));
    agendar_ = barra->addAction(QStringLiteral("&Agendar"));
    QAction* ajuda = barra->addAction(QStringLiteral("A&juda"));
    raiz->addWidget(barra);
    connect(fechar_, &QAction::triggered, this, [this] { FechaIdentificacao(c_); });
    connect(agendar_, &QAction::triggered, this, [this] { RegistraNaAgenda(c_); });
    LigaAjuda(ajuda, 34);
    // The dialog is opened from inside ConfiguraIdentificacao rather than directly, so that the
    // busy flag is set while it is on screen.
    connect(configurar, &QAction::triggered, this, [this] {
        ConfiguraIdentificacao(c_, [this](ConfigIdentificacao& v, QString& atraso) {
            return ExecutaFormIdConf(this, v, atraso);
        });
    });

    auto* painel = new QWidget(this);
    auto* p = new QHBoxLayout(painel);
    auto* esquerda = new QVBoxLayout;
    tronco_ = new QLabel(painel);
    direcao_ = new QLabel(painel);
    esquerda->addWidget(tronco_);
    esquerda->addWidget(direcao_);
    p->addLayout(esquerda);
    numero_ = new QLabel(painel);
    QFont grande = numero_->font();
    grande.setPointSize(16);
    grande.setBold(true);
    numero_->setFont(grande);
    numero_->setStyleSheet(QStringLiteral("color: blue;"));
    numero_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    p->addWidget(numero_, 1);
    raiz->addWidget(painel);

    detalhes_ = new QTableWidget(7, 2, this);
    detalhes_->horizontalHeader()->hide();
    detalhes_->verticalHeader()->hide();
    detalhes_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    detalhes_->setSelectionMode(QAbstractItemView::SingleSelection);
    detalhes_->setColumnWidth(0, 80);
    detalhes_->horizontalHeader()->setStretchLastSection(true);
    detalhes_->verticalHeader()->setDefaultSectionSize(20);
    for (int i = 0; i < 7; ++i) {
        auto* rotulo = new QTableWidgetItem(QString::fromUtf16(kRotulos[i]));
        rotulo->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        rotulo->setBackground(QColor(0, 255, 255));
        detalhes_->setItem(i, 0, rotulo);
        // The value cells are created here, once, because Exibe sets their text without checking
        // that an item exists.
        auto* valor = new QTableWidgetItem;
        valor->setForeground(QColor(Qt::red));
        detalhes_->setItem(i, 1, valor);
    }
    // Key presses go to the table when it has the focus, so the filter sees Enter and Escape
    // before the table handles them.
    detalhes_->installEventFilter(this);
    raiz->addWidget(detalhes_);
    resize(380, 250);
    // Registered last, when the labels, cells and actions that the overrides use already exist.
    c_.ident.defineJanela(this);
}

TFormaAssina::~TFormaAssina() {
    // Withdraws the pointer given in the constructor, so the engine does not keep a destroyed
    // window.
    c_.ident.defineJanela(nullptr);
}

bool TFormaAssina::Visivel() const {
    return isVisible();
}
bool TFormaAssina::Minimizada() const {
    return isMinimized();
}
void TFormaAssina::Mostra() {
    show();
}
void TFormaAssina::Oculta() {
    hide();
}
void TFormaAssina::Minimiza() {
    showMinimized();
}
void TFormaAssina::Restaura() {
    // showNormal() also shows a hidden window. Without this test, AcaoIdentificacao with tag 1
    // would restore a closed window, find it visible and hide it again instead of opening it.
    if (isMinimized())
        showNormal();
}
void TFormaAssina::Posiciona() {
    if (!principal_)
        return;
    const QToolBar* barra = principal_->findChild<QToolBar*>();
    const int alturaBarra = barra ? barra->height() : 0;
    const QWidget* grade = principal_->centralWidget();
    const int larguraGrade = grade ? grade->width() : principal_->width();
    const QRect g = principal_->geometry();
    // Right-aligned with the grid, 10 pixels in, and two toolbar heights down. With the main
    // window at (100, 80), a grid 800 wide, this window 380 wide and a toolbar 30 high: x = 100 +
    // 800 - 380 - 10 = 510, y = 80 + 60 = 140.
    move(g.left() + larguraGrade - width() - 10, g.top() + 2 * alturaBarra);
}
void TFormaAssina::TrazFrente() {
    raise();
    activateWindow();
}
void TFormaAssina::Sinal() {
    QApplication::beep();
}
void TFormaAssina::Exibe(const DadosAssinante& d) {
    tronco_->setText(d.tronco);
    direcao_->setText(d.direcao);
    numero_->setText(d.numero);
    for (int i = 0; i < 7; ++i)
        detalhes_->item(i, 1)->setText(d.valores[size_t(i)]);
    // This state also decides whether the Enter key registers the number; see eventFilter.
    agendar_->setEnabled(d.agendar);
}
void TFormaAssina::MarcaMenu(bool marcado) {
    // Calling an empty std::function would throw, so a window built without a menu callback skips
    // the tick.
    if (marcaMenu_)
        marcaMenu_(marcado);
}
uint64_t TFormaAssina::IdentificadorJanelaPrincipal() const {
    // Offscreen there is no native window to hand over.
    if (!principal_ || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return 0;
    return uint64_t(principal_->winId());
}

void TFormaAssina::closeEvent(QCloseEvent* e) {
    // The window lives as long as the program: closing only hides it.
    e->ignore();
    FechaIdentificacao(c_);
}

bool TFormaAssina::eventFilter(QObject* alvo, QEvent* e) {
    if (alvo == detalhes_ && e->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(e)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            // Enter does what the button does, and nothing while the button is disabled. The key
            // is consumed in both cases, so the table does not act on it.
            if (agendar_->isEnabled())
                agendar_->trigger();
            return true;
        }
        if (tecla == Qt::Key_Escape) {
            fechar_->trigger();
            return true;
        }
    }
    return QWidget::eventFilter(alvo, e);
}

} // namespace kolvane
