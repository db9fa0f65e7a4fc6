// A collector started before its exchange: the port is missing at start, the exchange comes up a
// moment later, and the reconnection 60 s on must bring up everything the start-up skipped. The
// collector's clock runs ten times faster, so those 60 s take six.
#include "e2e/e2e_apoio.h"

#include <QDir>
#include <QTcpSocket>

using namespace kolvane::e2e;

namespace {

const QString Dados = QStringLiteral("DADOS/dados.db");

class Recuperacao : public ColetaE2E {
protected:
    quint16 portaServidor = 0;

    void SetUp() override {
        ColetaE2E::SetUp();
        if (!pronto)
            return;
        if (relogioAcelerado(10).isEmpty())
            GTEST_SKIP() << "the fake-time library (package faketime) is not installed";
        // The bridge server's port: one this test picked free, never the default.
        portaServidor = portaLivre();
        ASSERT_NE(portaServidor, 0);
        define("Comunicacao", "PortaServidor", QString::number(portaServidor));
        define("Comunicacao", "Hotel", "1");
        const quint16 portaIntegracao = portaLivre();
        ASSERT_NE(portaIntegracao, 0);
        define("Bilhetador", "Porta", QString::number(portaIntegracao));
        erroColetor = QStringLiteral("coletor.err");
    }

    // Starts the collector with no port, and the exchange once the collector has said so.
    void iniciaSemPorta(const QString& roteiro, const QStringList& extra) {
        QProcessEnvironment ambiente = relogioAcelerado(10);
        iniciaColetor(ambiente);
        ASSERT_TRUE(
            aguarda([&] { return logOperacao().contains("Não foi possível conectar com a "); }, 10000))
            << logOperacao().toStdString();
        iniciaSimulador(roteiro, extra);
    }

    // The start-up's last step opened the integration server.
    bool servidorIntegracaoAberto() const {
        for (const QString& n : QDir(pasta.path()).entryList({"Integra_*.txt"}))
            if (leArquivo(n).contains("Servidor de integração na porta"))
                return true;
        return false;
    }

    bool servidorAtende() const {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, portaServidor);
        return s.waitForConnected(2000);
    }

    QStringList ligacoes() const {
        QStringList l;
        for (const Linha& r :
             consulta(Dados, "SELECT NDISC, OPERA, CLASSE, VALOR, DESTINO FROM LIGTMP ORDER BY SEQUEN"))
            l << QStringList{r.value("NDISC").toString().trimmed(), r.value("OPERA").toString(),
                             r.value("CLASSE").toString(),
                             QString::number(r.value("VALOR").toDouble(), 'f', 2),
                             r.value("DESTINO").toString()}
                     .join('|');
        return l;
    }
};

} // namespace

TEST_F(Recuperacao, anActiveLinkConnectsAtTheNextAttemptAndCompletesTheStartUp) {
    iniciaSemPorta("trunk=1 ext=201 number=32221234 start=2026-12-16T10:00:00 duration=125\n"
                   "trunk=1 ext=201 number=33331234 start=2026-12-16T10:05:00 duration=60\n",
                   {});
    ASSERT_FALSE(servidorAtende());
    ASSERT_TRUE(aguardaLigacoes(2, 40000)) << logOperacao().toStdString() << diario().toStdString();
    // Priced with the tariff data the start-up could not load, as with the exchange up first.
    EXPECT_EQ(ligacoes(),
              QStringList({"32221234|21|LOC|0.30|FLORIANOPOLIS", "33331234|21|DDDC|0.15|SAO JOSE"}))
        << ligacoes().join('\n').toStdString();
    EXPECT_TRUE(servidorAtende());
    encerraColetor();
    encerraSimulador();
    EXPECT_TRUE(servidorIntegracaoAberto()) << logOperacao().toStdString();
}

TEST_F(Recuperacao, aPassiveLineIsReopenedAfterSixtySecondsAndCompletesTheStartUp) {
    define("Comunicacao", "Modelo", "Arvo 1");
    // The line is printed once the collector listens again (a pseudo-terminal keeps nothing
    // for a side that is not open).
    iniciaSemPorta("kind=originated ext=201 trunk=1 number=32221234 start=2026-12-16T10:00:00 duration=125\n",
                   {"--family", "arvo", "--line-interval", "9000"});
    ASSERT_TRUE(aguarda([&] { return contadores().value("lines_printed") == 1; }, 30000))
        << logOperacao().toStdString() << diario().toStdString();
    ASSERT_TRUE(aguardaLigacoes(1, 10000)) << logOperacao().toStdString() << diario().toStdString();
    EXPECT_EQ(ligacoes(), QStringList({"32221234|21|LOC|0.30|FLORIANOPOLIS"}))
        << ligacoes().join('\n').toStdString();
    EXPECT_TRUE(servidorAtende());
    encerraColetor();
    encerraSimulador();
    EXPECT_TRUE(servidorIntegracaoAberto()) << logOperacao().toStdString();
}
