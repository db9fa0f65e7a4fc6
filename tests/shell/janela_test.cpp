/*
 * Drives the real prompt window and the real main window, with no user at the keyboard. The prompt
 * test relies on the timed answer to get out of a blocking question. The main window test writes
 * the settings, builds the engine and the window on top of it, then steps the start-up by hand
 * with TickGeral and reads the result back from the status bar and the tray menu.
 */
#include "collector/shell/ciclo.h"
#include "collector/shell/ui/aviso_janela.h"
#include "collector/shell/ui/form_recebe.h"
#include "support/pasta_temporaria.h"
#include "support/vista_gravada.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>

using namespace kolvane;

TEST(AvisoJanela, automaticAnswerGivesTheDefault) {
    AvisoJanela janela;
    PedidoAviso p;
    p.titulo = "Programa de comunicação com o PABX";
    p.texto = "Linha 1\rLinha 2";
    p.botoes = {Resposta::Nao, Resposta::Sim};
    p.padrao = Resposta::Nao;
    p.destaque = true;
    // After 30 ms the prompt answers itself with padrao, so pergunta returns without a click. The
    // second call changes nothing but padrao, which shows that the answer follows the default and
    // not the order of the buttons.
    p.respostaAutomaticaMs = 30;
    EXPECT_EQ(janela.pergunta(p), Resposta::Nao);
    p.padrao = Resposta::Sim;
    EXPECT_EQ(janela.pergunta(p), Resposta::Sim);
}

TEST(TFormRecebe, mainWindowRunsTheStartupAndShowsItsPanels) {
    teste::PastaTemporaria pasta;
    teste::AvisoInstalado aviso;
    // Written before the engine exists, so that COM3, Hesto 2 and Agenda=0 are already there when
    // the start-up reads them.
    pasta.escreve("TARVEL.INI", "[Parametros Gerais]\nELocal=1\n[Localidade]\nOperadora=21\n[Comunicacao]\n"
                                "Serial=COM3\nModelo=Hesto 2\n[Recursos]\nAgenda=0\n");
    Motor motor;
    TFormRecebe w(motor);
    EXPECT_EQ(w.windowTitle(), "Comunicação com o PABX");
    const QList<QLabel*> paineis = w.statusBar()->findChildren<QLabel*>();
    ASSERT_GE(paineis.size(), 3);
    EXPECT_EQ(paineis[1]->text(), "Modelo do PABX");
    // Before these ticks the model panel still holds its placeholder text; the start-up steps they
    // run fill in the values from the settings.
    for (int i = 0; i < 10; ++i)
        TickGeral(w.coletor());
    EXPECT_EQ(paineis[0]->text(), "COM3");
    EXPECT_TRUE(paineis[0]->styleSheet().contains("red"));
    EXPECT_EQ(paineis[1]->text(), "Hesto 2");
    QMenu* bandeja = nullptr;
    for (QMenu* m : w.findChildren<QMenu*>())
        if (!m->actions().isEmpty() && m->actions().first()->text() == "Visualizar a comunicação com o PABX")
            bandeja = m;
    ASSERT_TRUE(bandeja);
    QStringList itens;
    for (QAction* a : bandeja->actions())
        itens << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(itens, (QStringList{
                         "Visualizar a comunicação com o PABX", "Visualizar identificação de assinante",
                         "Configurar programa de comunicação", "Apresentar agenda", "Controle de &ramais",
                         "Posto de serviço", "Sobre o programa", "-", "Encerrar o programa de comunicação"}));
    // The positions are those of the list checked above: 3 is "Apresentar agenda" and 2 is
    // "Configurar programa de comunicação". A new menu item before them shifts both.
    EXPECT_FALSE(bandeja->actions()[3]->isEnabled()); // "Agenda" off
    EXPECT_TRUE(bandeja->actions()[2]->isEnabled());
}
