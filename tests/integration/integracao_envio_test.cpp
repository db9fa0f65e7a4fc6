// Ticket lines to the subscriber, the spool file while nobody listens, and the real worker
// thread serving a batch through its blocking calls.
#include "integracao_fixture.h"

using namespace kolvane;
using namespace kolvane::teste;

namespace {
QByteArray q(const QByteArray& t) {
    return "\x02" + t + "\x03";
}
} // namespace

class Envio : public IntegracaoTeste {
protected:
    QStringList spool() const {
        return QString::fromUtf8(pasta.le("INTEGRA/INTEGRA.TMP")).split('\n', Qt::SkipEmptyParts);
    }
    // Queues one line and works off a run for it. With a ticket subscriber a ticket goes to the
    // client, without one to the end of the spool.
    void bilhete(const QString& linha) {
        c.integracao.FilaEnvio << linha;
        IniciaTrabalhoIntegracao(c);
        rodaTrabalho();
    }
};

TEST_F(Envio, linesWaitInTheSpoolUntilASubscriptionTakesThemInOrder) {
    bilhete("BILHETE;O;201;1");
    bilhete("ALARME;7");
    bilhete("BILHETE;O;202;2");
    EXPECT_EQ(spool(), QStringList({"BILHETE;O;201;1", "ALARME;7", "BILHETE;O;202;2"}));

    Cliente& cli = conecta();
    c.integracao.FilaEnvio << "BILHETE;O;203;3"; // arrives with the subscription
    // OPERACAO=4 subscribes the connection to ticket lines. The key is the client's own address
    // and port, which tells the server where to send.
    EXPECT_TRUE(processa({"PABX=1;OPERACAO=4"}, cli.chave()));
    c.integracao.FilaEnvio << "BILHETE;O;204;4";
    rodaTrabalho();
    // One frame for the accepted command and four for the tickets. The spooled tickets come before
    // the queued ones, which keeps the order in which they arose; the alarm between them is passed
    // over.
    ASSERT_TRUE(cli.aguardaQuadros(5));
    EXPECT_EQ(cli.rx, q("Ok:TARVEL, comando aceito") + q("BILHETE;O;201;1") + q("BILHETE;O;202;2") +
                          q("BILHETE;O;203;3") + q("BILHETE;O;204;4"));
    EXPECT_EQ(spool(), QStringList{"ALARME;7"}); // nobody asked for alarms

    cli.rx.clear();
    bilhete("BILHETE;O;205;5");
    ASSERT_TRUE(cli.aguardaQuadros(1));
    EXPECT_EQ(cli.rx, q("BILHETE;O;205;5"));
}

TEST_F(Envio, theSpoolKeepsItsNewestLinesWithinItsBoundSaysSoOnceAndAllReachTheSubscriber) {
    const auto log = [&] {
        return QString::fromUtf8(pasta.le("DADOS/LOG-" + pasta.relogio.agora().toString("MMyyyy") + ".DAT"));
    };
    c.cfg.LimiteSpool = 10;
    // A spool left by a run without the bound: 25 lines.
    QByteArray antigo;
    for (int i = 1; i <= 25; ++i)
        antigo += "BILHETE;O;201;" + QByteArray::number(i) + "\n";
    pasta.escreve("INTEGRA/INTEGRA.TMP", antigo);
    bilhete("BILHETE;O;201;26");
    QStringList esperado;
    // 25 old lines and the new one make 26, past the limit of 10. The cut goes down to nine and
    // not ten, which leaves room for the next line without another cut: 18 to 26 stay and 26 - 9 =
    // 17 are dropped.
    for (int i = 18; i <= 26; ++i) // nine tenths of the bound, the newest
        esperado << QStringLiteral("BILHETE;O;201;%1").arg(i);
    EXPECT_EQ(spool(), esperado);
    EXPECT_EQ(log().count("INTEGRA.TMP passou de 10 linhas"), 1) << log().toStdString();
    EXPECT_TRUE(log().contains("as 17 mais antigas foram descartadas")) << log().toStdString();
    // Ten lines reach the limit without passing it, so nothing is cut or logged. One more makes
    // eleven, and the cut then leaves 20 to 28.
    bilhete("BILHETE;O;201;27");
    esperado << "BILHETE;O;201;27";
    EXPECT_EQ(spool(), esperado);
    EXPECT_EQ(log().count("INTEGRA.TMP passou"), 1);
    // The next line past the bound trims again, and says so again.
    bilhete("BILHETE;O;201;28");
    EXPECT_EQ(spool().size(), 9);
    EXPECT_EQ(spool().last(), "BILHETE;O;201;28");
    EXPECT_EQ(log().count("INTEGRA.TMP passou"), 2);

    Cliente& cli = conecta();
    EXPECT_TRUE(processa({"PABX=1;OPERACAO=4"}, cli.chave()));
    rodaTrabalho();
    ASSERT_TRUE(cli.aguardaQuadros(10));
    QByteArray quadros = q("Ok:TARVEL, comando aceito");
    for (int i = 20; i <= 28; ++i)
        quadros += q("BILHETE;O;201;" + QByteArray::number(i));
    EXPECT_EQ(cli.rx, quadros);
    EXPECT_FALSE(QFile::exists(pasta.caminho("INTEGRA/INTEGRA.TMP")));
}

