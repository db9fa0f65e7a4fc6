// The integration server of the real collector against the simulated exchange: ticket lines
// spooled and delivered on subscription, echoes of refused lines, the address check, and the
// exchange operations (blocks, wake-up calls, account codes) read back from the simulator.
#include "e2e/e2e_apoio.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>

using namespace kolvane::e2e;

namespace {

// Each test gets its own settings and its own port from SetUp, and then chooses when the programs
// start. Settings a test changes itself must go in before that start.
class IntegracaoE2E : public ColetaE2E {
protected:
    // Stays 0 until SetUp has picked a port; the settings and the test's clients then share this
    // one value.
    quint16 porta = 0;

    void SetUp() override {
        ColetaE2E::SetUp();
        // A base set-up that did not finish leaves pronto false, and then no port is picked and no
        // setting is written.
        if (!pronto)
            return;
        porta = portaLivre();
        define("Bilhetador", "Porta", QString::number(porta));
        define("Comunicacao", "Hotel", "1"); // the demo folder has it off
    }
    // Starts both programs and waits until the server takes a connection.
    void inicia(const QString& roteiro, const QStringList& extra = {},
                const QProcessEnvironment& ambiente = {}) {
        // The simulator goes first, so the collector finds the other end of the line when it
        // starts.
        iniciaSimulador(roteiro, extra);
        iniciaColetor(ambiente);
        // A failure here returns from this helper only, not from the test that called it, whose
        // own next ASSERT has to stop it.
        ASSERT_TRUE(aguarda(
            [&] {
                // Each attempt uses a new socket that closes at the end of the attempt, so the
                // probe does not remain as a client of the server.
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, porta);
                return s.waitForConnected(200);
            },
            20000))
            << "the integration server did not open:\n"
            << logOperacao().toStdString();
    }
    // Joins the integration logs in name order. With no log yet the result is empty, so a wait on
    // some text just goes on.
    QString logInt() const {
        QString s;
        for (const QString& n : QDir(pasta.path()).entryList({"Integra_*.txt"}))
            s += QString::fromUtf8(leArquivo(n));
        return s;
    }
};

// Plays the front desk: writes STX...ETX batches and collects the frames that come back. It blocks
// on the socket directly, so it needs no signals or slots.
struct Cliente {
    QTcpSocket s;
    QByteArray rx;
    // The result of the connection is not checked here. A failed one shows later as an empty list
    // of replies or an unconnected socket.
    explicit Cliente(quint16 porta) {
        s.connectToHost(QHostAddress::LocalHost, porta);
        s.waitForConnected(3000);
    }
    // Sends one batch and waits for `quadros` frames; the frames received, without STX/ETX.
    // A busy reply (the previous batch's run is still ending) sends it again.
    QStringList pede(const QByteArray& lote, int quadros = 1, int ms = 15000) {
        QStringList r;
        // At most eight tries. If the server is still busy at the last one, the busy reply itself
        // is returned, and the caller's comparison shows it.
        for (int vez = 0; vez < 8; ++vez) {
            r = pedeUmaVez(lote, quadros, ms);
            // A busy reply comes alone, so no frame at all or several frames are a final answer.
            if (r.size() != 1)
                return r;
            if (r[0].startsWith(QString::fromUtf8("RESULT=ERRO: Já existe"))) {
                // The condition is never true, so this is a plain pause of 100 ms before the batch
                // is sent again.
                aguarda([] { return false; }, 100);
                continue;
            }
            return r;
        }
        return r;
    }
    // One exchange without the retry. An empty batch writes nothing and only collects, which is
    // how the tests read lines the server sends unasked.
    QStringList pedeUmaVez(const QByteArray& lote, int quadros, int ms) {
        if (!lote.isEmpty()) {
            s.write(lote);
            s.flush();
        }
        // Running out of time is no error: whatever came is returned. A caller that expects one
        // frame can therefore ask for two and learn, after the full wait, that no second one came.
        aguarda(
            [&] {
                s.waitForReadyRead(10);
                rx += s.readAll();
                return rx.count('\x03') >= quadros;
            },
            ms);
        QStringList r;
        // The stream "\x02A\x03\x02B\x03" splits into "\x02A", "\x02B" and an empty piece, which
        // has no STX and is dropped. The wire is Latin-1 while the literals in this source are
        // UTF-8, so both are compared as QString.
        for (const QByteArray& q : rx.split('\x03'))
            if (q.startsWith('\x02'))
                r << QString::fromLatin1(q.mid(1));
        // Nothing is carried over, so a later request cannot take an old frame for its answer.
        rx.clear();
        return r;
    }
};

