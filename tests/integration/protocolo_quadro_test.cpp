// The framing over a real loopback connection: echoes of refused batches, the busy reply, the
// bounds of the receive state, the address check, and bad input of every kind.
#include "integracao_fixture.h"

using namespace kolvane;
using namespace kolvane::teste;

namespace {

QByteArray l1(const QString& t) {
    return t.toLatin1();
}

} // namespace

class Quadro : public IntegracaoTeste {
protected:
    // Lets the server read what was sent.
    void deixaChegar(int ms = 100) {
        Espera(ms, [] { return false; }, nullptr);
    }
};

TEST_F(Quadro, aRefusedBatchIsEchoedAtOnceLineByLine) {
    Cliente& cli = conecta();
    c.est.EnlaceAtivo = false;
    cli.envia(lote({"PABX=1;OPERACAO=7"}));
    ASSERT_TRUE(cli.aguardaQuadros(1));
    EXPECT_EQ(cli.rx, "\x02" + l1("PABX=1;OPERACAO=7;RESULT=ERRO: PABX não está conectado") + "\x03");

    c.est.EnlaceAtivo = true;
    cli.rx.clear();
    cli.envia(lote({"PABX=1;OPERACAO=7", "PABX=1;XPTO=1"}));
    ASSERT_TRUE(cli.aguardaQuadros(1));
    EXPECT_EQ(cli.rx, l1("\x02PABX=1;OPERACAO=7\x0APABX=1;XPTO=1;RESULT=ERRO: parâmetro incorreto \"XPTO=1\"\x03"));
    EXPECT_EQ(c.integracao.FilaRamais, QStringList{cli.chave() + ";7;0"}); // waits for the next run
    EXPECT_FALSE(c.integracao.TrabalhoRodando);
}

TEST_F(Quadro, anAcceptedBatchIsAnsweredByTheRunAndALineWithoutPabxNever) {
    Cliente& cli = conecta();
    cli.envia(lote({"PABX=1;OPERACAO=3", "OPERACAO=7"}));
    ASSERT_TRUE(Espera(3000, [&] { return c.integracao.TrabalhoRodando; }, nullptr));
    EXPECT_TRUE(cli.rx.isEmpty());
    c.imagem.DataHoraPABX = QDateTime(QDate(2026, 12, 18), QTime(8, 0, 0));
    rodaTrabalho();
    ASSERT_TRUE(cli.aguardaQuadros(1));
    EXPECT_EQ(cli.rx, "\x02PABX=VORN;Operacao=3;RESULT=18/12/2026 08:00:00\x03");
}

TEST_F(Quadro, aSecondBatchWhileOneRunsGetsTheBusyReplyAndIsDropped) {
    Cliente& a = conecta();
    Cliente& b = conecta();
    a.envia(lote({"PABX=1;OPERACAO=3"}));
    ASSERT_TRUE(Espera(3000, [&] { return c.integracao.TrabalhoRodando; }, nullptr));
    b.envia(lote({"PABX=1;OPERACAO=7"}) + lote({"PABX=1;OPERACAO=9"}));
    ASSERT_TRUE(b.aguardaQuadros(1));
    deixaChegar();
    EXPECT_EQ(b.rx, l1("\x02RESULT=ERRO: Já existe comando em execução\x03"));
    EXPECT_TRUE(c.integracao.FilaRamais.isEmpty());
    EXPECT_TRUE(c.integracao.FilaDespertador.isEmpty());
    rodaTrabalho();
    ASSERT_TRUE(a.aguardaQuadros(1));
    // The run is over: the next batch is taken.
    b.rx.clear();
    b.envia(lote({"PABX=1;OPERACAO=7"}));
    ASSERT_TRUE(Espera(3000, [&] { return !c.integracao.FilaRamais.isEmpty(); }, nullptr));
}

