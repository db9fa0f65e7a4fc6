// The program folder's files under an open umask: the real admin program and collector keep
// them to their user and group.
#include "e2e/e2e_apoio.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <sys/stat.h>

using namespace kolvane::e2e;

namespace {

// Runs the simulator and the collector under umask 022, then walks the whole program folder and
// fails on an entry that grants others a permission. The fixture sets the mask before the base
// SetUp and puts the old one back after the base TearDown, because child processes inherit it from
// the test. A separate check names files the walk must have met, so a run that created nothing
// cannot pass.
class ArquivosPrivados : public ColetaE2E {
protected:
    mode_t antes = 0;
    void SetUp() override {
        // A plain 0666 creation becomes 0644 under this mask, so a program that does not narrow
        // its own modes leaves files that others can read.
        antes = ::umask(022);
        ColetaE2E::SetUp();
    }
    void TearDown() override {
        ColetaE2E::TearDown();
        ::umask(antes);
    }
};

} // namespace

TEST_F(ArquivosPrivados, filesAndFoldersTheProgramsCreateAreClosedToOthers) {
    iniciaSimulador(QStringLiteral(
        "kind=originated ext=201 trunk=1 number=32221234 start=2026-12-16T10:00:00 duration=125\n"
        "kind=received ext=202 trunk=1 number=4833334444 start=2026-12-16T10:10:00 duration=30 "
        "category=1\n"));
    iniciaColetor();
    ASSERT_TRUE(aguardaLigacoes(2)) << logOperacao().toStdString() << diario().toStdString();
    // Both programs are stopped before the walk, so the folder no longer changes under the
    // iterator.
    encerraColetor();
    encerraSimulador();

    // What the test and the simulator wrote themselves is theirs, not the programs'.
    const QStringList daTeste = {"roteiro.txt", "pabxsim.stats", "pabxsim.log", "pabx"};
    QStringList vistos, abertos;
    QDirIterator it(pasta.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString arquivo = it.next();
        const QString relativo = QDir(pasta.path()).relativeFilePath(arquivo);
        const QFileInfo info(arquivo);
        if (daTeste.contains(relativo) || info.isSymLink() || relativo.startsWith("PLANO"))
            continue;
        struct stat s {};
        ASSERT_EQ(::lstat(QFile::encodeName(arquivo).constData(), &s), 0) << relativo.toStdString();
        vistos << relativo;
        // The last octal digit holds the rights of others: 0640 passes, while 0644 leaves 4 and is
        // listed with its mode as 644.
        if (s.st_mode & 07)
            abertos << QStringLiteral("%1 %2").arg(relativo).arg(s.st_mode & 0777, 0, 8);
    }
    for (const char* esperado : {"TARVEL.INI", "DADOS", "DADOS/dados.db", "BILHETES/bilhetes.db"})
        EXPECT_TRUE(vistos.contains(QString::fromLatin1(esperado))) << esperado << "\n"
                                                                    << vistos.join('\n').toStdString();
    EXPECT_FALSE(vistos.filter(QRegularExpression("^DADOS/LOG-[0-9]{6}\\.DAT$")).isEmpty())
        << vistos.join('\n').toStdString();
    EXPECT_TRUE(abertos.isEmpty()) << abertos.join('\n').toStdString();
}