// The order matters: the tests check ticket lines by position, with 201 first and the received
// call of 203 last. These come out as BILHETE;O;201 and BILHETE;R;203.
const QString TresBilhetes = QStringLiteral("kind=originated ext=201 trunk=1 number=32221234 duration=125\n"
                                            "kind=originated ext=202 trunk=2 number=32225678 duration=61\n"
                                            "kind=received ext=203 trunk=1 number=4833334444 duration=30\n");

} // namespace

TEST_F(IntegracaoE2E, ticketLinesWaitInTheSpoolAndReachTheSubscriberAfterItsOk) {
    inicia(TresBilhetes);
    ASSERT_TRUE(aguardaLigacoes(3)) << logOperacao().toStdString();
    // The calls being stored does not yet mean that their lines are in the spool, so the file gets
    // a wait of its own.
    ASSERT_TRUE(aguarda([&] { return linhasArquivo("INTEGRA/INTEGRA.TMP").size() == 3; }, 10000))
        << linhasArquivo("INTEGRA/INTEGRA.TMP").join('\n').toStdString() << logInt().toStdString();
    for (const QString& l : linhasArquivo("INTEGRA/INTEGRA.TMP"))
        EXPECT_TRUE(l.startsWith("BILHETE;")) << qPrintable(l);

    Cliente cli(porta);
    // Four frames: the acceptance first, then one for each of the three spooled lines.
    const QStringList r = cli.pede("\x02PABX=1;OPERACAO=4\x03", 4);
    ASSERT_EQ(r.size(), 4) << qPrintable(r.join('|'));
    EXPECT_EQ(r[0], "Ok:TARVEL, comando aceito");
    EXPECT_TRUE(r[1].contains(";201;")) << qPrintable(r[1]);
    EXPECT_TRUE(r[3].startsWith("BILHETE;R;203;")) << qPrintable(r[3]);
    // Delivery empties the spool; lines left there could reach a later subscriber a second time.
    EXPECT_TRUE(linhasArquivo("INTEGRA/INTEGRA.TMP").isEmpty());

    // A refused line is echoed at once; a line without PABX= is never answered.
    EXPECT_EQ(cli.pede("\x02PABX=1;XPTO=1\x03"),
              QStringList{"PABX=1;XPTO=1;RESULT=ERRO: parâmetro incorreto \"XPTO=1\""});
    // Proving silence costs the whole wait, so it is cut to 1.5 s. Operation 7 is answered in
    // other tests, so the absent PABX= is what keeps the server quiet.
    EXPECT_TRUE(cli.pede("\x02OPERACAO=7\x03", 1, 1500).isEmpty());
    encerraColetor();
}

TEST_F(IntegracaoE2E, aClientOutsideTheAllowedAddressesIsClosedAndLogged) {
    // The range leaves out the local host, from which the test connects. It must be written before
    // the collector starts.
    define("Bilhetador", "ClientesPermitidos", "192.168.77.0/24");
    iniciaSimulador(TresBilhetes);
    iniciaColetor();
    // A connection that succeeds proves nothing here, because the server takes it first and closes
    // it afterwards. The wait is therefore for the refusal in the log.
    ASSERT_TRUE(aguarda(
        [&] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, porta);
            s.waitForConnected(200);
            return logInt().contains("recusado");
        },
        20000))
        << logOperacao().toStdString();
    Cliente cli(porta);
    EXPECT_TRUE(aguarda(
        [&] {
            // The blocking wait is what lets the socket notice that the other side has closed.
            cli.s.waitForReadyRead(20);
            return cli.s.state() == QAbstractSocket::UnconnectedState;
        },
        5000));
    EXPECT_TRUE(logInt().contains(") recusado (fora de ClientesPermitidos)"));
    // Neither the probes above nor this last client got as far as being logged as connected.
    EXPECT_FALSE(logInt().contains(" conectou"));
    encerraColetor();
}

