// The framing over a real loopback connection: echoes of refused batches, the busy reply, the
// bounds of the receive state, the address check, and bad input of every kind.
#include "integracao_fixture.h"

#include <QCoreApplication>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// Gives one byte per character, as on the wire, so that expected text with accents can be compared
// with the raw bytes in rx.
QByteArray l1(const QString& t) {
    return t.toLatin1();
}

} // namespace

// Cases here send bytes through real sockets, then look at the server's state in c. A batch that
// is accepted just starts the worker; its reply comes when the test drives the run with
// rodaTrabalho, which leaves room to check what is queued or waiting before that.
class Quadro : public IntegracaoTeste {
protected:
    // Lets the server read what was sent.
    void deixaChegar(int ms = 100) {
        // The condition is never met, so the full time passes. This serves checks that something
        // did not happen, for which there is no event to wait for.
        Espera(
            ms, [] { return false; }, nullptr);
    }
};

TEST_F(Quadro, aRefusedBatchIsEchoedAtOnceLineByLineAndRunsNothingNowOrLater) {
    Cliente& cli = conecta();
    c.est.EnlaceAtivo = false;
    cli.envia(lote({"PABX=1;OPERACAO=7"}));
    ASSERT_TRUE(cli.aguardaQuadros(1));
    EXPECT_EQ(cli.rx, "\x02" + l1("PABX=1;OPERACAO=7;RESULT=ERRO: PABX não está conectado") + "\x03");

    c.est.EnlaceAtivo = true;
    cli.rx.clear();
    // The first two lines are good and the third is not. All three come back in one frame, parted
    // by LF, and just the faulty one carries a RESULT.
    cli.envia(lote({"PABX=1;OPERACAO=10;RAMAL=208", "PABX=1;OPERACAO=4", "PABX=1;XPTO=1"}));
    ASSERT_TRUE(cli.aguardaQuadros(1));
    EXPECT_EQ(cli.rx, l1("\x02PABX=1;OPERACAO=10;RAMAL=208\x0APABX=1;OPERACAO=4\x0A"
                         "PABX=1;XPTO=1;RESULT=ERRO: parâmetro incorreto \"XPTO=1\"\x03"));
    EXPECT_TRUE(c.integracao.FilaRamais.isEmpty());
    EXPECT_TRUE(c.integracao.FilaEnvio.isEmpty());
    EXPECT_TRUE(c.integracao.ClienteBilhete.isEmpty()); // nor does it subscribe
    EXPECT_FALSE(c.integracao.TrabalhoRodando);

    // The next batch is answered alone, and 208 is never blocked.
    cli.rx.clear();
    cli.envia(lote({"PABX=1;OPERACAO=7"}));
    // The batch has to reach the server before the run is driven, or rodaTrabalho would find no
    // work.
    ASSERT_TRUE(Espera(
        3000, [&] { return c.integracao.TrabalhoRodando; }, nullptr));
    rodaTrabalho();
    ASSERT_TRUE(cli.aguardaQuadros(1));
    // One line without LF shows that nothing of the refused batch was joined to this reply.
    EXPECT_EQ(cli.rx.count(LF), 0);
    EXPECT_TRUE(cli.texto().startsWith("\x02PABX=VORN;Operacao=7;RESULT=201:"))
        << qPrintable(cli.texto().left(60));
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].direcao, 1); // the list's read, no write

    // 101 creations, the last one refused: no code is created, not even at the next run.
    cli.rx.clear();
    QByteArray criacoes = "\x02";
    // Running up to and including MaxCodigos gives one creation too many, so the limit is hit by
    // the last line, when all the others have already been accepted.
    for (int i = 0; i <= c.integracao.MaxCodigos; ++i)
        criacoes += "PABX=1;OPERACAO=22\n";
    cli.envia(criacoes + "\x03");
    ASSERT_TRUE(cli.aguardaQuadros(1));
    EXPECT_TRUE(cli.texto().endsWith("RESULT=ERRO: alcançado limite de códigos de conta\x03"));
    EXPECT_TRUE(c.integracao.FilaCodigos.isEmpty());
    cli.rx.clear();
    // A harmless operation forces another run, which would carry out any creation left behind by
    // the refused batch.
    cli.envia(lote({"PABX=1;OPERACAO=3"}));
    ASSERT_TRUE(Espera(
        3000, [&] { return c.integracao.TrabalhoRodando; }, nullptr));
    rodaTrabalho();
    ASSERT_TRUE(cli.aguardaQuadros(1));
    EXPECT_TRUE(linhasCodigo().isEmpty());
    for (const Pedido& p : pedidos)
        EXPECT_NE(p.tipo, 2);
}

