// The link through a CTI server on loopback.
#include "collector/link/coleta.h"
#include "collector/link/transporte.h"
#include "link_roteiro.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QTcpServer>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

struct LinkCTI : ::testing::Test {
    PastaTemporaria pasta;
    ServidorCTI servidor;
    Coletor c;

    LinkCTI() {
        c.cfg.ViaZUNI = true;
        c.cfg.ProtocoloNovo = false;
        c.cfg.ModeloPABX = 15;
        c.cfg.ColetaAtiva = true;
        c.cfg.IP = QStringLiteral("127.0.0.1");
        c.cfg.Porta = QString::number(servidor.servidor.serverPort());
        c.cfg.SZUNI = {'1', '2', '3'};
        c.cfg.LimiteRefresh = 2;
        c.cfg.AlertaOriginada = false;
    }
    ~LinkCTI() override { FechaComunicacao(c); }

    void conecta() {
        ASSERT_TRUE(AbreComunicacao(c));
        ASSERT_TRUE(SequenciaConexao(c));
    }
};

} // namespace

TEST_F(LinkCTI, model15LogsInThenReadsItsBlocksAndKeepsTheConnectionAlive) {
    conecta();
    EXPECT_EQ(servidor.login, QByteArray::fromHex("5505007103313233"));
    EXPECT_FALSE(servidor.antesDoLogin);
    EXPECT_EQ(servidor.pedidosBloco, (std::vector<int>{0, 4, 41, 17, 139, 1, 39, 27, 22, 202}));
    EXPECT_TRUE(c.est.EnlaceAtivo);
    EXPECT_TRUE(c.est.TimerGeralAtivo);
    // Keep-alive every half "Limite Refresh" (1 s here).
    ASSERT_TRUE(ate(3000, [&] { return servidor.keepAlives >= 2; }));
}

TEST_F(LinkCTI, theTraceShowsTheLoginWithoutItsPassword) {
    c.cfg.Monitora = true;
    conecta();
    EXPECT_EQ(servidor.login, QByteArray::fromHex("5505007103313233")); // the server still gets it
    const QByteArray trace =
        pasta.le(QStringLiteral("C") + Agora().toString(QStringLiteral("ddMMyy")) + QStringLiteral(".TXT"));
    EXPECT_TRUE(trace.contains("-> 55 05 00 71 03 2A 2A 2A")) << trace.left(300).constData();
    EXPECT_FALSE(trace.contains("71 03 31 32 33")) << trace.left(300).constData();
}

TEST_F(LinkCTI, aTicketMessageIsHandedOverWithEveryRecordAndNotAcknowledged) {
    c.cfg.Monitora = true;
    conecta();
    SolicitaBilhetes(c);
    EXPECT_EQ(c.est.ContagemColeta, 6000); // model 15 without "IntervaloJalde3"
    ASSERT_TRUE(ate(2000, [&] { return servidor.pedidosBilhetes == 1; }));
    QByteArray d;
    d.append(char(2));
    d.append(bilhete(1, 32));
    d.append(bilhete(2, 32));
    // Bytes before the start byte are dropped; two messages in one write are both taken.
    servidor.envia(QByteArray("\x01\x02", 2) + ServidorCTI::dados(200, d) +
                   QByteArray::fromHex("550100"
                                       "18"));
    ASSERT_TRUE(ate(2000, [&] { return c.enlace.ConfirmacaoCTI; }));
    EXPECT_TRUE(c.enlace.RespostaRecebida);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(c.DadosBloco.data()), 65), d);
    const QByteArray trace = pasta.le(QStringLiteral("C") + Agora().toString(QStringLiteral("ddMMyy")) +
                                      QStringLiteral("-ZUNI.TXT"));
    EXPECT_TRUE(trace.contains("\r\n10:00:00 000\r\nRX: 55 43 00 09 C8 02 ")) << trace.left(200).constData();
    EXPECT_TRUE(trace.contains("\r\n    ")); // 20 bytes a line, then an indent of 4
}

