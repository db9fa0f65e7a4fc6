// The link over a real pseudo-terminal pair against a scripted exchange.
#include "collector/link/coleta.h"
#include "collector/link/transporte.h"
#include "link_roteiro.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>
#include <QFile>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// Keeps the panel texts in the order they arrive, so a test can check the newest with last() or an
// earlier one with contains().
struct VistaGravada : Vista {
    QStringList geral;
    void PanelGeral(const QString& t) override { geral.append(t); }
};

struct LinkSerial : ::testing::Test {
    PastaTemporaria pasta;
    PabxSerial pabx;
    VistaGravada vista;
    // Declared after pabx and vista, so it is built after them and destroyed before them; the
    // pointer to vista stays valid for as long as c exists.
    Coletor c{&vista};

    // Gives the collector and the scripted exchange the same model and protocol. A test that needs
    // the two to disagree changes pabx after this call, because calling it later would make them
    // equal again.
    void configura(int modelo, bool novo) {
        c.cfg.ViaZUNI = false;
        c.cfg.ProtocoloNovo = novo;
        c.cfg.ModeloPABX = modelo;
        c.cfg.ColetaAtiva = true;
        c.cfg.DispositivoSerial = pabx.caminho;
        c.cfg.TATRBytes = 1;
        c.cfg.AlertaOriginada = false;
        pabx.modelo = modelo;
        pabx.novo = novo;
    }
    // The destructor body runs before the members are destroyed, so the link closes while the
    // pseudo-terminal still exists. It also runs after a failed ASSERT and after tests that have
    // already closed the link, so closing twice has to be harmless.
    ~LinkSerial() override { FechaComunicacao(c); }
};

} // namespace

TEST_F(LinkSerial, framedModel14ConnectsInSevenSteps) {
    configura(14, true);
    ASSERT_TRUE(AbreComunicacao(c));
    EXPECT_TRUE(SequenciaConexao(c));
    EXPECT_TRUE(c.est.EnlaceAtivo);
    // Block 0 is asked first, since its answer carries the model that decides the rest. Model 9
    // below gets the same list without the final 202.
    EXPECT_EQ(pabx.pedidosBloco, (std::vector<int>{0, 4, 17, 139, 1, 27, 22, 202}));
    EXPECT_EQ(c.cfg.ModeloPABX, 14);
    EXPECT_TRUE(c.imagem.OpcoesBilhetagem.opcoes.Originada);
}

TEST_F(LinkSerial, theModelReportedInStepOneGovernsTheFollowingSteps) {
    // Configured as model 14 but the exchange says 9: six steps of model 9's framed blocks.
    configura(14, true);
    // Set after configura, so only the exchange's side changes. The request list then has no 202,
    // which shows that the later steps follow the reported model and not the configured one.
    pabx.modelo = 9;
    ASSERT_TRUE(AbreComunicacao(c));
    EXPECT_TRUE(SequenciaConexao(c));
    EXPECT_EQ(c.cfg.ModeloPABX, 9);
    EXPECT_EQ(pabx.pedidosBloco, (std::vector<int>{0, 4, 17, 139, 1, 27, 22}));
}

TEST_F(LinkSerial, legacyModel6ConnectsInSixSteps) {
    configura(6, false);
    ASSERT_TRUE(AbreComunicacao(c));
    EXPECT_TRUE(SequenciaConexao(c));
    EXPECT_EQ(pabx.pedidosBloco, (std::vector<int>{0, 6, 28, 161, 1, 30, 31, 21}));
}

TEST_F(LinkSerial, legacyF3ModelsSkipTheCategoriesStepAndReadBlockOneOnce) {
    for (int modelo : {3, 5, 8}) {
        SCOPED_TRACE(modelo);
        // One pabx serves the three passes and its list keeps growing; without the clear the
        // second pass would compare eight entries with four.
        pabx.pedidosBloco.clear();
        configura(modelo, false);
        ASSERT_TRUE(AbreComunicacao(c));
        EXPECT_TRUE(SequenciaConexao(c));
        EXPECT_EQ(pabx.pedidosBloco, (std::vector<int>{0, 1, 10, 6}));
        // The next pass opens the port again with another model, so this link has to be down
        // first.
        FechaComunicacao(c);
    }
}