TEST_F(Quadro, anAcceptedBatchIsAnsweredByTheRunAndALineWithoutPabxNever) {
    Cliente& cli = conecta();
    cli.envia(lote({"PABX=1;OPERACAO=3", "OPERACAO=7"}));
    ASSERT_TRUE(Espera(
        3000, [&] { return c.integracao.TrabalhoRodando; }, nullptr));
    // Acceptance sends nothing back; the client hears from the server once the run has a result.
    EXPECT_TRUE(cli.rx.isEmpty());
    // Set after the batch was accepted, so the reply proves that the value is taken during the run
    // and not when the line is queued.
    c.imagem.DataHoraPABX = QDateTime(QDate(2026, 12, 18), QTime(8, 0, 0));
    rodaTrabalho();
    ASSERT_TRUE(cli.aguardaQuadros(1));
    EXPECT_EQ(cli.rx, "\x02PABX=VORN;Operacao=3;RESULT=18/12/2026 08:00:00\x03");
}

TEST_F(Quadro, batchesWaitTheirTurnInArrivalOrderAndOnlyABoundGetsTheBusyReply) {
    Cliente& a = conecta();
    Cliente& b = conecta();
    a.envia(lote({"PABX=1;OPERACAO=3"}));
    ASSERT_TRUE(Espera(
        3000, [&] { return c.integracao.TrabalhoRodando; }, nullptr));
    // Two batches in one write, while another client's batch runs: both wait, in order.
    b.envia(lote({"PABX=1;OPERACAO=7"}) + lote({"PABX=1;OPERACAO=9"}));
    ASSERT_TRUE(Espera(
        3000, [&] { return c.integracao.LotesEspera.size() == 2; }, nullptr));
    deixaChegar();
    EXPECT_TRUE(b.rx.isEmpty());
    // A waiting batch stays in LotesEspera and reaches the operation queues when its turn comes,
    // so the run in progress cannot pick up its entries.
    EXPECT_TRUE(c.integracao.FilaRamais.isEmpty());
    rodaTrabalho(); // A's run, then B's two, one run each
    ASSERT_TRUE(a.aguardaQuadros(1));
    ASSERT_TRUE(b.aguardaQuadros(2));
    // Each piece keeps its STX and loses its ETX; the empty piece after the last ETX is skipped.
    const QStringList quadros = b.texto().split(QChar(ETX), Qt::SkipEmptyParts);
    ASSERT_EQ(quadros.size(), 2);
    EXPECT_TRUE(quadros[0].startsWith("\x02PABX=VORN;Operacao=7;RESULT=")) << qPrintable(quadros[0].left(40));
    EXPECT_TRUE(quadros[1].startsWith("\x02PABX=VORN;Operacao=9;RESULT=")) << qPrintable(quadros[1].left(40));
    // Requests are recorded in run order: the first belongs to A, then come type 1 for operation 7
    // and type 3 for operation 9.
    ASSERT_EQ(pedidos.size(), 3u);
    EXPECT_EQ(pedidos[1].tipo, 1);
    EXPECT_EQ(pedidos[2].tipo, 3);

    // One connection may keep this many batches waiting; the next ones get the busy reply.
    b.rx.clear();
    // A run must be under way, otherwise the first of B's batches would start at once and the
    // count of waiting ones would be off by one.
    a.envia(lote({"PABX=1;OPERACAO=3"}));
    ASSERT_TRUE(Espera(
        3000, [&] { return c.integracao.TrabalhoRodando; }, nullptr));
    QByteArray muitos;
    // Two batches more than the connection may keep waiting, hence exactly two busy replies below.
    for (int i = 0; i < MaxLotesEsperaConexao + 2; ++i)
        muitos += lote({"PABX=1;OPERACAO=7"});
    b.envia(muitos);
    ASSERT_TRUE(b.aguardaQuadros(2));
    deixaChegar();
    // The busy reply comes while A's run is still open and does not echo the refused lines.
    EXPECT_EQ(b.rx, l1("\x02RESULT=ERRO: Já existe comando em execução\x03").repeated(2));
    EXPECT_EQ(c.integracao.LotesEspera.size(), MaxLotesEsperaConexao);
    // A client that leaves takes its waiting batches with it.
    b.s.abort();
    ASSERT_TRUE(Espera(
        3000, [&] { return c.integracao.LotesEspera.isEmpty(); }, nullptr));
    // The byte count must fall with the list; if it kept the bytes of dropped batches, it would no
    // longer match what is waiting.
    EXPECT_EQ(c.integracao.BytesEspera, 0);
}

