// The notification server with a real loopback client: text commands and their replies, the
// "BIL:" stream and its stored lines, "PSI" requests, "PSI:" messages, and frames that only look
// like bridge frames. The exchange is absent, so programming phases are not reached here.
#include "collector/core/carrega_configuracao.h"
#include "collector/extensions/controle_ramais.h"
#include "collector/extensions/posto_servico.h"
#include "collector/integration/comando_texto.h"
#include "collector/link/transporte.h"
#include "collector/records/arquivo_texto.h"
#include "collector/records/exportacao.h"
#include "extensions/ramais_fixture.h"
#include "platform/espera.h"
#include "platform/ini.h"

#include <QTcpSocket>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// Incoming bytes raise a request flag in c.est, and the test itself calls the function that works
// the request off, so the state between the two steps can be checked.
class ServidorNotificacao : public BaseRamais {
protected:
    void SetUp() override {
        BaseRamais::SetUp();
        c.cfg.PortaServidor = 0; // an ephemeral port
        AbreServidorTunel(c);
        ASSERT_NE(PortaServidorTunel(c), 0);
        cliente.connectToHost(QHostAddress::LocalHost, PortaServidorTunel(c));
        ASSERT_TRUE(cliente.waitForConnected(3000));
        // waitForConnected speaks for the client's side alone. The server takes the connection in
        // its own turn, so its flag is awaited before anything is sent.
        ASSERT_TRUE(Espera(
            3000, [this] { return c.ramais.ClienteConectado; }, nullptr));
    }
    void TearDown() override {
        cliente.abort();
        FechaServidorTunel(c);
    }
    // Sends as one read of the server and waits until the server has taken it.
    void envia(const QByteArray& dados) {
        // Both flags are cleared first, so that the wait below ends on this message and not on an
        // earlier one. When neither flag rises the call just returns after 3 s; checking the flags
        // is left to the caller.
        c.est.PedidoIntegracao = c.est.PedidoControleRamais = false;
        cliente.write(dados);
        cliente.flush();
        Espera(
            3000, [this] { return c.est.PedidoIntegracao || c.est.PedidoControleRamais; }, nullptr);
    }
    // What the client received until `esperado` is all there (or 3 s passed).
    QString recebido(const QString& esperado) {
        // The wait compares lengths, the caller compares the content. chegou keeps growing from
        // call to call, so a test clears it before it expects new text.
        Espera(
            3000,
            [&] {
                chegou += cliente.readAll();
                return chegou.size() >= esperado.size();
            },
            nullptr);
        // Surplus bytes get another 50 ms to show up and spoil the comparison. With an empty
        // esperado the wait above ends at once, and these 50 ms are the whole check for silence.
        Espera(50, nullptr, nullptr);
        chegou += cliente.readAll();
        return QString::fromLatin1(chegou); // the suite's programs read Latin-1
    }
    void comando(const QByteArray& texto) {
        envia(texto);
        // A failed ASSERT leaves this function, but not the test that called it.
        ASSERT_TRUE(c.est.PedidoIntegracao);
        ComandoTextoIntegracao(c);
        EXPECT_FALSE(c.est.PedidoIntegracao);
    }

    QTcpSocket cliente;
    QByteArray chegou;
};

TEST_F(ServidorNotificacao, syntaxErrorsAreAnsweredAndNothingIsProgrammed) {
    struct Caso {
        const char* texto;
        QStringList respostas;
    } casos[] = {
        {"3 201 2 6:30",
         {"ERRO (05): 3 201 2 6:30 -> Hora despertador incorreta",
          "ERRO (09): nenhuma programação enviada ao PABX"}},
        {"9 201",
         {"ERRO (02): 9 201 -> Código de comando incorreto", "OK (sintaxe correta): 9 201",
          "ERRO (09): nenhuma programação enviada ao PABX"}},
        // known to the exchange, missing from ramal
        {"1 203",
         {"ERRO (08): ramal 203 não cadastrado no Tarvel", "OK (sintaxe correta): 1 203",
          "ERRO (09): nenhuma programação enviada ao PABX"}},
    };
    for (const Caso& k : casos) {
        chegou.clear();
        comando(k.texto);
        const QString esperado = k.respostas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        // The wake-up error is its command's final reply, so no "OK (sintaxe correta)" follows it,
        // while the wrong code and the missing row are followed by one. Reply 09 closes the
        // message because no command was left to program.
        EXPECT_EQ(recebido(esperado), esperado) << k.texto;
        // RamalAlterado flags the positions to be changed in the exchange; 96 zeros mean that none
        // is flagged.
        EXPECT_EQ(std::count(c.imagem.RamalAlterado.begin(), c.imagem.RamalAlterado.end(), 0), 96) << k.texto;
    }
}

