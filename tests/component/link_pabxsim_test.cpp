// The link against the project's exchange simulator: on a pseudo-terminal pair (framed and
// legacy serial, the passive line) and as the CTI server on loopback; the timers are the
// shell's tick functions, run by hand.
#include "collector/core/carrega_configuracao.h"
#include "collector/core/modelos.h"
#include "collector/link/coleta.h"
#include "collector/link/transporte.h"
#include "collector/shell/ciclo.h"
#include "collector/shell/coletor.h"
#include "platform/aviso.h"
#include "platform/espera.h"
#include "support/pasta_temporaria.h"
#include "tools/pabxsim/simulador.h"

#include <gtest/gtest.h>
#include <QTimer>

using namespace kolvane;

namespace {

struct VistaPainel : Vista {
    QStringList geral;
    void PanelGeral(const QString& t) override { geral.append(t); }
};

bool ate(int ms, const std::function<bool()>& f) {
    return Espera(ms, f, nullptr);
}

// Joins a Coletor to one Simulador per test. The test builds the simulator first, because the
// device path or port comes from it, then sets the collector's side with configura() and calls
// conecta(). The storing hooks are replaced by stubs, so results are read from `guardados` and the
// simulator's counters.
class LinkPabxsim : public ::testing::Test {
protected:
    teste::PastaTemporaria pasta;
    AvisoRoteirizado avisos;
    VistaPainel vista;
    // Declared after `vista`, whose address it takes: members are built in this order.
    Coletor c{&vista};
    std::unique_ptr<pabxsim::Simulador> sim;
    int lidos = 0;     // tickets handed to the store of LIGTMP
    int guardados = 0; // ... of which reached it

    LinkPabxsim() {
        instalaServicoAviso(&avisos);
        c.cfg.ColetaAtiva = true;
        c.cfg.TATRBytes = 1;
        c.cfg.AlertaOriginada = false;
        c.cfg.Hotel = false;
        c.cfg.IntervaloColeta = 100;
        c.reg.Estacoes.Arquivo = [](Registrador&, const CallRecord&, const QString&, bool, const QString&) {
            return ResultadoArquivo{};
        };
        c.reg.Estacoes.LigTmp = [this](Registrador&, const CallRecord&, bool, const QString&, bool) {
            return ResultadoLigTmp::NaLinha(++guardados);
        };
    }
    ~LinkPabxsim() override {
        // `sim` is destroyed before `c`, so the link has to be closed here, while both ends still
        // exist.
        FechaComunicacao(c);
        // `avisos` dies with the fixture, so the process must stop pointing at it.
        instalaServicoAviso(nullptr);
    }

    pabxsim::Simulador& serial(int modelo, pabxsim::Protocolo protocolo) {
        pabxsim::Config k;
        k.modelo = modelo;
        k.protocolo = protocolo;
        // Both sides read the same clock, so connecting finds no difference in the calendar to
        // raise an alert about.
        k.relogio = [] { return Agora(); };
        sim = std::make_unique<pabxsim::Simulador>(k);
        c.cfg.ViaZUNI = false;
        c.cfg.DispositivoSerial = sim->abrePtyPropria();
        return *sim;
    }
    // Sets only what the collector believes; the simulator keeps the model and protocol it was
    // built with. The two may differ on purpose, as in the test that starts at model 14 framed
    // against a legacy model 6.
    void configura(int modelo, bool novo) {
        c.cfg.ModeloPABX = modelo;
        c.cfg.ProtocoloNovo = novo;
    }
    // Queues n different tickets: for i = 4 the extension is 202, the number ends in 04, the start
    // is -3560 and the duration 34. `sim` must already exist.
    void originadas(int n) {
        for (int i = 0; i < n; ++i) {
            pabxsim::Bilhete b;
            b.ramal = 201 + i % 3;
            b.numero = QStringLiteral("48322210%1").arg(i % 100, 2, 10, QLatin1Char('0'));
            b.inicioRelativo = -3600 + 10 * i;
            b.duracao = 30 + i;
            sim->adicionaBilhete(b);
        }
    }
    bool conecta() { return AbreComunicacao(c) && SequenciaConexao(c); }
    // One ticket request, answered and acknowledged (or rejected).
    bool umPedido() {
        // Taken before the request, because the counters add up over the whole test. Either answer
        // ends the wait.
        const int antes = sim->contadores().acks + sim->contadores().naks;
        SolicitaBilhetes(c);
        return ate(3000, [&] { return sim->contadores().acks + sim->contadores().naks > antes; });
    }
    bool alertou(const QString& inicio) const {
        for (const PedidoAviso& p : avisos.perguntas)
            if (p.texto.startsWith(inicio))
                return true;
        return false;
    }
    // The timers, by hand: one general tick and the two or three fast ticks of its 50 ms.
    void ticks(int geral) {
        for (int i = 0; i < geral; ++i) {
            TickGeral(c);
            TickRapido(c);
            TickRapido(c);
            // A general tick of 50 ms spans two and a half fast ones of 20 ms, so odd rounds take
            // a third: ticks(2) gives 2 + 3 = 5. A call of ticks(1) gives two.
            if (i % 2)
                TickRapido(c);
            ProcessaMensagens();
        }
    }
};

} // namespace

