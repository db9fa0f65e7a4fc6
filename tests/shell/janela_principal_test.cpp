// The small things of the main window: hints, the help menu, the about box, the refill message.
#include "collector/records/ligtmp.h"
#include "collector/records/monitor.h"
#include "collector/shell/sessao.h"
#include "collector/shell/ui/about_box.h"
#include "collector/shell/ui/form_recebe.h"
#include "platform/banco_dados_esquema.h"
#include "support/pasta_temporaria.h"
#include "support/vista_gravada.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QToolBar>
#include <QToolTip>

using namespace kolvane;
using namespace kolvane::teste;

// The hint check needs the window shown and its events processed first: the button style is judged
// after layout, and a tooltip can only appear for a widget that is on screen.
TEST(JanelaPrincipal, captionedToolbarShowsNoHintsAndHelpHasItsContents) {
    PastaTemporaria pasta;
    AvisoInstalado aviso;
    Motor motor;
    TFormRecebe w(motor);
    w.show();
    QCoreApplication::processEvents();
    auto* barra = w.findChild<QToolBar*>();
    ASSERT_TRUE(barra);
    EXPECT_EQ(barra->toolButtonStyle(), Qt::ToolButtonTextOnly); // the offscreen screen is 800 wide
    for (QAction* a : barra->actions()) {
        QWidget* botao = barra->widgetForAction(a);
        // Sends the event Qt itself delivers when the mouse rests on a widget, so no real pointer
        // or waiting is needed. sendEvent returns after the button has handled it, which lets the
        // next line look at QToolTip at once.
        QHelpEvent dica(QEvent::ToolTip, QPoint(5, 5), botao->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(botao, &dica);
        EXPECT_FALSE(QToolTip::isVisible()) << qPrintable(a->text());
    }
    QAction* ajuda = nullptr;
    // The search compares the raw text, so the mnemonic mark is part of the match: "Ajuda" without
    // the ampersand would find nothing.
    for (QAction* a : barra->actions())
        if (a->text() == "Aj&uda")
            ajuda = a;
    ASSERT_TRUE(ajuda && ajuda->menu());
    EXPECT_EQ(ajuda->menu()->actions().first()->text(), "Co&nteúdo");
    w.RemoveConfirmacaoFechamento();
}

TEST(JanelaPrincipal, aboutBoxShowsVersionAndModels) {
    TAboutBox sobre;
    EXPECT_EQ(sobre.windowTitle(), "Comunicação com o PABX");
    QStringList textos;
    // findChildren follows the order of the object tree, so the comparison below fixes the order
    // of the three labels as well as their wording.
    for (QLabel* l : sobre.findChildren<QLabel*>())
        textos << l->text();
    EXPECT_EQ(textos, (QStringList{"KOLVANE", "Versão 5.04.72", "Bilhetador das centrais de PABX"}));
    QListWidget* modelos = sobre.findChild<QListWidget*>();
    ASSERT_TRUE(modelos);
    EXPECT_EQ(modelos->count(), 20);
    EXPECT_FALSE(modelos->findItems("Jalde 3 ou Jalde 4", Qt::MatchExactly).isEmpty());
}

TEST(JanelaPrincipal, refillMessageOnlyWhenTheGridIsRefilled) {
    PastaTemporaria pasta;
    VistaGravada vista;
    Coletor c(&vista);
    ConectaBancos(c);
    ASSERT_TRUE(CriaLigTmp(c));
    const QString mensagem = "Carregando arquivo de monitoração da comunicação...";
    // The recorded list of messages keeps growing and is not cleared between the two refills, so
    // the run that must stay silent has to come first.
    c.cfg.CarregaLigacoesTemp = false;
    RecarregaGrade(c);
    EXPECT_FALSE(vista.paineisGeral.contains(mensagem));
    c.cfg.CarregaLigacoesTemp = true;
    RecarregaGrade(c);
    EXPECT_TRUE(vista.paineisGeral.contains(mensagem));
}
