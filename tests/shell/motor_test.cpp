// The engine object with and without the main window: a run without a display creates no widget
// from its start to its end, and a window attaches to the engine, catches up and detaches.
#include "collector/core/senhas.h"
#include "collector/shell/ciclo.h"
#include "collector/shell/codigos_saida.h"
#include "collector/shell/motor.h"
#include "collector/shell/sessao.h"
#include "collector/shell/ui/form_recebe.h"
#include "collector/shell/vista_retida.h"
#include "support/pasta_temporaria.h"
#include "support/vista_gravada.h"

#include <functional>
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// Shared by the tests below, which check for its values: COM3 and Hesto 2 in the panels, and
// Agenda=0 as a disabled action.
const char* const Tarvel = "[Parametros Gerais]\nELocal=1\n[Localidade]\nOperadora=21\n[Comunicacao]\n"
                           "Serial=COM3\nModelo=Hesto 2\n[Recursos]\nAgenda=0\n";

// Runs the application's event loop until the engine ends it (or 10 s pass): its exit code.
int rodaAteOFim(const std::function<void()>& primeiro) {
    // The first step is queued instead of called, because an exit requested before exec has
    // started has no effect in Qt. Run from inside the loop, it can end that loop.
    QTimer::singleShot(0, primeiro);
    QTimer limite;
    limite.setSingleShot(true);
    // The value -99 differs from the codes the callers expect, so an engine that never ends
    // becomes a failed comparison and not a hung run. The timer is local and dies on return, so it
    // cannot fire into a later loop.
    QObject::connect(&limite, &QTimer::timeout, [] { QCoreApplication::exit(-99); });
    limite.start(10000);
    return QCoreApplication::exec();
}

// The name follows the manual clock, not the system's: a clock in December 2026 gives
// DADOS/LOG-122026.DAT. A log that does not exist reads as empty text, so a search in it simply
// fails.
QString logDoMes(const PastaTemporaria& p) {
    return QString::fromUtf8(p.le("DADOS/LOG-" + p.relogio.agora().toString("MMyyyy") + ".DAT"));
}

} // namespace

TEST(MotorSemJanela, runsFromStartToEndWithoutCreatingAWidget) {
    // One way of ending the engine per row, with the exit code, the log line and the prompt it
    // must lead to. The name is also used below to pick out the read-only row, so renaming that
    // row changes how it runs.
    struct Caso {
        const char* nome;
        std::function<void(Motor&)> termina;
        int codigo;
        const char* linhaLog;
        bool perguntou; // the close confirmation was asked
    } casos[] = {
        {"Encerrar",
         [](Motor& m) {
             // With SemProtecao the close is a yes/no question and not a password. No answer is
             // queued for it, so the close goes ahead on the default one.
             m.coletor().cfg.SenhaEncerramento = SemProtecao;
             AcaoEncerrar(m.coletor());
         },
         SaidaNormal, "-> Encerrando", true},
        {"system session end", [](Motor& m) { m.encerraSessao(); }, SaidaNormal, "Encerrando (End Session)",
         false},
        {"read-only folder", [](Motor& m) { m.coletor().est.INISomenteLeitura = true; }, SaidaSemGravacao,
         "write protected", false},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        PastaTemporaria pasta;
        AvisoInstalado aviso;
        pasta.escreve("TARVEL.INI", Tarvel);
        // Counted before the engine is made and compared at the end. Expecting zero would be
        // wrong, since widgets that already exist in the process are not the engine's.
        const qsizetype widgets = QApplication::allWidgets().size();
        Motor m;
        m.coletor().cfg.SemOperador = true;
        // The read-only row gets no ticks by hand. Its step sets the flag from inside the event
        // loop, and whatever ends the engine with SaidaSemGravacao has to run in that loop too.
        if (QByteArray(k.nome) != "read-only folder")
            for (int i = 0; i < 10; ++i) // the start-up sequence
                TickGeral(m.coletor());
        EXPECT_EQ(rodaAteOFim([&] { k.termina(m); }), k.codigo);
        EXPECT_TRUE(m.encerrado());
        EXPECT_TRUE(logDoMes(pasta).contains(k.linhaLog)) << logDoMes(pasta).toStdString();
        bool confirmacao = false;
        // Other prompts may have been recorded, so the confirmation is recognised by its opening
        // words, and one match among them is enough.
        for (const PedidoAviso& p : aviso.aviso.perguntas)
            confirmacao |= p.texto.startsWith("Este programa está para ser fechado");
        EXPECT_EQ(confirmacao, k.perguntou);
        EXPECT_EQ(QApplication::allWidgets().size(), widgets);
    }
}