TEST_F(ServidorNotificacao, repliesGoToTheConnectionTheTextCameFromOnePerLine) {
    QTcpSocket outro;
    outro.connectToHost(QHostAddress::LocalHost, PortaServidorTunel(c));
    ASSERT_TRUE(outro.waitForConnected(3000));
    Espera(100, nullptr, nullptr);
    c.est.PedidoIntegracao = false;
    outro.write("9 201");
    outro.flush();
    ASSERT_TRUE(Espera(
        3000, [this] { return c.est.PedidoIntegracao; }, nullptr));
    ComandoTextoIntegracao(c);
    EXPECT_FALSE(ComandoTextoEmCurso(c));
    // The literal is split after \xf3 because a hex escape takes in as many hex digits as follow,
    // and the d of "digo" is one.
    const QByteArray esperado = "ERRO (02): 9 201 -> C\xf3"
                                "digo de comando incorreto\r\n"
                                "OK (sintaxe correta): 9 201\r\n"
                                "ERRO (09): nenhuma programa\xe7\xe3o enviada ao PABX\r\n";
    // recebido reads from cliente alone, so the second connection needs a loop of its own.
    QByteArray doOutro;
    Espera(
        3000,
        [&] {
            doOutro += outro.readAll();
            return doOutro.size() >= esperado.size();
        },
        nullptr);
    EXPECT_EQ(doOutro, esperado);
    // The client that sent nothing hears nothing.
    EXPECT_EQ(recebido(QString()), QString());
}

TEST_F(ServidorNotificacao, aMessageCarriesAtMostTwentyCommandsAndTheRestGetOneReplyAndOneLogLine) {
    QByteArray muitos;
    for (int i = 0; i < 1000; ++i)
        muitos += "9;";
    comando(muitos);
    // The x's are not compared with anything: they give the wait a length, 62 * 30 = 1860 bytes.
    // The replies are longer than that, and the short wait at the end of recebido picks up the
    // remainder.
    const QStringList linhas = recebido(QString(62 * 30, u'x')).split(QStringLiteral("\r\n"));
    // 20 commands of three replies each, the one for the rest, "nothing sent", and the end.
    ASSERT_EQ(linhas.size(), 63);
    EXPECT_EQ(linhas[0], QStringLiteral("ERRO (02): 9 -> Código de comando incorreto"));
    // Index 59 is the third reply of the twentieth command: 19 * 3 + 2.
    EXPECT_EQ(linhas[59], QStringLiteral("OK (sintaxe correta): 9"));
    EXPECT_EQ(linhas[60],
              QStringLiteral("ERRO (11): 980 comando(s) além do limite de 20 por mensagem ignorado(s)"));
    EXPECT_EQ(linhas[61], QStringLiteral("ERRO (09): nenhuma programação enviada ao PABX"));
    EXPECT_EQ(linhas[62], QString());
    const QString log =
        QString::fromUtf8(pasta.le("DADOS/LOG-" + pasta.relogio.agora().toString("MMyyyy") + ".DAT"));
    EXPECT_EQ(log.count(QStringLiteral("ignorados")), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("mensagem com 1000 comandos; os 980"))) << log.toStdString();
}

