#include "collector/integration/comando_texto.h"
#include "collector/link/alerta.h"
#include "collector/shell/ciclo.h"
#include "collector/shell/coletor.h"
#include "collector/shell/servico.h"
#include "collector/shell/sessao.h"
#include "platform/espera.h"
#include "platform/ini.h"
#include "support/coletor_teste.h"
#include "support/pasta_temporaria.h"
#include "support/vista_gravada.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

using namespace kolvane;

namespace {

struct Ciclo : ::testing::Test, teste::ColetorTeste {
    void SetUp() override {
        pasta.escreve("TARVEL.INI", "[Parametros Gerais]\r\nELocal=1\r\n[Localidade]\r\nOperadora=21\r\n");
    }
    // Puts the collector in its running phase without the start-up sequence.
    void emExecucao() {
        c.est.ContagemInicio = 0;
        c.est.TimerGeralAtivo = true;
    }
};

} // namespace

TEST_F(Ciclo, startupSequenceRunsOnceAtTheTenthTickAndTheCycleKeepsGoing) {
    CriacaoJanela(c);
    EXPECT_EQ(vista.pabx, "Modelo do PABX");
    EXPECT_FALSE(vista.habilitadas.value(int(Acao::Configurar), true));
    EXPECT_FALSE(c.est.INISomenteLeitura);
    ArquivoIni ini(pasta.caminho("TARVEL.INI"));
    EXPECT_EQ(ini.leTexto("Comunicacao", "Carrega"), "0");
    EXPECT_EQ(ini.leTexto("Comunicacao", "Protegido"), "0");

    for (int i = 0; i < 9; ++i)
        PulsoGeral(c);
    EXPECT_FALSE(log().contains("Inicializando"));
    PulsoGeral(c);
    EXPECT_EQ(log().count("Inicializando"), 1);
    EXPECT_TRUE(c.est.TimerGeralAtivo);
    EXPECT_TRUE(c.est.TimerIDAssAtivo);
    EXPECT_TRUE(c.db.conectado(Base::Dados));
    EXPECT_TRUE(c.db.conectado(Base::Bilhetes));
    EXPECT_TRUE(vista.habilitadas.value(int(Acao::Configurar)));
    EXPECT_EQ(c.est.ContagemManutencao, 9); // set to 10, and this tick's step already counted

    for (int i = 0; i < 1000; ++i)
        PulsoGeral(c);
    EXPECT_EQ(log().count("Inicializando"), 1);
    EXPECT_GT(c.est.ContagemManutencao, 0); // the maintenance check ran and set it again
}

TEST_F(Ciclo, unwritableConfigurationEndsBeforeAnyDatabase) {
    QFile::remove(pasta.caminho("TARVEL.INI"));
    ASSERT_TRUE(QDir().mkpath(pasta.caminho("TARVEL.INI"))); // reads give nothing, writes fail
    CriacaoJanela(c);
    ASSERT_TRUE(c.est.INISomenteLeitura);
    PulsoGeral(c);
    EXPECT_TRUE(log().contains("Não é possível gravar informações (write protected)"));
    ASSERT_EQ(aviso.aviso.perguntas.size(), 1);
    EXPECT_TRUE(aviso.aviso.perguntas[0].texto.startsWith("Não está sendo possível gravar informações."));
    EXPECT_EQ(vista.fechamentos, 1);
    EXPECT_TRUE(vista.confirmacaoRemovida);
    EXPECT_FALSE(c.est.TimerGeralAtivo);
    EXPECT_EQ(c.est.CodigoSaida, 1);
    EXPECT_FALSE(c.db.conectado(Base::Dados));
    for (int i = 0; i < 50; ++i)
        PulsoGeral(c);
    EXPECT_FALSE(log().contains("Inicializando"));
}

TEST_F(Ciclo, startupCreatesTheDaysTableEvenWithoutTheGridRefill) {
    pasta.escreve("TARVEL.INI", "[Parametros Gerais]\r\nELocal=1\r\n[Localidade]\r\nOperadora=21\r\n"
                                "[Comunicacao]\r\nCarregaLigacoesTemp=0\r\n");
    CriacaoJanela(c);
    for (int i = 0; i < 10; ++i)
        PulsoGeral(c);
    ASSERT_TRUE(c.db.conectado(Base::Dados));
    EXPECT_TRUE(c.db.existeTabela(Base::Dados, QStringLiteral("LIGTMP")));
}