TEST_F(Quadro, aSubscriptionDoesNotWaitBehindOtherClientsBatches) {
    Cliente& a = conecta();
    Cliente& b = conecta();
    Cliente& s = conecta();
    a.envia(lote({"PABX=1;OPERACAO=7"}));
    ASSERT_TRUE(Espera(
        3000, [&] { return c.integracao.TrabalhoRodando; }, nullptr));
    b.envia(lote({"PABX=1;OPERACAO=9"}));
    ASSERT_TRUE(Espera(
        3000, [&] { return c.integracao.LotesEspera.size() == 1; }, nullptr));
    s.envia(lote({"PABX=1;OPERACAO=4"}));
    // The subscription goes to Adiadas and not to LotesEspera, which still holds B's batch alone.
    ASSERT_TRUE(Espera(
        3000, [&] { return !c.integracao.Adiadas.isEmpty(); }, nullptr));
    EXPECT_EQ(c.integracao.LotesEspera.size(), 1);
    // Its Ok comes with the run after A's, before B's batch is worked; a line forwarded
    // meanwhile waits and follows the Ok.
    c.integracao.FilaEnvio << "BILHETE;O;201;1";
    // Steps A's run by hand, 20 at a time, up to its end. rodaTrabalho would go on through B's
    // batch too and hide which reply came first.
    uint32_t t = c.integracao.Prazo - 10000;
    while (PassoExecutaIntegra(c, t += 20) == FimPasso::Continua) {
    }
    // Starts the next run; its first step is enough to send the Ok, and Continua shows that the
    // run is not over yet.
    IniciaExecucaoIntegra(c, t);
    EXPECT_EQ(PassoExecutaIntegra(c, t += 20), FimPasso::Continua);
    ASSERT_TRUE(s.aguardaQuadros(1));
    EXPECT_TRUE(b.rx.isEmpty());
    rodaTrabalho();
    ASSERT_TRUE(s.aguardaQuadros(2));
    // The literal is split before BILHETE because B is a hex digit: "\x02B" would be read as the
    // one character 0x2B. The Ok and the forwarded line are two frames, not two lines of one.
    EXPECT_EQ(s.rx, "\x02Ok:TARVEL, comando aceito\x03\x02"
                    "BILHETE;O;201;1\x03");
    EXPECT_EQ(c.integracao.ClienteBilhete, s.chave());
    ASSERT_TRUE(b.aguardaQuadros(1));
    ASSERT_TRUE(a.aguardaQuadros(1));
}