// Goes through three closes with two answers. The "Nao" leaves the engine and its general timer
// running, the "Sim" ends it, and the third returns true without a prompt, which is why two
// questions are recorded and not three.
TEST(MotorSemJanela, aRefusedCloseKeepsTheEngineRunning) {
    PastaTemporaria pasta;
    AvisoInstalado aviso;
    pasta.escreve("TARVEL.INI", Tarvel);
    Motor m;
    m.coletor().cfg.SenhaEncerramento = SemProtecao;
    aviso.aviso.respostas << Resposta::Nao;
    EXPECT_FALSE(m.fecha());
    EXPECT_FALSE(m.encerrado());
    EXPECT_TRUE(m.coletor().est.TimerGeralAtivo);
    aviso.aviso.respostas << Resposta::Sim;
    EXPECT_TRUE(m.fecha());
    EXPECT_TRUE(m.fecha()); // once ended, not asked again
    EXPECT_EQ(aviso.aviso.perguntas.size(), 2);
    // fecha was called with no loop running, where a plain exit is lost. The exec here returns
    // because the end of the engine reaches the loop once it has started.
    EXPECT_EQ(QCoreApplication::exec(), SaidaNormal);
}

TEST(MotorComJanela, aWindowAttachedLaterShowsWhatTheEngineShowedAndDetachesWhenClosed) {
    PastaTemporaria pasta;
    AvisoInstalado aviso;
    pasta.escreve("TARVEL.INI", Tarvel);
    Motor m;
    // The whole start-up runs before there is a window, so the texts, the colour and the disabled
    // action checked below can only come from what the engine kept and handed over when the window
    // attached.
    for (int i = 0; i < 10; ++i)
        TickGeral(m.coletor());
    m.coletor().cfg.SenhaEncerramento = SemProtecao;
    {
        TFormRecebe w(m);
        // janela() is compared as a Vista pointer, so the window is converted to that base first.
        EXPECT_EQ(m.janela(), static_cast<Vista*>(&w));
        const QList<QLabel*> paineis = w.statusBar()->findChildren<QLabel*>();
        ASSERT_GE(paineis.size(), 3);
        EXPECT_EQ(paineis[0]->text(), "COM3");
        EXPECT_TRUE(paineis[0]->styleSheet().contains("red"));
        EXPECT_EQ(paineis[1]->text(), "Hesto 2");
        const QString geral = paineis[2]->text();
        EXPECT_FALSE(geral.isEmpty());
        QAction* agenda = nullptr;
        for (QAction* a : w.findChildren<QAction*>())
            if (a->text() == "&Agenda")
                agenda = a;
        ASSERT_TRUE(agenda);
        EXPECT_FALSE(agenda->isEnabled()); // [Recursos] Agenda=0
        // Sent through the engine's own view, to show that requests made after the attachment go
        // straight on to the window.
        m.coletor().vista().PanelGeral("depois");
        EXPECT_EQ(paineis[2]->text(), "depois");

        aviso.aviso.respostas << Resposta::Nao;
        // QWidget::close returns false when the window turns the close event down. A refused close
        // must leave the window attached, and the accepted one below must detach it and end the
        // engine.
        EXPECT_FALSE(w.close());
        EXPECT_EQ(m.janela(), static_cast<Vista*>(&w));
        aviso.aviso.respostas << Resposta::Sim;
        EXPECT_TRUE(w.close());
        EXPECT_EQ(m.janela(), nullptr);
        EXPECT_TRUE(m.encerrado());
        EXPECT_EQ(QCoreApplication::exec(), SaidaNormal);
    }
    // Requests after the window went reach nobody and break nothing.
    m.coletor().vista().PanelGeral("sem janela");
    EXPECT_EQ(m.janela(), nullptr);
}