TEST_F(Envio, aSubscriberThatLeavesIsForgottenAndItsLinesAreSpooled) {
    Cliente& cli = conecta();
    processa({"PABX=1;OPERACAO=6"}, cli.chave());
    rodaTrabalho();
    ASSERT_TRUE(cli.aguardaQuadros(1));
    cli.s.disconnectFromHost();
    // The server learns of the departure by itself, without a run; the wait watches the ticket
    // subscriber, and the alarm one must be empty by then too.
    ASSERT_TRUE(Espera(
        3000, [&] { return c.integracao.ClienteBilhete.isEmpty(); }, nullptr));
    EXPECT_TRUE(c.integracao.ClienteAlarme.isEmpty());
    EXPECT_TRUE(logInt().contains(" desconectou"));
    bilhete("BILHETE;O;201;1");
    EXPECT_EQ(spool(), QStringList{"BILHETE;O;201;1"});
}

TEST_F(Envio, aSubscriberThatNeverReadsHoldsABoundedBufferAndTheRestIsSpooled) {
    Cliente& cli = conecta();
    cli.s.setReadBufferSize(1); // takes nothing from the system
    processa({"PABX=1;OPERACAO=4"}, cli.chave());
    rodaTrabalho();
    const QString linha = "BILHETE;O;201;" + QString(1000, u'9');
    for (int lote = 0; lote < 20; ++lote) {
        // 20 batches of 500 lines with 1014 characters each are about 10 MB. Once the system's
        // buffers are full the bytes pile up on the server's side, where MaxPendenteCliente has to
        // stop them.
        for (int i = 0; i < 500; ++i)
            c.integracao.FilaEnvio << linha;
        IniciaTrabalhoIntegracao(c);
        rodaTrabalho();
        Espera(
            20, [] { return false; }, nullptr);
    }
    EXPECT_LE(c.integracao.servidor->pendente(cli.chave()), MaxPendenteCliente);
    EXPECT_GT(spool().size(), 0);
    EXPECT_EQ(c.integracao.ClienteBilhete, cli.chave()); // still subscribed: it may read later
}

TEST_F(Envio, linesNotYetForwardedAreSpooledWhenTheObjectIsDestroyed) {
    // The entry that starts with ENVIATMP is no line for a subscriber, so the spool gets the two
    // tickets around it. TearDown destroys the object a second time, so DestroiPABXIntegracao has
    // to accept one that is already gone.
    c.integracao.FilaEnvio << "BILHETE;O;201;1"
                           << "ENVIATMP;k;BILHETE"
                           << "BILHETE;O;202;2";
    DestroiPABXIntegracao(c);
    EXPECT_EQ(spool(), QStringList({"BILHETE;O;201;1", "BILHETE;O;202;2"}));
}

TEST_F(Envio, theWorkerThreadServesABatchThroughItsMainThreadSteps) {
    // From here the real thread works the runs and not rodaTrabalho, so the test waits for results
    // instead of stepping. The clock is set beforehand because the fixture's transfer changes
    // nothing but its result.
    c.integracao.TrabalhoManual = false;
    c.imagem.DataHoraPABX = QDateTime(QDate(2026, 12, 18), QTime(7, 6, 5));
    Cliente& cli = conecta();
    cli.envia(lote({"PABX=1;OPERACAO=3", "PABX=1;OPERACAO=4"}));
    ASSERT_TRUE(cli.aguardaQuadros(2));
    // The subscription is the second line of the batch but is answered first; the clock has to
    // wait for the run.
    EXPECT_EQ(cli.rx, q("Ok:TARVEL, comando aceito") + q("PABX=VORN;Operacao=3;RESULT=18/12/2026 07:06:05"));
    ASSERT_TRUE(Espera(
        3000, [&] { return !c.integracao.TrabalhoRodando; }, nullptr));
    // Ticket lines start runs of their own.
    cli.rx.clear();
    for (int i = 0; i < 5; ++i) {
        c.integracao.FilaEnvio << QStringLiteral("BILHETE;O;20%1").arg(i);
        IniciaTrabalhoIntegracao(c);
        Espera(
            10, [] { return false; }, nullptr);
    }
    ASSERT_TRUE(cli.aguardaQuadros(5));
    EXPECT_EQ(cli.rx.count("BILHETE"), 5);
    // Destroyed while running: it stops without waiting for the run's end.
    c.est.EnlaceAtivo = true;
    // With result 0 the transfer does not end, which keeps the run busy while the object is
    // destroyed.
    resultado = 0;
    cli.envia(lote({"PABX=1;OPERACAO=7"}));
    ASSERT_TRUE(Espera(
        3000, [&] { return c.integracao.TrabalhoRodando; }, nullptr));
    DestroiPABXIntegracao(c);
    EXPECT_FALSE(c.integracao.Existe);
}