TEST_F(LinkSerial, aLegacyExchangeConfiguredAsFramedIsReachedAfterTheProtocolSwitch) {
    configura(14, true);
    // The collector still believes in framed model 14 while the exchange now speaks legacy as
    // model 6. Connecting has to correct both settings in c.cfg.
    pabx.novo = false;
    pabx.modelo = 6;
    ASSERT_TRUE(AbreComunicacao(c));
    EXPECT_TRUE(SequenciaConexao(c));
    EXPECT_FALSE(c.cfg.ProtocoloNovo);
    EXPECT_EQ(c.cfg.ModeloPABX, 6);
    EXPECT_EQ(pabx.pedidosBloco.front(), 0);
    // Eight is the length of the whole legacy model 6 list above, so the failed framed attempt
    // left no block request in the log.
    EXPECT_EQ(pabx.pedidosBloco.size(), 8u);
}

TEST_F(LinkSerial, theReconnectionCountdownShowsTheTimeLeftAndReconnectsAtZero) {
    configura(14, true);
    c.cfg.IntervaloColeta = 100;
    // The counter runs at 20 steps a second, so 1200 is 60 s. One cycle leaves 1199, and 1199 / 20
    // = 59.95 is shown cut to 59.
    c.est.ContagemColeta = 1200;
    CicloColeta(c);
    EXPECT_EQ(vista.geral.last(), QStringLiteral("Tempo para a próxima comunicação com o PABX-> 00:00:59"));
    // One step is left, so the next cycle reaches zero. Nothing has opened the port so far: the
    // cycle itself opens it, connects and reloads the counter from IntervaloColeta, here 100 steps
    // or 5 s.
    c.est.ContagemColeta = 1;
    CicloColeta(c);
    EXPECT_TRUE(c.est.EnlaceAtivo);
    EXPECT_EQ(c.est.ContagemColeta, 100);
    EXPECT_EQ(vista.geral.last(), QStringLiteral("Aguardando comunicação com o PABX"));
    EXPECT_TRUE(vista.geral.contains(QStringLiteral("Estabelecendo comunicação com PABX...")));
}

TEST_F(LinkSerial, aSilentExchangeFailsBothProtocolsAndTheNextAttemptIsInSixtySeconds) {
    configura(14, true);
    pabx.silencioso = true;
    c.est.ContagemColeta = 1;
    CicloColeta(c);
    EXPECT_FALSE(c.est.EnlaceAtivo);
    // A failed attempt loads 1200 steps, 60 s at 20 a second, and does not wait for the normal
    // collection interval.
    EXPECT_EQ(c.est.ContagemColeta, 1200);
    EXPECT_FALSE(c.cfg.ProtocoloNovo); // the legacy protocol was tried last
}

TEST_F(LinkSerial, aDueRequestWaitsWhileAnAnswerIsPendingAndModel15KeepsItsRhythm) {
    configura(14, true);
    ASSERT_TRUE(AbreComunicacao(c));
    ASSERT_TRUE(SequenciaConexao(c));
    c.cfg.IntervaloColeta = 100;
    c.est.ContagemColeta = 1;
    // A nonzero value means an answer is still awaited. The request that falls due in this cycle
    // is then remembered in ColetaDevida and not sent.
    c.est.ContagemResposta = 5;
    CicloColeta(c);
    EXPECT_TRUE(c.enlace.ColetaDevida);
    // Gives a request sent too early the time to cross the line; without this wait the zero count
    // below would prove nothing.
    roda(50);
    EXPECT_EQ(pabx.pedidosBilhetes, 0);
    // With no answer pending, the next cycle sends the remembered request, clears the flag and
    // starts both counters again: 100 steps to the next collection and 60, or 3 s, for the answer.
    c.est.ContagemResposta = 0;
    CicloColeta(c);
    EXPECT_FALSE(c.enlace.ColetaDevida);
    EXPECT_EQ(c.est.ContagemColeta, 100);
    EXPECT_EQ(c.est.ContagemResposta, 60);
    ASSERT_TRUE(ate(1000, [&] { return pabx.pedidosBilhetes == 1; }));

    c.cfg.ModeloPABX = 15;
    SolicitaBilhetes(c);
    // Model 15 ignores the interval of 100 and takes 6000 steps, which is 5 minutes at 20 a
    // second. IntervaloJalde3, set below, brings it back to the configured interval.
    EXPECT_EQ(c.est.ContagemColeta, 6000);
    EXPECT_EQ(vista.geral.last(), QStringLiteral("Aguardando envio de ligações registradas"));
    const qsizetype textos = vista.geral.size();
    CicloColeta(c); // no countdown text for model 15 on its own rhythm
    EXPECT_EQ(vista.geral.size(), textos);
    c.cfg.IntervaloJalde3 = true;
    SolicitaBilhetes(c);
    EXPECT_EQ(c.est.ContagemColeta, 100);
}

