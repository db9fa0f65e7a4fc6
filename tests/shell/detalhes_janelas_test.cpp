// What the windows show as a window system and a 1366×768 screen present them: whole titles,
// whole toolbar captions, help controls that open a page, a configuration dialog that fits.
#include "collector/core/ajuda.h"
#include "collector/identification/ui/form_assina.h"
#include "collector/identification/ui/form_id_conf.h"
#include "collector/shell/aplicacao.h"
#include "collector/shell/coletor.h"
#include "collector/shell/ui/about_box.h"
#include "collector/shell/ui/form_config.h"
#include "collector/shell/ui/form_recebe.h"
#include "collector/shell/ui/form_senhas.h"
#include "support/pasta_temporaria.h"
#include "support/vista_gravada.h"

#include <functional>
#include <gtest/gtest.h>
#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// Stands for the desktop's handler of file addresses: records what it was asked to open.
class AbreArquivos : public QObject {
    Q_OBJECT
public:
    // The slot is looked up by its name in text, so "abre" must match the slot below and the class
    // needs Q_OBJECT. That is also why the .moc file is included at the end.
    AbreArquivos() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "abre"); }
    // The handler is registered for the whole process, so it is removed here to keep later tests
    // from reaching this object.
    ~AbreArquivos() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> abertos;
public slots:
    void abre(const QUrl& u) { abertos << u; }
};

const char* const TarvelCTI =
    "[Parametros Gerais]\nELocal=1\n[Comunicacao]\nModelo=Jalde 1 ou Jalde 2\n"
    "Serial=COM1\nIntervalo=30 seg\nZUNI=1\nIP=127.0.0.1\nPorta=2000\n[Bilhetagem]\n"
    "Originada=1\n[Recursos]\nAgenda=1\nIdentificacao=1\nControleRamais=1\n";

// The caption is compared with its ampersand, whose place differs between windows: "&Ajuda" in the
// configuration, "Aj&uda" in the identification settings. Returns null when nothing matches.
QPushButton* botao(QWidget& w, const QString& texto) {
    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->text() == texto)
            return b;
    return nullptr;
}

} // namespace

TEST(Janelas, titlesAreWholeWithoutTheApplicationNameAppended) {
    // The application name is shared by the whole process, so it is put back before the windows
    // are built.
    const QString antes = QCoreApplication::applicationName();
    IdentificaAplicacao();
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("kolvane"));
    // Qt appends a display name to every title it hands the window system once one is set;
    // unset, the display name follows the application name.
    QCoreApplication::setApplicationName(QStringLiteral("outro"));
    // Had IdentificaAplicacao set a display name, that name would be returned here instead of
    // "outro".
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("outro"));
    QCoreApplication::setApplicationName(antes);

    PastaTemporaria pasta;
    AvisoInstalado aviso;
    pasta.escreve("TARVEL.INI", TarvelCTI);
    Coletor c;
    Motor motor;
    TFormRecebe principal(motor);
    TFormConfig config(c, {});
    TFormSenhas senhas(c);
    TFormIdConf idConf;
    TAboutBox sobre;
    QMainWindow base;
    // Declared after base and so destroyed before it.
    TFormaAssina assina(c, &base, {});
    const std::pair<QWidget*, const char*> titulos[] = {
        {&principal, "Comunicação com o PABX"},      {&config, "Configuração da comunicação com o PABX"},
        {&senhas, "Senhas da comunicação com PABX"}, {&idConf, "Configuração identificação assinantes"},
        {&sobre, "Comunicação com o PABX"},          {&assina, "Informações do assinante"},
    };
    for (const auto& [w, t] : titulos)
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8(t));
}

TEST(Janelas, toolbarButtonsAreAtLeast76WideAndShowTheirWholeCaption) {
    PastaTemporaria pasta;
    AvisoInstalado aviso;
    pasta.escreve("TARVEL.INI", TarvelCTI);
    Motor motor;
    TFormRecebe w(motor);
    w.show();
    // Sizes are settled only once the window is shown and its pending layout events have run.
    QCoreApplication::processEvents();
    QToolBar* barra = w.findChild<QToolBar*>();
    ASSERT_TRUE(barra);
    int vistos = 0;
    for (QAction* a : barra->actions()) {
        QWidget* b = barra->widgetForAction(a);
        // Actions without a widget in the bar and hidden ones have no width worth checking.
        if (!b || !a->isVisible())
            continue;
        ++vistos;
        EXPECT_GE(b->width(), 76) << a->text().toStdString();
        // The size hint is the room the button asks for to show its caption, so a narrower button
        // would cut it.
        EXPECT_GE(b->width(), b->sizeHint().width()) << a->text().toStdString();
        EXPECT_EQ(b->height(), 52) << a->text().toStdString();
        EXPECT_LE(b->geometry().right(), barra->width()) << a->text().toStdString();
    }
    // Keeps the loop from passing with nothing checked, as it would if the buttons were all
    // hidden.
    EXPECT_GE(vistos, 8);
    w.RemoveConfirmacaoFechamento();
}