// Each operation is checked twice: by its reply, and by a list read back from the exchange
// afterwards.
TEST_F(IntegracaoE2E, exchangeOperationsChangeWhatTheSimulatorHolds) {
    inicia(QString());
    // An open port is not enough, since the server also takes clients while the link is down.
    // Tests that need the exchange wait for this log line too.
    ASSERT_TRUE(aguarda([&] { return logOperacao().contains("Bilhetagem="); }, 20000))
        << logOperacao().toStdString();
    Cliente cli(porta);
    // With no reply, value(0) gives an empty string, so the comparison fails instead of an index
    // going out of range.
    auto lista = [&](const QString& op) {
        return cli.pede(("\x02PABX=1;OPERACAO=" + op + "\x03").toLatin1()).value(0);
    };
    // Kept whole, so that the release further down can be shown to restore every position and not
    // just that of 202.
    const QString antes = lista("7");
    ASSERT_TRUE(antes.startsWith("PABX=VORN;Operacao=7;RESULT=201:1;202:1;")) << qPrintable(antes);

    // Block and release: only the flagged positions change.
    EXPECT_EQ(cli.pede("\x02PABX=1;OPERACAO=10;RAMAL=202\x03"),
              QStringList{"PABX=VORN;Operacao=10;Ramal=202;RESULT=OK: Comando realizado com sucesso"});
    QString depois = lista("7");
    QString esperado = antes;
    // The separators on both sides tie the change to one position: "201:1;202:1;" becomes
    // "201:1;202:0;".
    esperado.replace(";202:1;", ";202:0;");
    EXPECT_EQ(depois, esperado);
    EXPECT_EQ(cli.pede("\x02PABX=1;OPERACAO=11;RAMAL=202\x03").value(0).toStdString(),
              "PABX=VORN;Operacao=11;Ramal=202;RESULT=OK: Comando realizado com sucesso");
    EXPECT_EQ(lista("7"), antes);

    // A wake-up call is in the exchange's table with its kind.
    EXPECT_EQ(cli.pede("\x02PABX=1;OPERACAO=42;RAMAL=203;HORARIO=6:30\x03").value(0),
              "PABX=VORN;Operacao=42;Ramal=203;Horario=6:30;RESULT=OK: Comando realizado com sucesso");
    // The reply repeats the time as it was sent, 6:30, while the exchange's list has it padded to
    // 06:30. Operation 42 is listed with kind 7, where operation 41 gives kind 1.
    EXPECT_TRUE(lista("9").contains("203:7 06:30")) << qPrintable(lista("9"));

    // Account codes created through the protocol are in the exchange and in table codigo.
    const QString criado = cli.pede("\x02PABX=1;OPERACAO=22;USUARIO=Quarto 12\x03").value(0);
    // The program picks both the account and its password, so they are taken from the reply and
    // then looked for in the exchange and in the table.
    const auto m = QRegularExpression("Conta=(\\d+);Senha=(\\d{4});RESULT=OK").match(criado);
    ASSERT_TRUE(m.hasMatch()) << qPrintable(criado);
    EXPECT_TRUE(lista("8").contains(m.captured(1) + ":" + m.captured(2))) << qPrintable(lista("8"));
    const auto linhas = consulta("DADOS/dados.db", "SELECT cdg_codigo, cdg_senha, cdg_descri FROM codigo");
    ASSERT_EQ(linhas.size(), 1);
    // Compared as numbers, so leading zeros on either side make no difference.
    EXPECT_EQ(linhas[0].value("CDG_CODIGO").toInt(), m.captured(1).toInt());
    EXPECT_EQ(linhas[0].value("CDG_SENHA").toString(), m.captured(2));
    EXPECT_EQ(linhas[0].value("CDG_DESCRI").toString(), "Quarto 12");
    // The client has to be told the password, but the log must not keep it.
    EXPECT_FALSE(logInt().contains("Senha=" + m.captured(2)));

    // The clock reads back.
    EXPECT_TRUE(lista("3").contains(QRegularExpression("RESULT=\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$")));
    encerraColetor();
}

