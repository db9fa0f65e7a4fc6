// Start-up housekeeping: year-old data files, the monthly backup mark, delivered executables.
#include "maintenance/manutencao_fixture.h"

#include "platform/programa_externo.h"

#include <QDir>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// File names carry month and year as MMYYYY, so a start in March 2026 selects 032025. The files to
// be kept each miss by one thing: the month before, the month after, the current year, or a prefix
// outside the four.
TEST_F(ManutencaoTeste, startedInMarchDeletesTheFourFilesOfMarchLastYearOnly) {
    const QStringList marco{"DADOS/RC16-032025.DAT", "DADOS/RC32-032025.DAT", "DADOS/LOG-032025.DAT",
                            "DADOS/RBK-032025.DAT"};
    const QStringList ficam{"DADOS/RC32-022025.DAT", "DADOS/LOG-042025.DAT", "DADOS/LOG-032026.DAT",
                            "DADOS/OUTRO-032025.DAT"};
    for (const QString& a : marco + ficam)
        pasta.escreve(a, "x");
    agora(2026, 3, 15);
    LimpaArquivosAntigos(c);
    for (const QString& a : marco)
        EXPECT_FALSE(QFile::exists(pasta.caminho(a))) << a.toStdString();
    for (const QString& a : ficam)
        EXPECT_TRUE(QFile::exists(pasta.caminho(a))) << a.toStdString();

    // Once per start: a second start-up sequence of the same run deletes nothing more.
    agora(2026, 2, 1);
    // February 2026 would select 022025, so the surviving RC32 file proves the once-per-run rule
    // and not just a date that fits nothing.
    LimpaArquivosAntigos(c);
    EXPECT_TRUE(QFile::exists(pasta.caminho("DADOS/RC32-022025.DAT")));
}

TEST_F(ManutencaoTeste, januaryMarksTheBackupOfDecemberOnce) {
    agora(2026, 1, 5);
    MarcaBackupMensal(c);
    // The repeated call must not add a second row for the same month.
    MarcaBackupMensal(c);
    EXPECT_EQ(coluna("SELECT bck_mes || '=' || bck_realizar FROM bckauto"), QStringList({"122025=1"}));
    agora(2026, 2, 1, 0, 0);
    MarcaBackupMensal(c);
    // bck_mes is sorted as text, month first, which puts 012026 before 122025.
    EXPECT_EQ(coluna("SELECT bck_mes FROM bckauto ORDER BY bck_mes"), QStringList({"012026", "122025"}));

    // Without the table: reported, nothing else happens.
    sql("DROP TABLE bckauto;");
    agora(2026, 4, 1);
    MarcaBackupMensal(c);
    EXPECT_TRUE(c.manutencao.FalhasRelatadas.aberta("bckauto"));
}

TEST_F(ManutencaoTeste, deliveredExecutableReplacesTheOlderProgramUnderItsLinuxName) {
    pasta.escreve("PROG.EXW", "novo");
    programa("PROG.exe", "velho");
    // The installed name ends at the first dot, not the last, and the extension is matched in
    // lower case too.
    pasta.escreve("outro.v2.exw", "outro");
    InstalaExecutaveis(c);
    EXPECT_EQ(pasta.le("prog"), "novo");
    // The delivered file was written without the execute bit, so installing has to set it.
    EXPECT_TRUE(QFileInfo(pasta.caminho("prog")).isExecutable());
    EXPECT_FALSE(QFile::exists(pasta.caminho("PROG.EXW")));
    // The look-up of outside programs would have found the old Windows-named copy first.
    EXPECT_FALSE(QFile::exists(pasta.caminho("PROG.exe")));
    EXPECT_EQ(ExecutavelExterno("PROG.EXE"), QFileInfo(pasta.caminho("prog")).absoluteFilePath());
    EXPECT_EQ(pasta.le("outro"), "outro");
    EXPECT_TRUE(iniciados.isEmpty());
}

TEST_F(ManutencaoTeste, deliveredExecutableThatCannotBeRenamedStaysForTheNextStart) {
    pasta.escreve("RUIM.EXW", "novo");
    // A folder already has the name the program needs, so the rename fails. BOM.EXW must still be
    // installed in the same pass.
    pasta.escreve("ruim/dentro", "uma pasta no lugar do programa");
    pasta.escreve("BOM.EXW", "bom");
    InstalaExecutaveis(c);
    EXPECT_EQ(pasta.le("RUIM.EXW"), "novo");
    EXPECT_TRUE(QFileInfo(pasta.caminho("ruim")).isDir());
    EXPECT_EQ(pasta.le("bom"), "bom");
    EXPECT_EQ(NomeInstalado("TVATUA.EXW"), "tvatua");
    EXPECT_EQ(NomeInstalado("A.B.EXW"), "a");
    // Nothing stands before the first dot, so the name comes out empty.
    EXPECT_EQ(NomeInstalado(".EXW"), "");
}

TEST_F(ManutencaoTeste, waitingScriptsStartTheScriptUpdater) {
    InstalaExecutaveis(c);
    EXPECT_TRUE(iniciados.isEmpty());
    pasta.escreve("vero-scripts-0001.bkp", "x");
    // The scripts are looked for at each call; the earlier call that found none does not block
    // this one.
    InstalaExecutaveis(c);
    EXPECT_EQ(iniciados, QStringList({"TVSCRIPT.EXE auto"}));
}

} // namespace