TEST_F(Quadro, eachConnectionHasItsOwnLineAndBatch) {
    Cliente& a = conecta();
    Cliente& b = conecta();
    Cliente& d = conecta();
    // A opens a batch and sends a line; B sends a whole batch; then A ends its own.
    a.envia("\x02PABX=1;OPERACAO=3\n");
    deixaChegar();
    b.envia(lote({"PABX=1;OPERACAO=9"}));
    deixaChegar();
    a.envia("PABX=1;OPERACAO=7\x03");
    deixaChegar();
    // Three clients writing one byte at a time, interleaved.
    const QByteArray textos[3] = {lote({"PABX=1;OPERACAO=10;RAMAL=201"}),
                                  lote({"PABX=1;OPERACAO=11;RAMAL=202"}),
                                  lote({"PABX=1;OPERACAO=40;RAMAL=203"})};
    Cliente* quem[3] = {&a, &b, &d};
    // The first text sets the number of rounds. This works because all three have the same length;
    // a longer second or third text would lose its end, ETX included.
    for (qsizetype i = 0; i < textos[0].size(); ++i)
        for (int k = 0; k < 3; ++k)
            if (i < textos[k].size()) {
                quem[k]->envia(textos[k].mid(i, 1));
                // Gives the server a chance to read between single bytes, so that frames are put
                // together from fragments.
                QCoreApplication::processEvents();
            }
    // Five batches were sent: B's operation 9 runs at once, as A's first was still open, and the
    // other four wait. A's two lines count as one batch.
    ASSERT_TRUE(Espera(
        3000, [&] { return c.integracao.LotesEspera.size() == 4; }, nullptr))
        << c.integracao.LotesEspera.size();
    rodaTrabalho();
    ASSERT_TRUE(a.aguardaQuadros(2));
    ASSERT_TRUE(b.aguardaQuadros(2));
    ASSERT_TRUE(d.aguardaQuadros(1));
    const QString ok = "RESULT=OK: Comando realizado com sucesso";
    EXPECT_TRUE(a.texto().startsWith("\x02PABX=VORN;Operacao=3;RESULT=")) << qPrintable(a.texto().left(60));
    // Replies to lines of the same batch share a frame and are parted by LF, whereas A's second
    // batch gets a frame of its own.
    EXPECT_TRUE(a.texto().contains("\nPABX=VORN;Operacao=7;RESULT=201:")) << qPrintable(a.texto().left(120));
    EXPECT_TRUE(a.texto().endsWith("\x02PABX=VORN;Operacao=10;Ramal=201;" + ok + "\x03"));
    EXPECT_TRUE(b.texto().startsWith("\x02PABX=VORN;Operacao=9;RESULT="));
    EXPECT_TRUE(b.texto().endsWith("\x02PABX=VORN;Operacao=11;Ramal=202;" + ok + "\x03"));
    EXPECT_EQ(d.texto(), "\x02PABX=VORN;Operacao=40;Ramal=203;" + ok + "\x03");
}