// Wake-up calls arrive by two roads, the framed protocol and plain text commands on a second port.
// A new one must add to the exchange's table and not replace what is there.
TEST_F(IntegracaoE2E, wakeUpCallsOfTheFrontDeskAndOfTextCommandsAllStayInTheExchange) {
    const quint16 notificacao = portaLivre();
    define("Comunicacao", "PortaServidor", QString::number(notificacao));
    inicia(QString());
    ASSERT_TRUE(aguarda([&] { return logOperacao().contains("Bilhetagem="); }, 20000))
        << logOperacao().toStdString();
    Cliente cli(porta);
    // Set first on purpose: the final list shows that 207 survives the three text commands that
    // follow.
    EXPECT_EQ(cli.pede("\x02PABX=1;OPERACAO=41;RAMAL=207;HORARIO=05:45\x03").value(0),
              "PABX=VORN;Operacao=41;Ramal=207;Horario=05:45;RESULT=OK: Comando realizado com sucesso");

    QTcpSocket local;
    ASSERT_TRUE(aguarda([&] {
        if (local.state() != QAbstractSocket::ConnectedState) {
            // Drops a half-made attempt first, since connectToHost does not start over on a socket
            // that is still connecting.
            local.abort();
            local.connectToHost(QHostAddress::LocalHost, notificacao);
            local.waitForConnected(500);
        }
        return local.state() == QAbstractSocket::ConnectedState;
    }));
    // Sent one at a time without STX or ETX, each waiting for its answer. The buffer is new for
    // each command, so an earlier OK cannot count for a later one.
    for (const char* comando : {"3 201 1 06:30", "3 205 1 10:00", "3 206 1 11:00"}) {
        QByteArray chegou;
        local.write(comando);
        local.flush();
        EXPECT_TRUE(aguarda(
            [&] {
                local.waitForReadyRead(10);
                chegou += local.readAll();
                return chegou.contains("OK: Programacao despertador enviada ao PABX");
            },
            15000))
            << comando << ": " << chegou.toStdString();
    }
    const QString lista = cli.pede("\x02PABX=1;OPERACAO=9\x03").value(0);
    // The whole list is compared, so an extra or missing entry fails as well. It runs by
    // extension: 207 was set first and comes last.
    EXPECT_EQ(lista, "PABX=VORN;Operacao=9;RESULT=201:1 06:30;205:1 10:00;206:1 11:00;207:1 05:45");
    encerraColetor();
}

TEST_F(IntegracaoE2E, accountCodesBeyondTheExchangesFortySlotsDoNotExist) {
    // The collector's model and the simulator's options are changed together, so that both sides
    // speak of the same exchange.
    define("Comunicacao", "Modelo", "Cimo 1");
    inicia(QString(), {"--family", "framed", "--model", "3"});
    ASSERT_TRUE(aguarda([&] { return logOperacao().contains("Bilhetagem="); }, 20000))
        << logOperacao().toStdString();
    Cliente cli(porta);
    const QString inexistente = ";RESULT=ERRO: código de conta inexistente";
    // Codes 50, 77 and 60 all lie beyond the slots 0 to 39. The three lines form one batch and are
    // answered in one frame, one result per line in the same order.
    EXPECT_EQ(cli.pede("\x02PABX=1;OPERACAO=20;CONTA=50\nPABX=1;OPERACAO=23;CONTA=77\nPABX=1;OPERACAO=21;"
                       "CONTA=60\x03")
                  .value(0),
              "PABX=VORN;Operacao=20;Conta=50" + inexistente + "\nPABX=VORN;Operacao=23;Conta=77" +
                  inexistente + "\nPABX=VORN;Operacao=21;Conta=60" + inexistente);
    // A refused code must not leave a row behind.
    EXPECT_EQ(contaLinhas("DADOS/dados.db", "codigo"), 0);
    // A creation gets one of the exchange's own slots.
    const QString criado = cli.pede("\x02PABX=1;OPERACAO=22\x03").value(0);
    const auto m = QRegularExpression("Conta=(\\d+);Senha=\\d{4};RESULT=OK").match(criado);
    ASSERT_TRUE(m.hasMatch()) << qPrintable(criado);
    EXPECT_LT(m.captured(1).toInt(), 40);
    encerraColetor();
}