TEST_F(LinkPabxsim, framedModel14ReadsSevenStepsAndWritesTheModelAndE1Back) {
    serial(14, pabxsim::Protocolo::Enquadrado);
    configura(14, true);
    ASSERT_TRUE(conecta());
    const auto& vistos = sim->contadores().comandos;
    for (int codigo : {0, 4, 17, 139, 1, 27, 22, 202})
        EXPECT_EQ(vistos.value(codigo), 1) << codigo;
    // The loop above names eight codes, each seen once, so there was no other read and no repeat.
    EXPECT_EQ(sim->contadores().leituras, 8);
    EXPECT_EQ(Tarvel().leTexto(QStringLiteral("Comunicacao"), QStringLiteral("Modelo")),
              NomeModelo(14, true));
    EXPECT_TRUE(Tarvel().existeChave(QStringLiteral("Comunicacao"), QStringLiteral("E1")));
    EXPECT_FALSE(alertou(QStringLiteral("Calendário")));
}

TEST_F(LinkPabxsim, legacyModel6ReadsSixSteps) {
    serial(6, pabxsim::Protocolo::Legado);
    configura(6, false);
    ASSERT_TRUE(conecta());
    EXPECT_EQ(sim->contadores().leituras, 8); // 0, 6, 28 + 161, 1, 30 + 31, 21
    EXPECT_EQ(sim->contadores().comandos.value(202), 0);
    EXPECT_EQ(sim->contadores().comandos.value(31), 1);
}

TEST_F(LinkPabxsim, aLegacyExchangeIsReachedAfterTheSwitchAndDrainedWithTheLegacyProtocol) {
    // The two sides start apart: the simulator speaks legacy as model 6 while the collector tries
    // model 14 framed. The connection itself must correct `c.cfg`, which the checks after it read.
    serial(6, pabxsim::Protocolo::Legado);
    configura(14, true);
    ASSERT_TRUE(conecta());
    EXPECT_FALSE(c.cfg.ProtocoloNovo);
    EXPECT_EQ(c.cfg.ModeloPABX, 6);
    originadas(9);
    ASSERT_TRUE(umPedido());
    ASSERT_TRUE(umPedido());
    EXPECT_EQ(sim->contadores().acks, 2);
    EXPECT_EQ(sim->bilhetesPendentes(), 0);
    EXPECT_EQ(guardados, 9);
}