TEST_F(Ciclo, passiveLinesAreConsumedOnePerTickInArrivalOrder) {
    emExecucao();
    c.cfg.ColetaAtiva = false;
    FilaLinhas& f = c.reg.Linhas;
    for (int i = 1; i <= 10; ++i)
        EXPECT_TRUE(f.Produz(QByteArray("linha ") + QByteArray::number(i)));
    // Ten lines fill the ring exactly; the indices meet but the ring is not empty.
    EXPECT_EQ(f.FilaEscrita, f.FilaLeitura);
    EXPECT_EQ(f.Quantidade(), 10);
    for (int i = 1; i <= 10; ++i) {
        TickGeral(c);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(f.Trabalho())),
                  QByteArray("linha ") + QByteArray::number(i));
        EXPECT_EQ(f.FilaLeitura, i % 10 + 1);
    }
    EXPECT_TRUE(f.Vazia());
    TickGeral(c);
    EXPECT_EQ(f.FilaLeitura, 1);
    // A tick that finds the consumer busy leaves the line in the ring.
    f.Produz("outra");
    f.ConsumindoFila = true;
    TickGeral(c);
    EXPECT_FALSE(f.Vazia());
}

TEST(FilaLinhasAnel, anEleventhUnreadLineOverwritesTheOldestAndSaysSo) {
    FilaLinhas f;
    for (int i = 1; i <= 10; ++i)
        f.Produz(QByteArray::number(i));
    EXPECT_FALSE(f.Produz("11"));
    EXPECT_EQ(f.Quantidade(), 10);
    ASSERT_TRUE(f.Retira());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(f.Trabalho())), QByteArray("2"));
}

TEST_F(Ciclo, seventhRequestWithoutAnswerRaisesAlert2) {
    emExecucao();
    c.cfg.IntervaloColeta = 100;
    for (int pedido = 1; pedido <= 6; ++pedido) {
        c.est.ContagemResposta = 60;
        for (int i = 0; i < 60; ++i)
            TickRapido(c);
        EXPECT_EQ(c.est.FalhasResposta, pedido);
    }
    EXPECT_TRUE(aviso.aviso.perguntas.isEmpty());
    c.est.EnlaceAtivo = true;
    c.est.ContagemResposta = 1;
    TickRapido(c);
    ASSERT_EQ(aviso.aviso.perguntas.size(), 1);
    EXPECT_TRUE(aviso.aviso.perguntas[0].texto.startsWith("Não há comunicação com o PABX"));
    EXPECT_EQ(c.est.FalhasResposta, 0);
    EXPECT_FALSE(c.est.EnlaceAtivo);
    EXPECT_EQ(c.est.ContagemColeta, 1200); // the alert's default "Sim": reconnect in 60 s

    // While identification is busy the count starts over without an alert.
    c.est.FalhasResposta = 6;
    c.est.IdentificacaoOcupada = true;
    c.est.ContagemResposta = 1;
    TickRapido(c);
    EXPECT_EQ(c.est.FalhasResposta, 0);
    EXPECT_EQ(aviso.aviso.perguntas.size(), 1);

    // An answer, or the CTI link, schedules the next request after one interval.
    c.enlace.RespostaRecebida = true;
    c.est.ContagemResposta = 1;
    TickRapido(c);
    EXPECT_EQ(c.est.ContagemColeta, 100);
}

TEST_F(Ciclo, requestsAreServedInOrderOnlyWhileNoTaskRuns) {
    emExecucao();
    c.est.PedidoIntegracao = c.est.PedidoProgramacaoRamal = c.est.PedidoControleRamais = true;
    c.est.TarefaEmCurso = true;
    TickGeral(c);
    EXPECT_TRUE(c.est.PedidoIntegracao && c.est.PedidoProgramacaoRamal && c.est.PedidoControleRamais);
    c.est.TarefaEmCurso = false;
    TickGeral(c);
    EXPECT_FALSE(c.est.PedidoIntegracao || c.est.PedidoProgramacaoRamal || c.est.PedidoControleRamais);
    EXPECT_FALSE(c.est.TarefaEmCurso);

    c.est.PedidoTunel = true;
    c.est.TarefaEmCurso = true;
    TickRapido(c);
    EXPECT_TRUE(c.est.PedidoTunel);
    c.est.TarefaEmCurso = false;
    TickRapido(c);
    EXPECT_FALSE(c.est.PedidoTunel);
}