TEST_F(IntegracaoE2E, tableCodigoFollowsTheExchangeAtStartAndAFailedRowIsAFailedCreation) {
    // A row whose code the exchange never got (the collector ended between the two).
    executaDados("INSERT INTO codigo (cdg_codigo, rml_ramal, cdg_senha, cdg_descri) VALUES ('33', '201', "
                 "'1234', 'x')");
    inicia(QString());
    ASSERT_TRUE(aguarda([&] { return logOperacao().contains("Bilhetagem="); }, 20000))
        << logOperacao().toStdString();
    // The exchange decides: it has code 33 free, so the row goes. There is no further wait here,
    // so this must be done before "Bilhetagem=" is logged.
    EXPECT_EQ(contaLinhas("DADOS/dados.db", "codigo"), 0);
    EXPECT_TRUE(logOperacao().contains("Código de conta 33 livre no PABX")) << logOperacao().toStdString();

    Cliente cli(porta);
    {
        // Another program holds the database: the row cannot be written.
        QSqlDatabase trava = QSqlDatabase::addDatabase("QSQLITE", "trava");
        trava.setDatabaseName(caminho("DADOS/dados.db"));
        ASSERT_TRUE(trava.open());
        QSqlQuery q(trava);
        // SQLite gives the file to this connection alone until the ROLLBACK, so the collector
        // cannot insert its row meanwhile.
        ASSERT_TRUE(q.exec("BEGIN EXCLUSIVE"));
        const QString r = cli.pede("\x02PABX=1;OPERACAO=22;USUARIO=Quarto 9\x03").value(0);
        EXPECT_TRUE(r.endsWith(";RESULT=FALHA ao executar comando")) << qPrintable(r);
        q.exec("ROLLBACK");
        // The query has to let go of the connection before it is closed, or Qt reports the
        // connection as still in use.
        q = QSqlQuery();
        trava.close();
    }
    // Outside the block on purpose: removeDatabase needs every QSqlDatabase and QSqlQuery of that
    // connection to be gone.
    QSqlDatabase::removeDatabase("trava");
    // An empty list shows that the exchange keeps no code from the failed creation either.
    EXPECT_EQ(cli.pede("\x02PABX=1;OPERACAO=8\x03").value(0), "PABX=VORN;Operacao=8;RESULT=");
    EXPECT_EQ(contaLinhas("DADOS/dados.db", "codigo"), 0);
    encerraColetor();
}

TEST_F(IntegracaoE2E, aRefusedBatchRunsNothingLater) {
    inicia(QString());
    ASSERT_TRUE(aguarda([&] { return logOperacao().contains("Bilhetagem="); }, 20000))
        << logOperacao().toStdString();
    Cliente cli(porta);
    // The first line is valid by itself, but the second spoils the batch. The reply repeats both
    // lines with the reason at the end, and neither is carried out.
    EXPECT_EQ(cli.pede("\x02PABX=1;OPERACAO=10;RAMAL=208\nPABX=1;XPTO=1\x03"),
              QStringList{
                  "PABX=1;OPERACAO=10;RAMAL=208\nPABX=1;XPTO=1;RESULT=ERRO: parâmetro incorreto \"XPTO=1\""});
    // The next batch gets its own reply alone, and 208 was never blocked.
    const QStringList r = cli.pede("\x02PABX=1;OPERACAO=7\x03", 2, 5000);
    // Two frames were asked for and one is right: the 5 s wait leaves room for a late result of
    // the refused batch to show itself.
    ASSERT_EQ(r.size(), 1) << qPrintable(r.join('|'));
    EXPECT_TRUE(r[0].startsWith("PABX=VORN;Operacao=7;RESULT=")) << qPrintable(r[0].left(80));
    EXPECT_TRUE(r[0].contains(";208:1;")) << qPrintable(r[0]);
    // A line break would mean that a line of the refused batch had been joined to this one.
    EXPECT_FALSE(r[0].contains('\n'));
    encerraColetor();
}