TEST_F(Quadro, badInputIsBoundedAndNeverQueuedTwice) {
    Cliente& cli = conecta();
    // Lines outside STX ... ETX, and a stray ETX: no batch.
    cli.envia("PABX=1;OPERACAO=3\nPABX=1;OPERACAO=3\x03");
    deixaChegar();
    EXPECT_TRUE(c.integracao.FilaDiversos.isEmpty());
    EXPECT_FALSE(c.integracao.TrabalhoRodando);
    // One batch, then its ETX again: queued once.
    cli.envia(lote({"PABX=1;OPERACAO=7"}) + "\x03\x03");
    deixaChegar();
    EXPECT_EQ(c.integracao.FilaRamais.size(), 1);
    rodaTrabalho();
    // 1 MB without a line end: the line buffer stays bounded.
    cli.envia("\x02" + QByteArray(1 << 20, 'A'));
    ASSERT_TRUE(Espera(5000, [&] { return cli.s.bytesToWrite() == 0 && c.integracao.rx.LinhaRecebida.size() >= MaxLinhaIntegracao; }, nullptr));
    deixaChegar(300);
    EXPECT_EQ(c.integracao.rx.LinhaRecebida.size(), MaxLinhaIntegracao);
    cli.rx.clear();
    cli.envia("\x03");
    ASSERT_TRUE(cli.aguardaQuadros(1));
    EXPECT_TRUE(cli.texto().endsWith("RESULT=ERRO: parâmetro incorreto \"" + QString(MaxLinhaIntegracao, u'A') + "\"\x03"));
    // NUL bytes, an unclosed quote, 10 000 parameters and a batch past its line bound.
    const QList<std::pair<QByteArray, QString>> casos = {
        {QByteArray("PABX=1;\0OPERACAO=3", 18), "ERRO: parâmetro incorreto \""},
        {"PABX=1;USUARIO='sem fim;OPERACAO=22", "ERRO: comando desconhecido"},
        {"PABX=1;" + QByteArray("OPERACAO=3;").repeated(10000), "ERRO: parâmetro incorreto \"OPERA"},
        {"PABX=1;OPERACAO=41;RAMAL=201;HORARIO=99:99", "ERRO: horário despertador incorreto"},
        {"PABX=1;OPERACAO=10;RAMAL=" + QByteArray(1000, '2'), "ERRO: ramal inexistente"},
    };
    for (const auto& [linha, erro] : casos) {
        cli.rx.clear();
        cli.envia("\x02" + linha + "\x03");
        ASSERT_TRUE(cli.aguardaQuadros(1)) << linha.left(60).constData();
        EXPECT_TRUE(cli.texto().contains(";RESULT=" + erro)) << qPrintable(cli.texto().left(200));
    }
    cli.rx.clear();
    QByteArray muitas = "\x02";
    for (int i = 0; i < MaxLinhasLote + 50; ++i)
        muitas += "PABX=1;OPERACAO=52\n";
    cli.envia(muitas + "\x03");
    ASSERT_TRUE(cli.aguardaQuadros(1));
    EXPECT_EQ(cli.rx.count("ERRO: N"), MaxLinhasLote);
    EXPECT_TRUE(c.integracao.rx.ComandosRecebidos.isEmpty());
}

TEST_F(Quadro, interleavedClientsAndOneLeavingMidBatchLeaveTheServerWorking) {
    Cliente& a = conecta();
    Cliente& b = conecta();
    a.envia("\x02PABX=1;OPERA");
    deixaChegar();
    b.envia(lote({"PABX=1;OPERACAO=3"}));
    deixaChegar();
    a.envia("CAO=7\x03");
    a.s.abort();
    deixaChegar();
    EXPECT_EQ(c.integracao.FilaDiversos, QStringList{b.chave() + ";3"});
    EXPECT_TRUE(c.integracao.FilaRamais.isEmpty());
    rodaTrabalho();
    ASSERT_TRUE(b.aguardaQuadros(1));
    EXPECT_TRUE(b.texto().startsWith("\x02PABX=VORN;Operacao=3;RESULT="));
}

TEST(ClientesPermitidos, addressesAndNetworksOfTheKey) {
    QStringList invalidas;
    const auto redes = LeClientesPermitidos("127.0.0.1, 192.168.10.0/24;::1  bogus 10.1.2.3/99", &invalidas);
    EXPECT_EQ(redes.size(), 3);
    EXPECT_EQ(invalidas, QStringList({"bogus", "10.1.2.3/99"}));
    struct Caso {
        const char* endereco;
        bool aceito;
    } casos[] = {{"127.0.0.1", true},      {"::ffff:127.0.0.1", true}, {"127.0.0.2", false},
                 {"192.168.10.77", true},  {"192.168.11.1", false},    {"::1", true}};
    for (const Caso& k : casos)
        EXPECT_EQ(ClientePermitido(redes, QHostAddress(k.endereco)), k.aceito) << k.endereco;
    EXPECT_FALSE(ClientePermitido(LeClientesPermitidos(""), QHostAddress("127.0.0.1")));
}

TEST_F(Quadro, aClientOutsideTheAllowedAddressesIsClosedAtOnceAndLogged) {
    c.cfg.ClientesPermitidos = "10.0.0.0/8";
    AbreServidorIntegracao(c);
    Cliente cli(PortaServidorIntegracao(c));
    const quint16 porta = cli.s.localPort();
    ASSERT_TRUE(Espera(3000, [&] { return cli.s.state() == QAbstractSocket::UnconnectedState; }, nullptr));
    EXPECT_FALSE(TemConexaoIntegracao(c));
    EXPECT_TRUE(logInt().contains("127.0.0.1:" + QString::number(porta) +
                                  ") recusado (fora de ClientesPermitidos)"))
        << qPrintable(logInt());
    EXPECT_FALSE(logInt().contains("conectou"));
}