TEST_F(Quadro, subscriptionsNeedNoLinkWithTheExchange) {
    Cliente& cli = conecta();
    c.est.EnlaceAtivo = false;
    // With another operation beside it the batch is refused, and subscribes no one.
    cli.envia(lote({"PABX=1;OPERACAO=4", "PABX=1;OPERACAO=7"}));
    ASSERT_TRUE(cli.aguardaQuadros(1));
    EXPECT_TRUE(cli.texto().endsWith("PABX=1;OPERACAO=7;RESULT=ERRO: PABX não está conectado\x03"));
    EXPECT_TRUE(c.integracao.ClienteBilhete.isEmpty());
    for (const char* op : {"4", "5", "6"}) {
        cli.rx.clear();
        cli.envia(lote({QByteArray("PABX=1;OPERACAO=").append(op).constData()}));
        ASSERT_TRUE(Espera(
            3000, [&] { return c.integracao.TrabalhoRodando; }, nullptr))
            << op;
        rodaTrabalho();
        ASSERT_TRUE(cli.aguardaQuadros(1)) << op;
        EXPECT_EQ(cli.rx, "\x02Ok:TARVEL, comando aceito\x03") << op;
    }
    EXPECT_EQ(c.integracao.ClienteBilhete, cli.chave());
    EXPECT_EQ(c.integracao.ClienteAlarme, cli.chave());
    // Three subscriptions ran and not one request was made to the exchange, which is why they can
    // work without the link.
    EXPECT_TRUE(pedidos.empty());
    // Lines flow when calls do.
    cli.rx.clear();
    c.integracao.FilaEnvio << "BILHETE;O;201;1";
    // The line was put straight into FilaEnvio, so the test starts the worker itself.
    IniciaTrabalhoIntegracao(c);
    rodaTrabalho();
    ASSERT_TRUE(cli.aguardaQuadros(1));
    EXPECT_EQ(cli.rx, "\x02"
                      "BILHETE;O;201;1\x03");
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
    // The two extra ETX bytes close nothing, since the first one ended the batch; had they handed
    // it over again there would be more entries or waiting batches.
    EXPECT_EQ(c.integracao.FilaRamais.size(), 1);
    rodaTrabalho();
    // 1 MB without a line end: the line buffer stays bounded.
    cli.envia("\x02" + QByteArray(1 << 20, 'A'));
    // Reads the length of the unfinished line kept for this connection. value() returns a default
    // entry for an unknown key, so before the first byte arrives the answer is 0.
    auto linha = [&] { return c.integracao.Recepcoes.value(cli.chave()).LinhaRecebida.size(); };
    // A full buffer alone is not enough: the client must also have handed over the whole megabyte.
    // The pause that follows lets the server read the rest, which must not lengthen the line.
    ASSERT_TRUE(Espera(
        5000, [&] { return cli.s.bytesToWrite() == 0 && linha() >= MaxLinhaIntegracao; }, nullptr));
    deixaChegar(300);
    EXPECT_EQ(linha(), MaxLinhaIntegracao);
    cli.rx.clear();
    cli.envia("\x03");
    ASSERT_TRUE(cli.aguardaQuadros(1));
    EXPECT_TRUE(cli.texto().endsWith("RESULT=ERRO: parâmetro incorreto \"" +
                                     QString(MaxLinhaIntegracao, u'A') + "\"\x03"));
    // NUL bytes, an unclosed quote, 10 000 parameters and a batch past its line bound.
    const QList<std::pair<QByteArray, QString>> casos = {
        {QByteArray("PABX=1;\0OPERACAO=3", 18), "ERRO: parâmetro incorreto \""},
        {"PABX=1;USUARIO='sem fim;OPERACAO=22", "ERRO: comando desconhecido"},
        {"PABX=1;" + QByteArray("OPERACAO=3;").repeated(10000), "ERRO: parâmetro incorreto \"OPERA"},
        {"PABX=1;OPERACAO=41;RAMAL=201;HORARIO=99:99", "ERRO: horário despertador incorreto"},
        {"PABX=1;OPERACAO=10;RAMAL=" + QByteArray(1000, '2'), "ERRO: ramal inexistente"},
    };
    // The first case states its length, 7 + 1 + 10 = 18 bytes, because the literal would otherwise
    // end at the NUL. In the second the open quote takes OPERACAO=22 into the value of USUARIO, so
    // no operation is left and the command is unknown.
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
    // Searches for the start of "ERRO: Não suportado" up to the N, which avoids the accented
    // letter that differs between Latin-1 and the source text. The 50 lines past the bound get no
    // echo.
    EXPECT_EQ(cli.rx.count("ERRO: N"), MaxLinhasLote);
    // The received lines are released once the echo is out, so they cannot leak into the next
    // batch.
    EXPECT_TRUE(c.integracao.rx.ComandosRecebidos.isEmpty());
    // The dropped lines are logged once, with their count, never line by line.
    EXPECT_EQ(logInt().count("linhas descartadas"), 1);
    EXPECT_TRUE(logInt().contains("50 linhas descartadas: lote com mais de 256 linhas"))
        << qPrintable(logInt().right(300));
}