TEST_F(LinkPabxsim, ticketsAreDrainedInAcknowledgedBlocksAtTheProtocolsRhythm) {
    serial(14, pabxsim::Protocolo::Enquadrado);
    configura(14, true);
    ASSERT_TRUE(conecta());
    originadas(20);
    // 7, 7 and 6 tickets: the next request 2 ticks (100 ms) after a full block, one interval
    // after the last.
    std::vector<int> agenda;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(umPedido()) << i;
        agenda.push_back(c.est.ContagemColeta);
        EXPECT_EQ(c.est.ContagemResposta, 0);
    }
    EXPECT_EQ(agenda, (std::vector<int>{2, 2, 100}));
    EXPECT_EQ(sim->contadores().acks, 3);
    EXPECT_EQ(sim->bilhetesPendentes(), 0);
    EXPECT_EQ(guardados, 20);

    // With the timers running, the drain of another buffer needs no help.
    originadas(15);
    QTimer geral, rapido;
    QObject::connect(&geral, &QTimer::timeout, [&] { PulsoGeral(c); });
    QObject::connect(&rapido, &QTimer::timeout, [&] { PulsoRapido(c); });
    c.est.TimerGeralAtivo = true;
    // One tick left makes the first request go out at once. The 20 tickets already stored plus
    // these 15 give the 35 awaited below.
    c.est.ContagemColeta = 1;
    geral.start(50);
    rapido.start(20);
    EXPECT_TRUE(ate(10000, [&] { return sim->bilhetesPendentes() == 0 && guardados == 35; }));
}

TEST_F(LinkPabxsim, aBlockWithABadFcsIsRejectedAndStoredOnceWhenItComesAgain) {
    serial(14, pabxsim::Protocolo::Enquadrado);
    configura(14, true);
    ASSERT_TRUE(conecta());
    // Only one block is spoiled. The NAK leaves its three tickets in the exchange and the second
    // request brings them again; the count ends at 3, not 6, because nothing of the bad block was
    // stored.
    sim->falhas().fcsRuimNoBloco = 1;
    originadas(3);
    ASSERT_TRUE(umPedido());
    EXPECT_EQ(sim->contadores().naks, 1);
    EXPECT_EQ(guardados, 0);
    ASSERT_TRUE(umPedido());
    EXPECT_EQ(sim->contadores().acks, 1);
    EXPECT_EQ(sim->contadores().reenvios, 1);
    EXPECT_EQ(guardados, 3);
}

TEST_F(LinkPabxsim, aSilentExchangeIsLostAtTheSeventhUnansweredRequestAndReconnectedAfterAMinute) {
    serial(14, pabxsim::Protocolo::Enquadrado);
    configura(14, true);
    c.cfg.IntervaloColeta = 10;
    ASSERT_TRUE(conecta());
    const int pedidos = sim->contadores().pedidos;
    const qsizetype recebidos = sim->quadrosRecebidos().size();
    // Armed at the current request count, so the silence begins with the next request. It lasts
    // seven, so the later reconnection is answered again.
    sim->falhas().silencioAposPedidos = pedidos;
    sim->falhas().duracaoSilencio = 7;
    c.est.ContagemColeta = 1;
    for (int i = 0; i < 7 * 40 && c.est.EnlaceAtivo; ++i)
        ticks(1);
    EXPECT_FALSE(c.est.EnlaceAtivo);
    int pedidosBilhetes = 0;
    // Starts after the frames of the connection. The frame compared is start byte FF, length 2
    // with the low byte first, type 8, code C8 (200) and two FCS bytes; each match adds 1.
    for (qsizetype i = recebidos; i < sim->quadrosRecebidos().size(); ++i)
        pedidosBilhetes += sim->quadrosRecebidos()[i].bytes == QByteArray::fromHex("FF020008C8DF87");
    EXPECT_EQ(pedidosBilhetes, 7);
    EXPECT_TRUE(alertou(QStringLiteral("Não há comunicação com o PABX")));
    EXPECT_EQ(c.est.ContagemColeta, 1200); // the alert's automatic "Sim"
    // 1200 ticks of 50 ms are 60 s. Stopping two short shows that the reconnection does not come
    // early.
    ticks(1198);
    EXPECT_FALSE(c.est.EnlaceAtivo);
    ticks(2); // the 1200th tick reconnects
    EXPECT_TRUE(c.est.EnlaceAtivo);
}