TEST_F(Ciclo, countdownsOfMinimiseBridgeAndReopen) {
    emExecucao();
    c.cfg.ColetaAtiva = false; // the passive line's reopening countdown takes off one tick at once
    c.est.ContagemMinimizar = 3;
    c.est.TunelAtivo = true;
    TickGeral(c);
    EXPECT_FALSE(c.est.TunelAtivo);
    EXPECT_EQ(c.est.ContagemColeta, 4);
    TickGeral(c);
    EXPECT_FALSE(vista.oculta);
    TickGeral(c);
    EXPECT_TRUE(vista.oculta);

    c.cfg.ViaZUNI = true;
    c.est.PedidoReabrir = true;
    c.est.EnlaceAtivo = true;
    c.enlace.SocketZUNIAtivo = true;
    vista.serialConectada = true;
    TickGeral(c);
    EXPECT_FALSE(c.est.PedidoReabrir || c.est.EnlaceAtivo || c.enlace.SocketZUNIAtivo);
    EXPECT_FALSE(vista.serialConectada);
    ASSERT_EQ(aviso.aviso.perguntas.size(), 1);
    EXPECT_TRUE(aviso.aviso.perguntas[0].texto.startsWith("Nao há conexão com o ZUNI A"));
}

TEST_F(Ciclo, encerrarDuringAWaitEndsTheWaitAndClosesOnceTheTaskIsDone) {
    emExecucao();
    c.est.TemporizadorAtivo = true;
    c.est.TarefaEmCurso = true; // a collection request waiting for its answer
    QTimer::singleShot(20, [this] { AcaoEncerrar(c); });
    QElapsedTimer t;
    t.start();
    const bool respondeu = Espera(
        600000, [] { return false; }, &c.est.PedidoEncerrar);
    EXPECT_FALSE(respondeu);
    EXPECT_LT(t.elapsed(), 60000); // gave up instead of waiting the whole time
    EXPECT_TRUE(c.est.PedidoEncerrar);
    EXPECT_EQ(vista.fechamentos, 0);
    Ocioso(c);
    EXPECT_EQ(vista.fechamentos, 0); // the task is still running
    c.est.TarefaEmCurso = false;
    Ocioso(c);
    EXPECT_EQ(vista.fechamentos, 1);
    EXPECT_FALSE(c.est.TemporizadorAtivo);
    // With the fast timer stopped "Encerrar" closes at once; during the confirmation it is ignored.
    AcaoEncerrar(c);
    EXPECT_EQ(vista.fechamentos, 2);
    c.est.FechamentoEmCurso = true;
    AcaoEncerrar(c);
    EXPECT_EQ(vista.fechamentos, 2);
}

TEST_F(Ciclo, aTextCommandRunsAStepPerTickSoTheCycleGoesOnBetweenItsPauses) {
    emExecucao();
    c.ramais.PausaRespostaMs = 3600 * 1000; // a pause no test waits for
    c.ramais.TextoRecebido = "9 201;9 202";
    c.est.PedidoIntegracao = true;
    c.est.ContagemColeta = 100;
    TickGeral(c);
    ASSERT_TRUE(ComandoTextoEmCurso(c));
    EXPECT_FALSE(c.est.PedidoIntegracao);
    // Per command: wrong operation, unknown extension, syntax; then "nothing sent". One went.
    EXPECT_EQ(EnviosTextoPendentes(c), 6);
    EXPECT_EQ(EstadoAtual(c).comandosTexto, 6);
    c.est.PedidoControleRamais = true;
    for (int i = 0; i < 5; ++i)
        TickGeral(c);
    EXPECT_EQ(c.est.ContagemColeta, 94); // the collection countdown ran every tick
    EXPECT_TRUE(ComandoTextoEmCurso(c));
    EXPECT_TRUE(c.est.TarefaEmCurso);
    EXPECT_TRUE(c.est.PedidoControleRamais); // other tasks wait for the run's end
    EXPECT_EQ(EnviosTextoPendentes(c), 6);

    c.ramais.PausaRespostaMs = 0;
    c.ramais.Texto.ProximoEnvio = 0; // the pause is over
    TickGeral(c);
    EXPECT_FALSE(ComandoTextoEmCurso(c));
    EXPECT_FALSE(c.est.TarefaEmCurso);
    EXPECT_FALSE(c.est.PedidoControleRamais);
    EXPECT_EQ(EnviosTextoPendentes(c), 0);
    EXPECT_EQ(EstadoAtual(c).comandosTexto, 0);
}