TEST_F(ServidorNotificacao, enablingTheStream_sendsTheStoredLinesAndDeletesTheFile) {
    // The header and the empty line are not sent, and "BIL:" is put in front only where it is
    // missing: linha dois has it already and goes out unchanged.
    pasta.escreve(QStringLiteral("INTEGRA/LIGACOES.TXT"),
                  QByteArray(CabecalhoBIL) + "\r\nlinha um\r\n\r\nBIL:linha dois\r\nlinha tres\r\n");
    comando("  habilita bilhetagem ");
    const QString esperado = QStringLiteral("OK (sintaxe correta): HABILITA BILHETAGEM\r\n"
                                            "BIL:linha um\r\nBIL:linha dois\r\nBIL:linha tres\r\n");
    EXPECT_EQ(recebido(esperado), esperado);
    EXPECT_FALSE(QFile::exists(pasta.caminho(QStringLiteral("INTEGRA/LIGACOES.TXT"))));
    EXPECT_TRUE(c.reg.monitor.EnvioBilhetesSocket);
    EXPECT_TRUE(c.cfg.Integracao);
    EXPECT_FALSE(c.cfg.IRAnterior);
    // Read from the settings file: the command stores the switch there as well as in c.cfg.
    EXPECT_TRUE(Tarvel().leBooleano(QStringLiteral("Comunicacao"), QStringLiteral("Integracao"), false));
    // The live stream now reaches the client.
    chegou.clear();
    ASSERT_TRUE(c.reg.monitor.EnviaClienteNotificacao);
    // True means that the line went straight to the client. While stored lines are still waiting
    // the same call returns false, as the next case shows.
    EXPECT_TRUE(c.reg.monitor.EnviaClienteNotificacao(QStringLiteral("BIL:ao vivo")));
    EXPECT_EQ(recebido(QStringLiteral("BIL:ao vivo\r\n")), QStringLiteral("BIL:ao vivo\r\n"));

    chegou.clear();
    comando("DESABILITA BILHETAGEM");
    EXPECT_EQ(recebido(QStringLiteral("OK (sintaxe correta): DESABILITA BILHETAGEM\r\n")),
              QStringLiteral("OK (sintaxe correta): DESABILITA BILHETAGEM\r\n"));
    EXPECT_FALSE(c.reg.monitor.EnvioBilhetesSocket);
}

TEST_F(ServidorNotificacao,
       storedLinesGoAPauseApartWithNewTicketsBehindThemAndASenderGoneKeepsOnlyTheUnsent) {
    const QString arquivo = pasta.caminho(QStringLiteral("INTEGRA/LIGACOES.TXT"));
    pasta.escreve(QStringLiteral("INTEGRA/LIGACOES.TXT"),
                  QByteArray(CabecalhoBIL) + "\r\nlinha um\r\nlinha dois\r\nlinha tres\r\n");
    // An hour is far longer than the test takes, so a line leaves when passo moves the test clock
    // and not because the machine is slow.
    c.ramais.PausaRespostaMs = 3600 * 1000;
    // One millisecond short of the pause nothing may leave; the last millisecond makes the next
    // line due. The caller checks the count that remains.
    const auto passo = [this] {
        const qint64 pendentes = EnviosTextoPendentes(c);
        pasta.relogio.avanca(c.ramais.PausaRespostaMs - 1);
        AvancaComandoTexto(c);
        EXPECT_EQ(EnviosTextoPendentes(c), pendentes) << "a line before its pause is over";
        pasta.relogio.avanca(1);
        AvancaComandoTexto(c);
    };
    comando("HABILITA BILHETAGEM");
    EXPECT_EQ(recebido(QStringLiteral("OK (sintaxe correta): HABILITA BILHETAGEM\r\n")),
              QStringLiteral("OK (sintaxe correta): HABILITA BILHETAGEM\r\n"));
    ASSERT_TRUE(ComandoTextoEmCurso(c));
    EXPECT_EQ(EnviosTextoPendentes(c), 3);
    EXPECT_FALSE(c.est.TarefaEmCurso); // exchange tasks need not wait for these lines
    passo();
    EXPECT_EQ(EnviosTextoPendentes(c), 2);
    // A ticket of now waits behind the stored ones, in the file the export writes.
    ASSERT_TRUE(c.reg.monitor.EnviaClienteNotificacao);
    EXPECT_FALSE(c.reg.monitor.EnviaClienteNotificacao(QStringLiteral("BIL:nova")));
    ASSERT_TRUE(AnexaLinhaTexto(arquivo, QStringLiteral("BIL:nova"), QString::fromLatin1(CabecalhoBIL)));
    // Two stored lines and the new one. The next step sends linha dois, which is older than
    // BIL:nova.
    EXPECT_EQ(EnviosTextoPendentes(c), 3);
    passo();
    chegou.clear();
    const QString duas = QStringLiteral("BIL:linha um\r\nBIL:linha dois\r\n");
    EXPECT_EQ(recebido(duas), duas);
    // The client goes: what it got is not kept, what it did not get stays for the next one.
    cliente.abort();
    // The server has to notice the closed connection first; the step after that finds no receiver
    // and ends the sending.
    ASSERT_TRUE(Espera(
        3000, [this] { return !c.ramais.Texto.Origem; }, nullptr));
    passo();
    EXPECT_FALSE(ComandoTextoEmCurso(c));
    // The header is in front again and the unsent lines keep their stored form: linha tres without
    // "BIL:", the new ticket with it.
    EXPECT_EQ(QString::fromLatin1(pasta.le(QStringLiteral("INTEGRA/LIGACOES.TXT"))),
              QString::fromLatin1(CabecalhoBIL) + QStringLiteral("\r\nlinha tres\r\nBIL:nova\r\n"));
}

