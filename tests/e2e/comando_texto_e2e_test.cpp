// Text commands on the real collector's notification server with the simulated exchange: the
// replies reach the client that sent the text, one per line, and a message of a thousand commands
// neither stops the collection nor hides from `kolvane-admin status`.
#include "e2e/e2e_apoio.h"

#include <QProcess>
#include <QTcpSocket>

using namespace kolvane::e2e;

namespace {

class ComandoTextoE2E : public ColetaE2E {
protected:
    int porta = 0;

    void SetUp() override {
        ColetaE2E::SetUp();
        if (!pronto)
            return;
        porta = portaLivre();
        ASSERT_NE(porta, 0);
        define(QStringLiteral("Comunicacao"), QStringLiteral("PortaServidor"), QString::number(porta));
    }
    bool conecta(QTcpSocket& s) const {
        return aguarda([&] {
            if (s.state() != QAbstractSocket::ConnectedState) {
                s.abort();
                s.connectToHost(QHostAddress::LocalHost, quint16(porta));
                s.waitForConnected(500);
            }
            return s.state() == QAbstractSocket::ConnectedState;
        });
    }
    // Lines received on `s` (without their CR LF) once `pronto` holds for them, or `ms` passed.
    static QStringList linhas(QTcpSocket& s, QByteArray& chegou,
                              const std::function<bool(const QStringList&)>& pronto, int ms = 15000) {
        QStringList l;
        aguarda(
            [&] {
                chegou += s.readAll();
                l = QString::fromLatin1(chegou).split(QStringLiteral("\r\n"));
                l.removeLast(); // the part after the last line end
                return pronto(l);
            },
            ms);
        return l;
    }
    QString status() const {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(binario(QStringLiteral("kolvane-admin")),
                QStringList{QStringLiteral("status"), QStringLiteral("--home"), pasta.path()});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAll());
    }
};

TEST_F(ComandoTextoE2E, repliesGoToTheSenderOnePerLineNotToTheFirstClient) {
    iniciaSimulador(QString());
    iniciaColetor();
    QTcpSocket a, b;
    ASSERT_TRUE(conecta(a)) << "no notification server on " << porta;
    ASSERT_TRUE(conecta(b));
    b.write("9 201");
    b.flush();
    QByteArray deB;
    const QStringList l = linhas(b, deB, [](const QStringList& x) { return x.size() >= 3; });
    EXPECT_EQ(l, (QStringList{QStringLiteral("ERRO (02): 9 201 -> Código de comando incorreto"),
                              QStringLiteral("OK (sintaxe correta): 9 201"),
                              QStringLiteral("ERRO (09): nenhuma programação enviada ao PABX")}));
    // A, connected first and silent, hears nothing, even once B's run is over.
    a.write("DESABILITA BILHETAGEM");
    a.flush();
    QByteArray deA;
    EXPECT_EQ(linhas(a, deA, [](const QStringList& x) { return !x.isEmpty(); }),
              QStringList{QStringLiteral("OK (sintaxe correta): DESABILITA BILHETAGEM")});
    a.abort();
    b.abort();
    encerraColetor();
    encerraSimulador();
}

TEST_F(ComandoTextoE2E, aThousandCommandsAreBoundedAndCollectionGoesOnWhileTheRepliesPause) {
    // Five times faster: the 62 replies' pauses take about six seconds instead of thirty-one.
    const QProcessEnvironment rapido = relogioAcelerado(5);
    if (rapido.isEmpty())
        GTEST_SKIP() << "the fake-time library (package faketime) is not installed";
    iniciaSimulador(QString());
    iniciaColetor(rapido);
    QTcpSocket s;
    ASSERT_TRUE(conecta(s)) << "no notification server on " << porta;
    ASSERT_TRUE(aguarda([&] { return contadores().value("ticket_requests") > 0; }));
    QByteArray mensagem;
    for (int i = 0; i < 1000; ++i)
        mensagem += "9;";
    s.write(mensagem);
    s.flush();
    QByteArray chegou;
    linhas(s, chegou, [](const QStringList& x) { return !x.isEmpty(); });
    const int antes = contadores().value("ticket_requests");
    // While the replies still come, the exchange keeps being asked for tickets and the status
    // tells of the work.
    const QString situacao = status();
    EXPECT_TRUE(situacao.contains(QStringLiteral("Comandos de texto: em curso"))) << situacao.toStdString();
    bool perguntou = false;
    const QStringList l = linhas(s, chegou, [&](const QStringList& x) {
        if (!perguntou && x.size() < 62)
            perguntou = contadores().value("ticket_requests") >= antes + 3;
        return x.size() >= 62;
    });
    EXPECT_TRUE(perguntou) << "ticket requests stopped while the replies paused";
    ASSERT_EQ(l.size(), 62);
    EXPECT_EQ(l[0], QStringLiteral("ERRO (02): 9 -> Código de comando incorreto"));
    EXPECT_EQ(l[60],
              QStringLiteral("ERRO (11): 980 comando(s) além do limite de 20 por mensagem ignorado(s)"));
    EXPECT_EQ(l[61], QStringLiteral("ERRO (09): nenhuma programação enviada ao PABX"));
    EXPECT_EQ(logOperacao().count(QStringLiteral("além do limite de 20 foram ignorados")), 1)
        << logOperacao().toStdString();
    EXPECT_TRUE(
        aguarda([&] { return status().contains(QStringLiteral("Comandos de texto: nenhum em curso")); }));
    s.abort();
    encerraColetor();
    encerraSimulador();
}

} // namespace