TEST_F(LinkPabxsim, model15OverTheCtiServerLogsInKeepsAliveAndTakesPushedBlocks) {
    pabxsim::Config k;
    k.modelo = 15;
    k.senhaCti = "123";
    k.relogio = [] { return Agora(); };
    sim = std::make_unique<pabxsim::Simulador>(k);
    ASSERT_TRUE(sim->escutaTcp(0));
    c.cfg.ViaZUNI = true;
    configura(15, false);
    c.cfg.IP = QStringLiteral("127.0.0.1");
    c.cfg.Porta = QString::number(sim->portaTcp());
    c.cfg.SZUNI = {'1', '2', '3'};
    c.cfg.LimiteRefresh = 2;
    ASSERT_TRUE(conecta());
    EXPECT_TRUE(sim->contadores().loginVisto);
    EXPECT_EQ(sim->contadores().senhaRecebida, QByteArray("123"));
    EXPECT_EQ(sim->contadores().comandos.value(202), 1);
    originadas(10);
    SolicitaBilhetes(c);
    // 6000 ticks of 50 ms are five minutes, and no general tick runs in this test, so all ten
    // tickets must come from the single request above.
    EXPECT_EQ(c.est.ContagemColeta, 6000);
    ASSERT_TRUE(ate(5000, [&] { return guardados == 10; }));
    ASSERT_TRUE(ate(3000, [&] { return sim->contadores().keepAlives >= 2; }));
}

TEST_F(LinkPabxsim, aDroppedCtiConnectionRaisesAlert4) {
    pabxsim::Config k;
    k.modelo = 15;
    k.relogio = [] { return Agora(); };
    sim = std::make_unique<pabxsim::Simulador>(k);
    ASSERT_TRUE(sim->escutaTcp(0));
    c.cfg.ViaZUNI = true;
    configura(15, false);
    c.cfg.IP = QStringLiteral("127.0.0.1");
    c.cfg.Porta = QString::number(sim->portaTcp());
    ASSERT_TRUE(conecta());
    sim->falhas().derrubaAposPedidos = sim->contadores().pedidos;
    SolicitaBilhetes(c);
    ASSERT_TRUE(ate(3000, [&] { return c.est.PedidoReabrir; }));
    // Losing the connection only sets `PedidoReabrir`; the general tick after it takes the link
    // down, raises the alert and leaves the 1200-tick wait.
    ticks(1);
    EXPECT_FALSE(c.est.EnlaceAtivo);
    EXPECT_TRUE(alertou(QStringLiteral("Nao há conexão com o ZUNI A")));
    EXPECT_EQ(c.est.ContagemColeta, 1200);
}

TEST_F(LinkPabxsim, anArvoExchangesPrintedLinesReachTheRing) {
    pabxsim::Config k;
    k.modelo = 0;
    k.protocolo = pabxsim::Protocolo::Passivo;
    k.intervaloLinhasMs = 50;
    k.relogio = [] { return Agora(); };
    sim = std::make_unique<pabxsim::Simulador>(k);
    c.cfg.ViaZUNI = false;
    c.cfg.DispositivoSerial = sim->abrePtyPropria();
    configura(0, false);
    c.cfg.ColetaAtiva = false;
    c.cfg.DuracaoDTR = 10;
    originadas(3);
    ASSERT_TRUE(AbreComunicacao(c));
    // Write index 4 with the read index still at 1 means that slots 1 to 3 hold the three lines,
    // unread; slot 3 is the last one printed.
    ASSERT_TRUE(ate(3000, [&] { return c.reg.Linhas.FilaEscrita == 4; }));
    EXPECT_EQ(c.reg.Linhas.FilaLeitura, 1);
    EXPECT_NE(c.reg.Linhas.Slot(3)[0], 0);
}
