// The status file on its own: its form read back, files of other versions, and a full disk.
#include "collector/core/arquivo_estado.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <unistd.h>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// Comparing the serialised bytes before and after a read covers every written field at once. Each
// key takes one line, so the newline in the model has to come back as a space.
TEST(ArquivoEstadoServico, roundTripsAndRefusesAFileCutShort) {
    EstadoColetor e;
    e.pid = 42;
    e.gravado = QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0));
    e.enlaceAtivo = true;
    e.modelo = QStringLiteral("Ão\nlinha");
    e.ultimoBilhete = QDateTime(QDate(2026, 12, 18), QTime(9, 59, 1));
    e.ligacoesHoje = 7;
    e.valorHoje = 12.5;
    e.pendentesLigTmp = 3;
    e.comandosTexto = 5;
    e.retendoBilhetes = QStringLiteral("disco cheio");
    e.ultimoAlerta = QStringLiteral("Não há comunicação com o PABX");
    e.ultimoAlertaEm = e.gravado.addSecs(-60);
    const QByteArray bytes = SerializaEstado(e);
    EstadoColetor lido;
    QString erro;
    ASSERT_TRUE(LeEstado(bytes, &lido, &erro)) << erro.toStdString();
    EXPECT_EQ(SerializaEstado(lido), bytes);
    EXPECT_EQ(lido.modelo, "Ão linha");
    EXPECT_EQ(lido.retendoBilhetes, "disco cheio");
    // An empty file, one cut near its start and one lacking just its last seven bytes must all be
    // refused with a reason.
    for (int corte : {0, 10, int(bytes.size()) - 7}) {
        SCOPED_TRACE(corte);
        EXPECT_FALSE(LeEstado(bytes.left(corte), &lido, &erro));
        EXPECT_FALSE(erro.isEmpty());
    }
    // A value that is not a number fails the whole read, and the error names its key.
    QByteArray ruim = bytes;
    ruim.replace("LigacoesHoje=7", "LigacoesHoje=sete");
    EXPECT_FALSE(LeEstado(ruim, &lido, &erro));
    EXPECT_TRUE(erro.contains("LigacoesHoje"));
    // A file of an earlier version, without the waiting LIGTMP rows.
    QByteArray antigo = bytes;
    // These replacements match whole lines, newline included, with the values set above. The
    // target object still holds 3, 5 and the text from the first read, so the empty results show
    // that missing keys are reset and not left as they were.
    antigo.replace("PendentesLigTmp=3\n", "");
    antigo.replace("ComandosTexto=5\n", "");
    antigo.replace("RetendoBilhetes=disco cheio\n", "");
    ASSERT_TRUE(LeEstado(antigo, &lido, &erro)) << erro.toStdString();
    EXPECT_EQ(lido.pendentesLigTmp, 0);
    EXPECT_EQ(lido.comandosTexto, 0);
    EXPECT_TRUE(lido.retendoBilhetes.isEmpty());
}

// Each failure is written under its name with "Falha" in front and read back with the prefix
// removed, so a name unknown to this reader is still kept.
TEST(ArquivoEstadoServico, failuresRoundTripAndKeysOfLaterVersionsReadAsFailures) {
    EstadoColetor e;
    e.gravado = QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0));
    e.falhas.insert(QStringLiteral("DBDados"), QStringLiteral("LIGTMP: file is not a database"));
    e.falhas.insert(QStringLiteral("Servidor"), QStringLiteral("porta\n2001"));
    e.falhas.insert(QStringLiteral("Tarifas"), QString()); // no cause, no line
    const QByteArray bytes = SerializaEstado(e);
    EXPECT_TRUE(bytes.contains("FalhaDBDados=LIGTMP: file is not a database\n"));
    EXPECT_FALSE(bytes.contains("FalhaTarifas"));
    EstadoColetor lido;
    QString erro;
    ASSERT_TRUE(LeEstado(bytes, &lido, &erro)) << erro.toStdString();
    EXPECT_EQ(lido.falhas.size(), 2);
    EXPECT_EQ(lido.falhas.value("Servidor"), "porta 2001");
    QByteArray novo = bytes;
    // The new key goes in before the Fim line, so the file still counts as complete.
    novo.replace("Fim=1", "FalhaRetencao=bilhetes retidos no PABX\nFim=1");
    ASSERT_TRUE(LeEstado(novo, &lido, &erro)) << erro.toStdString();
    EXPECT_EQ(lido.falhas.value("Retencao"), "bilhetes retidos no PABX");
}

// A small filesystem of its own, filled: the replace must fail and leave the old file whole (it
// was renamed over by an empty one when the disk was full). Needs root to mount it.
TEST(ArquivoEstadoServico, aFullDiskKeepsThePreviousFileWhole) {
    PastaTemporaria pasta;
    const QString dados = pasta.caminho(QStringLiteral("DADOS"));
    // The folder must exist first, as it is the mount point.
    ASSERT_TRUE(QDir().mkpath(dados));
    QProcess monta;
    monta.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=256k"), QStringLiteral("tmpfs"), dados});
    // The skip returns before the guard below is built, so umount runs only after a mount that
    // succeeded.
    if (::geteuid() != 0 || !monta.waitForFinished(10000) || monta.exitCode() != 0)
        GTEST_SKIP() << "cannot mount a small filesystem here (needs root)";
    // Locals are destroyed in reverse order: the filling file closes first, then this unmounts,
    // and only then is the temporary folder removed. An open file would keep the mount busy, so
    // this guard must stay declared between the two. It also runs when an assertion ends the test
    // early.
    struct Desmonta {
        QString d;
        ~Desmonta() { QProcess::execute(QStringLiteral("umount"), {d}); }
    } desmonta{dados};
    EstadoColetor e;
    e.pid = 7;
    e.gravado = QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0));
    e.ligacoesHoje = 60;
    QString erro;
    ASSERT_TRUE(GravaEstado(ArquivoEstado(), e, &erro)) << erro.toStdString();
    const QByteArray antes = pasta.le(QStringLiteral("DADOS/ESTADO.TXT"));
    // Masking with both bits and expecting one checks two things: the group may read and others
    // may not.
    EXPECT_EQ(QFileInfo(ArquivoEstado()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::ReadGroup)
        << "readable by the folder's group, not by everyone";
    // Unbuffered, so each write reaches the filesystem and a full disk shows as a short or failed
    // write, which ends the loop. At 256 KiB that takes at most 64 blocks of 4096 bytes.
    QFile enche(dados + QStringLiteral("/enche"));
    ASSERT_TRUE(enche.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray bloco(4096, 'x');
    while (enche.write(bloco) == bloco.size()) {
    }
    // A different count makes the new content differ, so a replaced file could not pass for the
    // old one.
    e.ligacoesHoje = 61;
    EXPECT_FALSE(GravaEstado(ArquivoEstado(), e, &erro));
    EXPECT_FALSE(erro.isEmpty());
    EXPECT_EQ(pasta.le(QStringLiteral("DADOS/ESTADO.TXT")), antes);
    // The two files are the status file and the filler; hidden entries are listed too, so a
    // leftover dot file would be counted.
    EXPECT_EQ(QDir(dados).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left";
}

} // namespace