TEST_F(LinkCTI, aCountByteBeyondTheRecordsCarriedIsBoundedByThem) {
    conecta();
    QByteArray tres;
    tres.append(char(3));
    for (int i = 1; i <= 3; ++i)
        tres.append(bilhete(i, 32));
    servidor.envia(ServidorCTI::dados(200, tres));
    ASSERT_TRUE(ate(2000, [&] { return c.enlace.RespostaRecebida; }));
    // Then a reply whose count says 3 (more waiting) but carries one record: the two records
    // left behind in DadosBloco by the first reply must not be read again.
    c.enlace.RespostaRecebida = false;
    QByteArray um;
    um.append(char(0x83));
    um.append(bilhete(9, 32));
    servidor.envia(ServidorCTI::dados(200, um));
    ASSERT_TRUE(ate(2000, [&] { return c.enlace.RespostaRecebida; }));
    EXPECT_EQ(c.DadosBloco[0], 0x81);
    EXPECT_TRUE(c.enlace.MaisBilhetes);
}

TEST_F(LinkCTI, aDroppedConnectionAsksForTheReconnection) {
    conecta();
    ASSERT_NE(servidor.cliente, nullptr);
    servidor.cliente->abort();
    ASSERT_TRUE(ate(2000, [&] { return c.est.PedidoReabrir; }));
    EXPECT_FALSE(c.enlace.SocketZUNIAtivo);
}

TEST_F(LinkCTI, theLoginIsNotSentWhenTheSocketDropsDuringTheWait) {
    servidor.fechaAoConectar = true;
    ASSERT_TRUE(AbreComunicacao(c));
    roda(1500);
    EXPECT_NE(servidor.cliente, nullptr);
    EXPECT_TRUE(servidor.login.isEmpty());
    EXPECT_FALSE(c.enlace.LoginEnviado);
}

TEST_F(LinkCTI, anErrorReportClosesTheSocket) {
    conecta();
    servidor.envia(QByteArray::fromHex("5502000B05"));
    ASSERT_TRUE(ate(2000, [&] { return !c.enlace.SocketZUNIAtivo; }));
    EXPECT_FALSE(SocketZUNIConectado(c));
    roda(100);
    EXPECT_FALSE(c.est.PedidoReabrir); // alert 5 tells; no second alert for the same close
}

TEST_F(LinkCTI, aRefusedConnectionFailsEachReadWithinTheReadsOwnFourSeconds) {
    // A port nobody listens on: every connection is refused at once.
    QTcpServer livre;
    ASSERT_TRUE(livre.listen(QHostAddress::LocalHost, 0));
    c.cfg.Porta = QString::number(livre.serverPort());
    livre.close();
    c.cfg.InterfaceZUNI = QStringLiteral("ZUNI");
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(AbreComunicacao(c));
    EXPECT_FALSE(SequenciaConexao(c));
    // Step 1 twice at 4 s and the 200 ms pause: about 8 s. Waiting for a login that cannot come
    // before each read made it 16 s (a bound far from both, not a measurement).
    EXPECT_LT(t.elapsed(), 12000);
    // The failed sequence still raises alert 2, whose answer schedules the reconnection.
    EXPECT_TRUE(pasta
                    .le(QStringLiteral("DADOS/LOG-") + Agora().toString(QStringLiteral("MMyyyy")) +
                        QStringLiteral(".DAT"))
                    .contains("Não há comunicação com o ZUNI"));
    EXPECT_EQ(c.est.ContagemColeta, 1200);
}

TEST_F(LinkCTI, closingTheLinkOnPurposeAsksForNoReconnection) {
    conecta();
    FechaComunicacao(c);
    roda(200);
    EXPECT_FALSE(c.est.PedidoReabrir);
    EXPECT_FALSE(c.enlace.SocketZUNIAtivo);
}