TEST_F(LinkSerial, ticketBlocksAreHandedOverAndAcknowledgedUntilTheBufferIsEmpty) {
    configura(14, true);
    // Twenty tickets travel as blocks of 7, 7 and 6, so the fourth round finds the buffer empty.
    for (int i = 0; i < 20; ++i)
        pabx.bilhetes.push_back(bilhete(i, 32));
    ASSERT_TRUE(AbreComunicacao(c));
    ASSERT_TRUE(SequenciaConexao(c));
    for (int rodada = 0; rodada < 4; ++rodada) {
        // Taken before the request, so that the wait below sees this round's confirmation and not
        // an earlier one.
        const size_t antes = pabx.confirmacoes.size();
        SolicitaBilhetes(c);
        ASSERT_TRUE(ate(2000, [&] { return c.enlace.RespostaRecebida; })) << rodada;
        // The fourth answer carries no tickets and is not acknowledged; waiting for a confirmation
        // there would run into the time limit.
        if (rodada < 3) {
            ASSERT_TRUE(ate(2000, [&] { return pabx.confirmacoes.size() > antes; }));
        }
    }
    EXPECT_EQ(pabx.confirmacoes, (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(pabx.bilhetes.empty());
    // The last block (6 tickets) sits in DadosBloco: count byte, then the records.
    EXPECT_EQ(c.DadosBloco[0], 6);
    // The last block holds tickets 14 to 19, so ticket 19 is its sixth record and starts at 1 + 5
    // * 32 = 161. The empty answer of round four has left these bytes in place.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(c.DadosBloco.data()) + 1 + 5 * 32, 32),
              bilhete(19, 32));
}

TEST_F(LinkSerial, aTicketBlockWithABadFcsIsRejectedAndAcceptedWhenSentAgain) {
    configura(14, true);
    for (int i = 0; i < 3; ++i)
        pabx.bilhetes.push_back(bilhete(i, 32));
    // Blocks are numbered from 0 here, so the first one goes out spoiled. Its three tickets stay
    // queued after the rejection and leave with the second request.
    pabx.corrompeBloco = 0;
    ASSERT_TRUE(AbreComunicacao(c));
    ASSERT_TRUE(SequenciaConexao(c));
    for (int rodada = 0; rodada < 2; ++rodada) {
        const size_t antes = pabx.confirmacoes.size();
        SolicitaBilhetes(c);
        ASSERT_TRUE(ate(2000, [&] { return pabx.confirmacoes.size() > antes; }));
    }
    EXPECT_EQ(pabx.confirmacoes, (std::vector<bool>{false, true}));
    EXPECT_TRUE(pabx.bilhetes.empty());
}

TEST_F(LinkSerial, legacyTicketBlocksAreAcknowledgedAfterTheChecksum) {
    configura(6, false);
    // Nine tickets make a block of 7 and one of 2, hence the count of 2 left in DadosBloco.
    for (int i = 0; i < 9; ++i)
        pabx.bilhetes.push_back(bilhete(i, 32));
    ASSERT_TRUE(AbreComunicacao(c));
    ASSERT_TRUE(SequenciaConexao(c));
    for (int rodada = 0; rodada < 2; ++rodada) {
        const size_t antes = pabx.confirmacoes.size();
        SolicitaBilhetes(c);
        ASSERT_TRUE(ate(3000, [&] { return pabx.confirmacoes.size() > antes; }));
    }
    EXPECT_EQ(pabx.confirmacoes, (std::vector<bool>{true, true}));
    EXPECT_EQ(c.DadosBloco[0], 2);
}

TEST_F(LinkSerial, garbageOnTheLineDoesNotStopTheNextGoodAnswer) {
    configura(14, true);
    ASSERT_TRUE(AbreComunicacao(c));
    ASSERT_TRUE(SequenciaConexao(c));
    QByteArray lixo(3000, '\0');
    // 37 is odd, so the low byte passes through all 256 values in each run of 256 positions, frame
    // start bytes included.
    for (int i = 0; i < lixo.size(); ++i)
        lixo[i] = char((i * 37 + 11) & 0xFF);
    lixo[0] = char(0xFF);
    lixo[4] = char(200);
    // The count announces 127 tickets of 32 bytes, 4064 bytes in all, which is more than the 3000
    // sent.
    lixo[5] = char(0x7F); // a ticket frame that can never fit
    pabx.escreve(lixo);
    // Lets the collector take in the garbage before the request goes out.
    roda(200);
    pabx.bilhetes.push_back(bilhete(1, 32));
    SolicitaBilhetes(c);
    ASSERT_TRUE(ate(2000, [&] { return !pabx.confirmacoes.empty(); }));
    EXPECT_TRUE(pabx.confirmacoes.front());
}

TEST_F(LinkSerial, anArvoExchangesLinesReachTheRing) {
    configura(0, false);
    c.cfg.ColetaAtiva = false;
    c.cfg.DuracaoDTR = 20;
    ASSERT_TRUE(AbreComunicacao(c));
    const QByteArray linha1 = QByteArray(70, 'A') + '\r';
    const QByteArray curta = QByteArray(20, 'x') + '\r'; // a short CR stays in the line
    const QByteArray linha2 = QByteArray(130, 'B') + '\r';
    pabx.escreve(linha1 + curta + linha2);
    // The write index starts at 1, so two stored lines bring it to 3, in slots 1 and 2.
    ASSERT_TRUE(ate(2000, [&] { return c.reg.Linhas.FilaEscrita == 3; }));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(c.reg.Linhas.Slot(1)), 71), linha1);
    // The short piece of 21 bytes and the long one of 131 form one line. The 100 bytes compared
    // are 20 x, the carriage return and 79 B.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(c.reg.Linhas.Slot(2)), 100),
              (curta + linha2).left(100));
    EXPECT_EQ(c.est.ContagemDTR, 300);
}

