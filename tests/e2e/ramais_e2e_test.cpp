// The real collector against the simulated exchange: a cabin call charged into lgcabpsi, and a
// local program on the notification server driving text commands and the "BIL:" stream.
#include "e2e/e2e_apoio.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>

using namespace kolvane::e2e;

namespace {

// Feeds simulated calls to the collector and, in two of the three tests, talks to its notification
// server over a socket, then reads the effects back from dados.db, the INI file and the diary.
// Settings and extension rows are written before the collector starts, and the simulator goes up
// before it. Results that may come later than a reply are polled with aguarda before they are
// checked.
class RamaisE2E : public ColetaE2E {
protected:
    // Connects to the collector's notification server once it listens.
    static bool conecta(QTcpSocket& s, int porta) {
        return aguarda([&] {
            if (s.state() != QAbstractSocket::ConnectedState) {
                // A failed attempt can leave the socket still connecting, and connectToHost needs
                // an unconnected one, so a retry starts clean.
                s.abort();
                s.connectToHost(QHostAddress::LocalHost, quint16(porta));
                s.waitForConnected(500);
            }
            return s.state() == QAbstractSocket::ConnectedState;
        });
    }
    // Sends one command and reads until `esperado` is all there.
    QString comando(QTcpSocket& s, const QByteArray& texto, const QString& esperado) {
        QByteArray chegou;
        s.write(texto);
        s.flush();
        aguarda(
            [&] {
                // readAll empties the socket, so the pieces are added up across polls. Bytes are
                // compared with characters, which agree because a Latin-1 character is one byte.
                // On timeout the part that came is returned and the caller's comparison fails; a
                // longer reply can come back too.
                chegou += s.readAll();
                return chegou.size() >= esperado.size();
            },
            15000);
        return QString::fromLatin1(chegou); // the suite's programs read Latin-1
    }
};

TEST_F(RamaisE2E, cabinCallIsChargedAndANotificationClientDrivesTheTicketStream) {
    const int porta = portaLivre();
    ASSERT_NE(porta, 0);
    define(QStringLiteral("Comunicacao"), QStringLiteral("PortaServidor"), QString::number(porta));
    define(QStringLiteral("Recursos"), QStringLiteral("PostoServico"), QStringLiteral("1"));
    // Extension 201 becomes a cabin with an extra of 0.5. The 121 s call runs one second into its
    // third minute, and the 1.5 expected below is 3 x 0.5.
    executaDados("UPDATE ramal SET rml_cabine = 1, rml_tipocab = 1, rml_extra = 0.5 WHERE rml_ramal = '201'");
    QDir().mkpath(caminho(QStringLiteral("INTEGRA")));
    // In place before the collector starts. The header line must not reach the client, whose
    // stream begins with "guardada 1".
    escreveArquivo(QStringLiteral("INTEGRA/LIGACOES.TXT"),
                   "Hora     T OP TR RRRRR\r\nguardada 1\r\nguardada 2\r\nguardada 3\r\n");
    iniciaSimulador(QStringLiteral("kind=originated ext=201 trunk=3 number=32221234 "
                                   "start=2026-12-18T10:15:00 duration=121\n"));
    iniciaColetor();
    ASSERT_TRUE(aguardaLigacoes(1)) << logOperacao().toStdString();

    const QList<Linha> cabine =
        consulta(QStringLiteral("DADOS/dados.db"), QStringLiteral("SELECT * FROM lgcabpsi"));
    ASSERT_EQ(cabine.size(), 1);
    EXPECT_EQ(cabine[0].value("RAMAL").toString().trimmed(), QStringLiteral("201"));
    EXPECT_EQ(cabine[0].value("DURA").toString(), QStringLiteral("00:02:01"));
    EXPECT_DOUBLE_EQ(cabine[0].value("EXTRAS").toDouble(), 1.5);
    const QList<Linha> r = consulta(QStringLiteral("DADOS/dados.db"),
                                    QStringLiteral("SELECT rml_textras FROM ramal WHERE rml_ramal = '201'"));
    ASSERT_EQ(r.size(), 1);
    EXPECT_DOUBLE_EQ(r[0].value("RML_TEXTRAS").toDouble(), 1.5);

    QTcpSocket s;
    ASSERT_TRUE(conecta(s, porta)) << "no notification server on " << porta;

    // One refused command gives two lines: its own error, and a summary that nothing was sent to
    // the exchange.
    const QString erro = QStringLiteral("ERRO (05): 3 201 2 6:30 -> Hora despertador incorreta\r\n"
                                        "ERRO (09): nenhuma programação enviada ao PABX\r\n");
    EXPECT_EQ(comando(s, "3 201 2 6:30", erro), erro);

    // The three kept lines and the call the collector exported meanwhile.
    const QString ok = QStringLiteral("OK (sintaxe correta): HABILITA BILHETAGEM\r\n");
    // The bare "BIL:" at the end opens the line of the exported call, whose text is not fixed
    // here; that is why startsWith is used below instead of equality.
    const QString guardadas = QStringLiteral("BIL:guardada 1\r\nBIL:guardada 2\r\nBIL:guardada 3\r\nBIL:");
    const QString tudo = comando(s, "HABILITA BILHETAGEM", ok + guardadas);
    EXPECT_TRUE(tudo.startsWith(ok + guardadas)) << tudo.toStdString();
    // The file may disappear only after the last bytes are sent, so it gets up to 5 s; the check
    // that follows decides.
    aguarda([&] { return !QFile::exists(caminho(QStringLiteral("INTEGRA/LIGACOES.TXT"))); }, 5000);
    EXPECT_FALSE(QFile::exists(caminho(QStringLiteral("INTEGRA/LIGACOES.TXT"))));
    EXPECT_EQ(leIni(QStringLiteral("Comunicacao"), QStringLiteral("IRAnterior")), QStringLiteral("0"));
    s.abort();
    encerraColetor();
    encerraSimulador();
}

TEST_F(RamaisE2E, theFifthCallOfAFiveCallLimitBlocksTheExtensionRightAfterItsTicketBlock) {
    executaDados("UPDATE ramal SET rml_ctrlram = 1, rml_qlimit = 5, rml_qatual = 0, rml_tarefa = 0, "
                 "rml_acebloq = '100000100000' WHERE rml_ramal = '204'");
    QString roteiro;
    // arg fills both %1 marks: i = 3 gives number 32221233 at 10:13:00, so the five tickets all
    // differ and none is a repeat of another.
    for (int i = 0; i < 5; ++i)
        roteiro +=
            QStringLiteral("kind=originated ext=204 trunk=3 number=3222123%1 start=2026-12-18T10:1%1:00 "
                           "duration=30\n")
                .arg(i);
    iniciaSimulador(roteiro);
    iniciaColetor();
    ASSERT_TRUE(aguardaLigacoes(5)) << logOperacao().toStdString();
    // rml_tarefa was set to 0 above and proves nothing alone; it counts only together with
    // rml_livre being false in the same row.
    ASSERT_TRUE(aguarda([&] {
        const QList<Linha> r = consulta(QStringLiteral("DADOS/dados.db"),
                                        QStringLiteral("SELECT rml_tarefa, rml_livre, rml_qatual FROM ramal "
                                                       "WHERE rml_ramal = '204'"));
        return r.size() == 1 && r[0].value("RML_TAREFA").toInt() == 0 && !r[0].value("RML_LIVRE").toBool();
    })) << diario().toStdString();
    encerraColetor();
    encerraSimulador();
    // The categories write follows the acknowledged ticket block.
    const QString d = diario();
    const qsizetype bloco = d.indexOf(QStringLiteral("ticket block"));
    // Searching from the first ticket block keeps an earlier write from satisfying the test. A
    // missing write gives -1, which fails the comparison.
    const qsizetype escrita = d.indexOf(QStringLiteral("block 1 written"), bloco);
    EXPECT_GE(bloco, 0);
    EXPECT_GT(escrita, bloco) << d.toStdString();
}

TEST_F(RamaisE2E, twoTextCommandsAreOneCategoriesWriteWithTheirReplies) {
    const int porta = portaLivre();
    ASSERT_NE(porta, 0);
    define(QStringLiteral("Comunicacao"), QStringLiteral("PortaServidor"), QString::number(porta));
    iniciaSimulador(QString());
    iniciaColetor();
    QTcpSocket s;
    ASSERT_TRUE(conecta(s, porta)) << "no notification server on " << porta;
    // Writes made before the command are counted out; the final check, once both programs have
    // stopped, wants exactly one more.
    const qsizetype antes = diario().count(QStringLiteral("block 1 written"));
    const QString esperado = QStringLiteral("OK (sintaxe correta): 2 201\r\nOK (sintaxe correta): 1 202\r\n"
                                            "OK: Programacao bloqueio/liberacao enviada ao PABX\r\n");
    // Command 2 blocks 201 and command 1 frees 202, as the rows below show. Each gets its own
    // line, and one closing line answers for both.
    EXPECT_EQ(comando(s, "2 201;1 202", esperado), esperado);
    // The outcome is recorded right after the reply.
    QList<Linha> r;
    aguarda(
        [&] {
            r = consulta(
                QStringLiteral("DADOS/dados.db"),
                QStringLiteral("SELECT rml_ramal, rml_livre FROM ramal WHERE rml_ramal IN ('201', '202') "
                               "ORDER BY rml_ramal"));
            return r.size() == 2 && !r[0].value("RML_LIVRE").toBool();
        },
        5000);
    ASSERT_EQ(r.size(), 2);
    EXPECT_FALSE(r[0].value("RML_LIVRE").toBool());
    EXPECT_TRUE(r[1].value("RML_LIVRE").toBool());
    s.abort();
    encerraColetor();
    encerraSimulador();
    EXPECT_EQ(diario().count(QStringLiteral("block 1 written")), antes + 1) << diario().toStdString();
}

} // namespace