TEST_F(Quadro, interleavedClientsAndOneLeavingMidBatchLeaveTheServerWorking) {
    Cliente& a = conecta();
    Cliente& b = conecta();
    a.envia("\x02PABX=1;OPERA");
    deixaChegar();
    b.envia(lote({"PABX=1;OPERACAO=3"}));
    deixaChegar();
    a.envia("CAO=7\x03");
    // abort() throws away what the socket has not yet written, so the end of A's batch may or may
    // not arrive. The test holds in both cases: nothing of A may stay queued.
    a.s.abort();
    deixaChegar();
    // B's entry is still there because accepting a batch just queues it; the run is driven further
    // down.
    EXPECT_EQ(c.integracao.FilaDiversos, QStringList{b.chave() + ";3"});
    EXPECT_TRUE(c.integracao.FilaRamais.isEmpty());
    rodaTrabalho();
    ASSERT_TRUE(b.aguardaQuadros(1));
    EXPECT_TRUE(b.texto().startsWith("\x02PABX=VORN;Operacao=3;RESULT="));
}

TEST(ClientesPermitidos, addressesAndNetworksOfTheKey) {
    QStringList invalidas;
    // Comma, semicolon and blanks all separate entries. A bad one goes to invalidas and does not
    // spoil its neighbours: five entries give three networks and two rejects.
    const auto redes = LeClientesPermitidos("127.0.0.1, 192.168.10.0/24;::1  bogus 10.1.2.3/99", &invalidas);
    EXPECT_EQ(redes.size(), 3);
    EXPECT_EQ(invalidas, QStringList({"bogus", "10.1.2.3/99"}));
    struct Caso {
        const char* endereco;
        bool aceito;
    } casos[] = {{"127.0.0.1", true},     {"::ffff:127.0.0.1", true}, {"127.0.0.2", false},
                 {"192.168.10.77", true}, {"192.168.11.1", false},    {"::1", true}};
    for (const Caso& k : casos)
        EXPECT_EQ(ClientePermitido(redes, QHostAddress(k.endereco)), k.aceito) << k.endereco;
    // An empty key admits no one, not even loopback.
    EXPECT_FALSE(ClientePermitido(LeClientesPermitidos(""), QHostAddress("127.0.0.1")));
}

TEST_F(Quadro, aClientOutsideTheAllowedAddressesIsClosedAtOnceAndLogged) {
    c.cfg.ClientesPermitidos = "10.0.0.0/8";
    AbreServidorIntegracao(c);
    Cliente cli(PortaServidorIntegracao(c));
    // Taken before the wait, since Qt resets the local port when the socket disconnects and the
    // log check needs it.
    const quint16 porta = cli.s.localPort();
    ASSERT_TRUE(Espera(
        3000, [&] { return cli.s.state() == QAbstractSocket::UnconnectedState; }, nullptr));
    EXPECT_FALSE(TemConexaoIntegracao(c));
    EXPECT_TRUE(
        logInt().contains("127.0.0.1:" + QString::number(porta) + ") recusado (fora de ClientesPermitidos)"))
        << qPrintable(logInt());
    EXPECT_FALSE(logInt().contains("conectou"));
}

TEST_F(Quadro, byDefaultLoopbackOfBothFamiliesIsAllowed) {
    // A fresh Configuracao supplies the built-in value of the key, in place of whatever the
    // fixture has set.
    const Configuracao padrao;
    c.cfg.ClientesPermitidos = padrao.ClientesPermitidos;
    const auto redes = LeClientesPermitidos(padrao.ClientesPermitidos);
    for (const char* a : {"127.0.0.1", "127.0.0.2", "::1", "::ffff:127.0.0.1"})
        EXPECT_TRUE(ClientePermitido(redes, QHostAddress(a))) << a;
    for (const char* a : {"10.0.0.1", "::2", "fe80::1"})
        EXPECT_FALSE(ClientePermitido(redes, QHostAddress(a))) << a;
    // A client whose localhost is IPv6 is served.
    AbreServidorIntegracao(c);
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHostIPv6, PortaServidorIntegracao(c));
    // A machine without IPv6 loopback says nothing about the server, so the test is skipped and
    // not failed.
    if (!s.waitForConnected(3000))
        GTEST_SKIP() << "no IPv6 loopback here";
    ASSERT_TRUE(Espera(
        3000, [&] { return TemConexaoIntegracao(c); }, nullptr));
    QByteArray rx;
    s.write(lote({"PABX=1;OPERACAO=3"}));
    ASSERT_TRUE(Espera(
        3000, [&] { return c.integracao.TrabalhoRodando; }, nullptr));
    rodaTrabalho();
    // The reply may come in pieces and readAll() empties the socket, so the bytes are gathered
    // across polls until ETX appears.
    ASSERT_TRUE(Espera(
        3000, [&] { return (rx += s.readAll()).contains(ETX); }, nullptr));
    EXPECT_TRUE(rx.startsWith("\x02PABX=VORN;Operacao=3;RESULT=")) << rx.constData();
}