TEST_F(LinkSerial, aPassivePortMissingAtStartIsTriedAgainEverySixtySeconds) {
    configura(0, false);
    c.cfg.ColetaAtiva = false;
    c.cfg.DispositivoSerial = pasta.caminho(QStringLiteral("nenhuma"));
    EXPECT_FALSE(AbreComunicacao(c));
    EXPECT_EQ(c.est.ContagemColeta, 1200); // the alert's answer
    // After 1199 cycles one step is left. That is less than a second, so the text already shows
    // zero although no new attempt has been made.
    for (int i = 0; i < 1199; ++i)
        CicloPassivo(c);
    EXPECT_EQ(vista.geral.last(), QStringLiteral("Tempo para a próxima comunicação com o PABX-> 00:00:00"));
    CicloPassivo(c); // still missing: the next attempt is 60 s on
    EXPECT_FALSE(PortaSerialAberta(c));
    EXPECT_EQ(c.est.ContagemColeta, 1200);
    // The device becomes available, but the port stays closed until the countdown of 1200 cycles
    // has run out.
    c.cfg.DispositivoSerial = pabx.caminho;
    for (int i = 0; i < 1200; ++i)
        CicloPassivo(c);
    ASSERT_TRUE(PortaSerialAberta(c));
    EXPECT_EQ(vista.geral.last(), QStringLiteral("Aguardando informações do PABX..."));
    // An open port is not enough: one line has to reach the ring, moving the write index from 1 to
    // 2.
    pabx.escreve(QByteArray(70, 'A') + '\r');
    EXPECT_TRUE(ate(2000, [&] { return c.reg.Linhas.FilaEscrita == 2; }));
}

