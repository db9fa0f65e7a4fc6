// The real collector against the simulated exchange: a cabin call charged into lgcabpsi, and a
// local program on the notification server driving text commands and the "BIL:" stream.
#include "e2e/e2e_apoio.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

using namespace kolvane::e2e;

namespace {

class RamaisE2E : public ColetaE2E {
protected:
    // A loopback port free right now, for the collector's notification server.
    static int portaLivre() {
        QTcpServer s;
        return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
    }
    // Sends one command and reads until `esperado` is all there.
    QString comando(QTcpSocket& s, const QByteArray& texto, const QString& esperado) {
        QByteArray chegou;
        s.write(texto);
        s.flush();
        aguarda([&] {
            chegou += s.readAll();
            return chegou.size() >= esperado.size();
        }, 15000);
        return QString::fromLatin1(chegou); // the suite's programs read Latin-1
    }
};

TEST_F(RamaisE2E, cabinCallIsChargedAndANotificationClientDrivesTheTicketStream) {
    const int porta = portaLivre();
    ASSERT_NE(porta, 0);
    define(QStringLiteral("Comunicacao"), QStringLiteral("PortaServidor"), QString::number(porta));
    define(QStringLiteral("Recursos"), QStringLiteral("PostoServico"), QStringLiteral("1"));
    executaDados("UPDATE ramal SET rml_cabine = 1, rml_tipocab = 1, rml_extra = 0.5 WHERE rml_ramal = '201'");
    QDir().mkpath(caminho(QStringLiteral("INTEGRA")));
    escreveArquivo(QStringLiteral("INTEGRA/LIGACOES.TXT"),
                   "Hora     T OP TR RRRRR\r\nguardada 1\r\nguardada 2\r\nguardada 3\r\n");
    iniciaSimulador(QStringLiteral("kind=originated ext=201 trunk=3 number=32221234 "
                                   "start=2026-12-18T10:15:00 duration=121\n"));
    iniciaColetor();
    ASSERT_TRUE(aguardaLigacoes(1)) << logOperacao().toStdString();

    const QList<Linha> cabine = consulta(QStringLiteral("DADOS/dados.db"), QStringLiteral("SELECT * FROM lgcabpsi"));
    ASSERT_EQ(cabine.size(), 1);
    EXPECT_EQ(cabine[0].value("RAMAL").toString().trimmed(), QStringLiteral("201"));
    EXPECT_EQ(cabine[0].value("DURA").toString(), QStringLiteral("00:02:01"));
    EXPECT_DOUBLE_EQ(cabine[0].value("EXTRAS").toDouble(), 1.5);
    const QList<Linha> r = consulta(QStringLiteral("DADOS/dados.db"),
                                    QStringLiteral("SELECT rml_textras FROM ramal WHERE rml_ramal = '201'"));
    ASSERT_EQ(r.size(), 1);
    EXPECT_DOUBLE_EQ(r[0].value("RML_TEXTRAS").toDouble(), 1.5);

    QTcpSocket s;
    ASSERT_TRUE(aguarda([&] {
        if (s.state() != QAbstractSocket::ConnectedState) {
            s.abort();
            s.connectToHost(QHostAddress::LocalHost, quint16(porta));
            s.waitForConnected(500);
        }
        return s.state() == QAbstractSocket::ConnectedState;
    })) << "no notification server on " << porta;

    const QString erro = QStringLiteral("ERRO (05): 3 201 2 6:30 -> Hora despertador incorreta"
                                        "ERRO (09): nenhuma programação enviada ao PABX");
    EXPECT_EQ(comando(s, "3 201 2 6:30", erro), erro);

    // The three kept lines and the call the collector exported meanwhile.
    const QString ok = QStringLiteral("OK (sintaxe correta): HABILITA BILHETAGEM");
    const QString tudo = comando(s, "HABILITA BILHETAGEM", ok + QStringLiteral("BIL:guardada 1BIL:guardada 2BIL:guardada 3BIL:"));
    EXPECT_TRUE(tudo.startsWith(ok + QStringLiteral("BIL:guardada 1BIL:guardada 2BIL:guardada 3BIL:"))) << tudo.toStdString();
    aguarda([&] { return !QFile::exists(caminho(QStringLiteral("INTEGRA/LIGACOES.TXT"))); }, 5000);
    EXPECT_FALSE(QFile::exists(caminho(QStringLiteral("INTEGRA/LIGACOES.TXT"))));
    EXPECT_EQ(leIni(QStringLiteral("Comunicacao"), QStringLiteral("IRAnterior")), QStringLiteral("0"));
    s.abort();
    encerraColetor();
    encerraSimulador();
}

} // namespace