TEST_F(Quadro, aRefusedAddressIsLoggedOnceAMinuteWithItsCount) {
    c.cfg.ClientesPermitidos = "10.0.0.0/8";
    AbreServidorIntegracao(c);
    // Opens and drops n connections one after the other. A failed ASSERT inside leaves just the
    // lambda, and the test itself goes on.
    auto recusa = [&](int n) {
        for (int i = 0; i < n; ++i) {
            Cliente cli(PortaServidorIntegracao(c));
            ASSERT_TRUE(Espera(
                3000, [&] { return cli.s.state() == QAbstractSocket::UnconnectedState; }, nullptr));
        }
    };
    // The first refusal is logged in full and the other 29 are counted, which is the number
    // reported later.
    recusa(30);
    EXPECT_EQ(logInt().count("recusado (fora de ClientesPermitidos)"), 1) << qPrintable(logInt());
    // The test clock moves on by 61 s, past the minute, from 10:00:00 to 10:01:01. The next
    // refusal then gets its own line and brings out the count of the previous period.
    pasta.relogio.avanca(61000);
    recusa(1);
    EXPECT_EQ(logInt().count("recusado (fora de ClientesPermitidos)"), 2);
    EXPECT_TRUE(logInt().contains("127.0.0.1: mais 29 conexões recusadas desde 10:00:00"))
        << qPrintable(logInt());
    // What is counted when the server closes is not lost.
    recusa(3);
    // These three fall within the minute begun at 10:01:01, so they are just counted; closing the
    // server is what writes them out.
    FechaServidorIntegracao(c);
    EXPECT_TRUE(logInt().contains("127.0.0.1: mais 3 conexões recusadas desde 10:01:01"))
        << qPrintable(logInt());
    EXPECT_EQ(logInt().count("conexões recusadas"), 2);
    EXPECT_EQ(logInt().count("recusado (fora de ClientesPermitidos)"), 2);
}

TEST_F(Quadro, theLogGrowsNoFasterThanWhatAClientSends) {
    Cliente& cli = conecta();
    // Small refused lines, whole batches of them and past the batch bound: each would be
    // logged as it came, again with its echo, and once more as dropped.
    for (const QByteArray& linha :
         {QByteArray("X\n"), QByteArray("PABX=1\n"), QByteArray("PABX=1;OPERACAO=52\n")}) {
        // Size in UTF-8 bytes before this round, so that each kind of line is measured alone, in
        // the same unit as the bytes sent.
        const qsizetype antes = logInt().toUtf8().size();
        QByteArray b;
        // Twenty batches of 256 + 44 = 300 lines each, so every batch is both refused and cut.
        for (int k = 0; k < 20; ++k)
            b += "\x02" + linha.repeated(MaxLinhasLote + 44) + "\x03";
        cli.rx.clear();
        cli.envia(b);
        ASSERT_TRUE(cli.aguardaQuadros(20, 10000)) << linha.constData();
        const qsizetype escrito = logInt().toUtf8().size() - antes;
        // For "X" a batch has 300 * 2 + 2 = 602 bytes and all twenty 12040, so the log may grow by
        // less than 24080. The shortest line is the hardest case, as any fixed text logged per
        // line would outweigh it.
        EXPECT_LT(escrito, 2 * b.size()) << linha.constData();
        // One summary stands for the whole batch; it counts the 256 lines kept, not the 300 sent.
        EXPECT_TRUE(logInt().contains(cli.chave() + ": lote recusado, 256 de 256 linhas: "))
            << linha.constData();
    }
}