TEST_F(LinkSerial, tracesRecordFramesInTheirFormats) {
    configura(14, true);
    c.cfg.Monitora = true;
    c.cfg.LogRx = true;
    ASSERT_TRUE(AbreComunicacao(c));
    ASSERT_TRUE(SequenciaConexao(c));
    const QString data = Agora().toString(QStringLiteral("ddMMyy"));
    const QByteArray tx = pasta.le(QStringLiteral("C") + data + QStringLiteral(".TXT"));
    // This is the request for block 0, seven bytes with its FCS. Its answer has length field 0A,
    // so 3 + 10 + 2 = 15 bytes.
    EXPECT_TRUE(tx.contains("TX (007/007)-> FF 02 00 08 00 9B CD \r\n")) << tx.left(300).constData();
    EXPECT_TRUE(tx.contains("RX (015/015)-> FF 0A 00 09 00 "));
    const QByteArray brx = pasta.le(QStringLiteral("BRX") + data + QStringLiteral(".TXT"));
    EXPECT_TRUE(brx.startsWith("10:00:00 000\r\n")) << brx.left(100).constData();
}

TEST_F(LinkSerial, theBridgeForwardsAClientRequestAndReturnsTheAnswer) {
    configura(3, true);
    // Port 0 lets the system choose a free port, which PortaServidorTunel then reports.
    c.cfg.PortaServidor = 0;
    ASSERT_TRUE(AbreComunicacao(c));
    AbreServidorTunel(c);
    ASSERT_NE(PortaServidorTunel(c), 0);
    QTcpSocket cliente;
    cliente.connectToHost(QHostAddress::LocalHost, PortaServidorTunel(c));
    ASSERT_TRUE(ate(2000, [&] { return cliente.state() == QAbstractSocket::ConnectedState; }));

    cliente.write("garbage that is not a bridge frame");
    // A header whose length field says 65535. Neither this nor the text before it may raise a
    // request or keep the good frame below from being recognised.
    cliente.write(QByteArray::fromHex("55FFFF61"));
    roda(100);
    EXPECT_FALSE(c.est.PedidoTunel);

    cliente.write(QByteArray::fromHex("5502006001"));
    ASSERT_TRUE(ate(2000, [&] { return c.est.PedidoTunel; }));
    // The arriving frame just raises the flag; the test takes the caller's part by clearing it and
    // forwarding the request.
    c.est.PedidoTunel = false;
    EncaminhaTunel(c);
    // The serial answer for block 1 of model 3 has 144 data bytes plus start byte, two length
    // bytes, type, code and two FCS bytes: 151.
    EXPECT_EQ(c.enlace.Rx.contexto.TamanhoTunel, 151);
    EXPECT_EQ(c.est.ContagemColeta, 50);
    ASSERT_TRUE(ate(2000, [&] { return !pabx.pedidosBloco.empty(); }));
    EXPECT_EQ(pabx.pedidosBloco.front(), 1);
    ASSERT_TRUE(ate(2000, [&] { return cliente.bytesAvailable() >= 3 + 1 + 1 + 144; }));
    const QByteArray resposta = cliente.readAll();
    EXPECT_EQ(resposta.left(5), QByteArray::fromHex("5597000901"));
    // The client gets five header bytes and the data, without the FCS of the serial side.
    EXPECT_EQ(resposta.size(), 5 + 144);
    EXPECT_FALSE(c.enlace.Rx.contexto.TunelEsperando);
    FechaServidorTunel(c);
}