TEST_F(ServidorNotificacao, aServiceRequest_runsTheControlAndGetsTheOkReply) {
    ramal(QStringLiteral("201"), {{"rml_tarefa", 0}});
    envia("PSI:B;201\r\n");
    EXPECT_TRUE(c.est.PedidoControleRamais);
    EXPECT_FALSE(c.est.PedidoIntegracao);
    // The line end is still part of the stored extension at this point.
    EXPECT_EQ(c.ramais.RamalPSI, QStringLiteral("201\r\n"));
    ControleAutomaticoRamais(c);
    EXPECT_EQ(recebido(QStringLiteral("OK 201\r\n")), QStringLiteral("OK 201\r\n"));
    EXPECT_FALSE(c.ramais.PedidoPSI);
}

TEST_F(ServidorNotificacao, psiMessagesOnlyWhileThePostIsOpen) {
    ramal(QStringLiteral("201"), {{"rml_cabine", 1}, {"rml_tipocab", 1}, {"rml_extra", 0.5}});
    c.cfg.PostoServico = true;
    CallRecord r;
    r.ramal = QStringLiteral("201");
    r.dura = QStringLiteral("00:02:01");
    r.data = QDate(2026, 12, 18);
    CobraCabine(c, r); // post closed: charged, no message
    // 1.5 is three times the rml_extra of 0.5, for a call of two minutes and one second.
    EXPECT_EQ(conta("SELECT COUNT(*) FROM lgcabpsi WHERE extras = 1.5"), 1);
    c.est.PostoServicoMarcado = true;
    CobraCabine(c, r);
    // The first line-state event of a channel reports too; free forgets the channel.
    EventoLinhaPSI(c, 5, 1, true);
    EventoLinhaPSI(c, 5, 9, false);
    EventoLinhaPSI(c, 47, 1, true);
    EventoRamalPSI(c, 2, false);
    // 01 comes from the charge, 02 from an event with true, 03 from one with false. Positions
    // count from 0, so 1 is 202. The second event of channel 5 passes 9 but reports 202,
    // remembered from the first, and channel 47 reports nothing.
    const QString esperado = QStringLiteral("PSI:01;201PSI:02;202PSI:03;202PSI:03;203");
    EXPECT_EQ(recebido(esperado), esperado);
    EXPECT_EQ(c.enlace.EstadoLinhasPSI[5], 0xBB);
}

TEST_F(ServidorNotificacao, framesThatOnlyLookLikeBridgeFrames_neitherRunNorSwallowText) {
    // An unknown type, then the start of a request whose rest never comes.
    QByteArray lixo("\x55\xFF\xFF\xFF\x00\x01\x02", 7);
    // U is 0x55, the byte both frames of this test start with, so each of the 2000 looks like
    // another start.
    lixo += QByteArray(2000, 'U');
    cliente.write(lixo);
    cliente.flush();
    // Nothing signals that bytes were looked at and left alone, so a fixed wait has to do.
    Espera(200, nullptr, nullptr);
    // The length is given because the bytes hold a zero, where a plain C string would end.
    cliente.write(QByteArray("\x55\x00\x04\x61\x01", 5));
    cliente.flush();
    Espera(200, nullptr, nullptr);
    EXPECT_FALSE(c.est.PedidoIntegracao);
    EXPECT_FALSE(c.est.PedidoControleRamais);
    EXPECT_FALSE(c.est.PedidoTunel);
    // Another client's text is its own message, not the rest of that request.
    QTcpSocket outro;
    outro.connectToHost(QHostAddress::LocalHost, PortaServidorTunel(c));
    ASSERT_TRUE(outro.waitForConnected(3000));
    Espera(100, nullptr, nullptr);
    // The unfinished request must stay with its own connection: joined to it, these three bytes
    // would not come up as a text of their own.
    outro.write("9 9");
    EXPECT_TRUE(Espera(
        3000, [this] { return c.est.PedidoIntegracao; }, nullptr));
    EXPECT_EQ(c.ramais.TextoRecebido, QByteArray("9 9"));
}

} // namespace