// A session end leaves no room for questions: the loop ends normally, the window is hidden and
// detached, and no prompt is recorded. The window is shown first so that its disappearance means
// something.
TEST(MotorComJanela, theSessionEndClosesTheAttachedWindow) {
    PastaTemporaria pasta;
    AvisoInstalado aviso;
    pasta.escreve("TARVEL.INI", Tarvel);
    Motor m;
    TFormRecebe w(m);
    w.show();
    EXPECT_EQ(rodaAteOFim([&] { m.encerraSessao(); }), SaidaNormal);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(m.janela(), nullptr);
    EXPECT_TRUE(aviso.aviso.perguntas.isEmpty());
}

// Checks the view that stands between engine and window. With no window it keeps the latest state
// and sends closes to its callback; liga replays that state; from then on requests pass through
// until desliga.
TEST(VistaRetida, aWindowAttachedLaterGetsTheNewestStateOnceAndThenEveryRequest) {
    int fechamentosSemJanela = 0;
    VistaRetida v([&] { ++fechamentosSemJanela; });
    v.PanelGeral("um");
    v.PanelGeral("dois");
    v.PanelNomeSerial("COM1", false);
    v.CorNomeSerial(true);
    v.HabilitaAcao(Acao::Configurar, false);
    v.HabilitaAcao(Acao::Configurar, true);
    v.MostraAcao(Acao::PSI, false);
    v.MarcaAcao(Acao::Agenda, true);
    v.MostraGrade(false);
    v.MostraPainelSenha(true);
    v.OcultaJanela(); // not a state: nobody to hide
    v.FechaJanela();
    EXPECT_EQ(fechamentosSemJanela, 1);
    // A request that needs an answer cannot be kept for later, so without a window it is refused
    // at once.
    EXPECT_FALSE(v.AbreConfiguracao(true));

    VistaGravada janela;
    v.liga(&janela);
    // VistaGravada appends each general text to a list, so a replay of the whole history would
    // show up here as "um", "dois" and not just as "dois".
    EXPECT_EQ(janela.paineisGeral, QStringList{"dois"});
    EXPECT_EQ(janela.nomeSerial, "COM1");
    EXPECT_TRUE(janela.serialConectada); // the colour asked after the panel's text wins
    // Configurar was disabled and then enabled while nobody was attached, and its last value is
    // the one replayed. Actions that were never mentioned stay out of the maps, so the replay does
    // not invent defaults.
    EXPECT_EQ(janela.habilitadas, (QMap<int, bool>{{int(Acao::Configurar), true}}));
    EXPECT_EQ(janela.visiveis, (QMap<int, bool>{{int(Acao::PSI), false}}));
    EXPECT_EQ(janela.marcadas, (QMap<int, bool>{{int(Acao::Agenda), true}}));
    EXPECT_FALSE(janela.grade);
    EXPECT_TRUE(janela.painelSenha);
    EXPECT_FALSE(janela.oculta);

    v.PanelGeral("três");
    // With a window attached the close goes to the window and not to the callback: its count
    // becomes 1 while the callback's stays at 1 from before.
    v.FechaJanela();
    janela.respostaConfiguracao = [] { return true; };
    EXPECT_TRUE(v.AbreConfiguracao(false));
    EXPECT_EQ(janela.paineisGeral, (QStringList{"dois", "três"}));
    EXPECT_EQ(janela.fechamentos, 1);
    EXPECT_EQ(fechamentosSemJanela, 1);

    VistaGravada outra;
    // Detaching a view that is not the attached one must change nothing. Otherwise a window
    // closing late could cut off the one that took its place.
    v.desliga(&outra); // not the one attached
    EXPECT_EQ(v.janela(), &janela);
    v.desliga(&janela);
    // With the window gone the callback takes the closes again, so its count goes from 1 to 2.
    v.FechaJanela();
    EXPECT_EQ(fechamentosSemJanela, 2);
}