TEST(Janelas, everyHelpControlOpensAPageThatExists) {
    PastaTemporaria pasta;
    AvisoInstalado aviso;
    pasta.escreve("TARVEL.INI", TarvelCTI);
    AbreArquivos desktop;
    Coletor c;
    Motor motor;
    TFormRecebe principal(motor);
    TFormConfig config(c, {});
    TFormSenhas senhas(c);
    TFormIdConf idConf;
    QMainWindow base;
    TFormaAssina assina(c, &base, {});

    QAction* ajudaPrincipal = nullptr;
    QAction* conteudo = nullptr;
    for (QAction* a : principal.findChild<QToolBar*>()->actions())
        if (a->text() == QStringLiteral("Aj&uda"))
            ajudaPrincipal = a;
    // The "Co&nteúdo" entry is searched inside this action's menu, so both must exist before the
    // next loop.
    ASSERT_TRUE(ajudaPrincipal && ajudaPrincipal->menu());
    for (QAction* a : ajudaPrincipal->menu()->actions())
        if (a->text() == QStringLiteral("Co&nteúdo"))
            conteudo = a;
    QAction* ajudaAssina = nullptr;
    for (QAction* a : assina.findChild<QToolBar*>()->actions())
        if (a->text() == QStringLiteral("A&juda"))
            ajudaAssina = a;
    ASSERT_TRUE(conteudo && ajudaAssina);

    // The actions are wrapped in functions so that each runs in its turn below, and the name
    // beside it tells which control failed.
    const std::pair<const char*, std::function<void()>> controles[] = {
        {"main window Ajuda", [&] { ajudaPrincipal->trigger(); }},
        {"main window Conteúdo", [&] { conteudo->trigger(); }},
        {"configuration Ajuda", [&] { botao(config, QStringLiteral("&Ajuda"))->click(); }},
        {"passwords Ajuda", [&] { botao(senhas, QStringLiteral("&Ajuda"))->click(); }},
        {"identification settings Ajuda", [&] { botao(idConf, QStringLiteral("Aj&uda"))->click(); }},
        {"subscriber window Ajuda", [&] { ajudaAssina->trigger(); }},
    };
    for (const auto& [nome, aciona] : controles) {
        // Emptied before each control, so the count of 1 belongs to that control alone: 0 would
        // mean it opened nothing, 2 that it opened twice. The size is asserted because first()
        // needs an element.
        desktop.abertos.clear();
        aciona();
        ASSERT_EQ(desktop.abertos.size(), 1) << nome;
        EXPECT_TRUE(QFileInfo(desktop.abertos.first().toLocalFile()).isFile()) << nome;
    }

    // A site's own topic page comes before the README.
    pasta.escreve("AJUDA/32.html", "<html>configuração</html>");
    // Both sides have to be canonical, since the temporary folder may be reached through a
    // symbolic link.
    EXPECT_EQ(PaginaAjuda(32), QFileInfo(pasta.caminho("AJUDA/32.html")).canonicalFilePath());
    // Topic 33 has no page in AJUDA, so it falls back to the README.
    EXPECT_TRUE(PaginaAjuda(33).endsWith(QStringLiteral("README.md")));
    principal.RemoveConfirmacaoFechamento();
}

TEST(Janelas, configurationDialogFitsA768LineScreenUnderAPanel) {
    PastaTemporaria pasta;
    AvisoInstalado aviso;
    pasta.escreve("TARVEL.INI", TarvelCTI);
    Coletor c;
    TFormConfig config(c, {"/dev/ttyS0", "/dev/ttyUSB0"});
    // Shown before measuring, so that the layout has given the dialog its real size.
    config.show();
    QCoreApplication::processEvents();
    // 768 lines less a desktop panel and the title bar.
    EXPECT_LE(config.frameGeometry().height(), 768 - 48 - 30) << config.height();
    EXPECT_LE(config.frameGeometry().width(), 1366) << config.width();
    // The dialog must fit without being squeezed: a height under its minimum hint would meet the
    // limit above by crushing the controls.
    EXPECT_GE(config.height(), config.minimumSizeHint().height());
}

#include "detalhes_janelas_test.moc"