TEST_F(IntegracaoE2E, eachClientHasItsOwnBatchAndBatchesWaitTheirTurn) {
    inicia(QString());
    ASSERT_TRUE(aguarda([&] { return logOperacao().contains("Bilhetagem="); }, 20000))
        << logOperacao().toStdString();
    Cliente a(porta), b(porta);
    // A opens a batch; B sends two whole batches in one write; A ends its own.
    a.s.write("\x02PABX=1;OPERACAO=3\n");
    a.s.flush();
    // Two sockets have no order between them, so the pause lets A's open batch reach the server
    // before B writes.
    aguarda([] { return false; }, 200);
    // Both frames arrive together, so the server must split them at the ETX and answer each one.
    b.s.write("\x02PABX=1;OPERACAO=3\x03\x02PABX=1;OPERACAO=9\x03");
    b.s.flush();
    aguarda([] { return false; }, 200);
    // Completes the batch A began above, so its reply has four lines: operations 3, 10, 41 and 7.
    a.s.write(
        "PABX=1;OPERACAO=10;RAMAL=204\nPABX=1;OPERACAO=41;RAMAL=205;HORARIO=6:00\nPABX=1;OPERACAO=7\x03");
    a.s.flush();
    // B is read first; A's frame just waits in its own socket meanwhile.
    const QStringList rb = b.pedeUmaVez({}, 2, 30000);
    const QStringList ra = a.pedeUmaVez({}, 1, 30000);
    ASSERT_EQ(rb.size(), 2) << qPrintable(rb.join('|'));
    EXPECT_TRUE(rb[0].startsWith("PABX=VORN;Operacao=3;RESULT=")) << qPrintable(rb[0]);
    EXPECT_TRUE(rb[1].startsWith("PABX=VORN;Operacao=9;RESULT=")) << qPrintable(rb[1]);
    ASSERT_EQ(ra.size(), 1) << qPrintable(ra.join('|'));
    // In the order of the lines, whatever queue each one took.
    const QStringList linhas = ra[0].split('\n');
    ASSERT_EQ(linhas.size(), 4) << qPrintable(ra[0].left(300));
    EXPECT_TRUE(linhas[0].startsWith("PABX=VORN;Operacao=3;RESULT=")) << qPrintable(linhas[0]);
    EXPECT_EQ(linhas[1], "PABX=VORN;Operacao=10;Ramal=204;RESULT=OK: Comando realizado com sucesso");
    EXPECT_EQ(linhas[2],
              "PABX=VORN;Operacao=41;Ramal=205;Horario=6:00;RESULT=OK: Comando realizado com sucesso");
    EXPECT_TRUE(linhas[3].startsWith("PABX=VORN;Operacao=7;RESULT=201:1;")) << qPrintable(linhas[3].left(80));
    // The list in the fourth line already shows 204 as blocked, so it ran after the block in the
    // second.
    EXPECT_TRUE(linhas[3].contains(";204:0;")) << qPrintable(linhas[3]);
    // Overlapping batches are queued, not turned away as busy.
    EXPECT_FALSE(logInt().contains(QString::fromUtf8("Já existe comando")));
    encerraColetor();
}

TEST_F(IntegracaoE2E, aFrontDeskThatSubscribesWhileTheLinkIsDownGetsTheTicketLines) {
    // The exchange falls silent from its first ticket request on, until the collector has lost
    // the link and reconnects (its clock ten times faster, so that takes seconds); then it
    // delivers its calls. The front desk subscribes while the link is down.
    inicia(TresBilhetes, {"--silence-after", "8:7"}, relogioAcelerado(10));
    // The client may connect only after the loss is logged, or it would subscribe while the link
    // was still up.
    ASSERT_TRUE(aguarda([&] { return logOperacao().contains("perdida"); }, 30000))
        << logOperacao().toStdString();
    // With no call stored yet, the lines received below can only come from after the reconnection.
    ASSERT_EQ(contaLinhas("DADOS/dados.db", "LIGTMP"), 0) << diario().toStdString();
    Cliente cli(porta);
    // The subscription is accepted without the exchange, and the acceptance comes alone because
    // there is nothing to deliver yet.
    EXPECT_EQ(cli.pede("\x02PABX=1;OPERACAO=4\x03"), QStringList{"Ok:TARVEL, comando aceito"});
    // Sends nothing and waits for the lines the server pushes once the calls have come in.
    const QStringList r = cli.pedeUmaVez({}, 3, 60000);
    ASSERT_EQ(r.size(), 3) << qPrintable(r.join('|')) << logOperacao().toStdString()
                           << diario().toStdString();
    EXPECT_TRUE(r[0].startsWith("BILHETE;O;201;")) << qPrintable(r[0]);
    EXPECT_TRUE(r[2].startsWith("BILHETE;R;203;")) << qPrintable(r[2]);
    encerraColetor();
}
