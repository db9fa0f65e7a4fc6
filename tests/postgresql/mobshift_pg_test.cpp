// The mobile-prefix updater's passes on PostgreSQL: the SQLite cases, in a schema of their own
// on the throw-away server of the test run.
#include "mobshift/casos_mobshift.h"

#include "platform/ini.h"

#include <QProcess>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// Runs the mobile-prefix cases against a schema called mobshift_pg. Most tests pass the
// BaseMobshift built in SetUp to a shared case function, so the steps and expectations are those
// of the common cases. The last two go further: one writes rows made for a PostgreSQL column
// limit, the other starts the separate mobshift program and then reads the result back through the
// same BaseMobshift.
class MobshiftPostgres : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip inside SetUp also keeps the test body from running, so `b` can stay null without
        // being dereferenced.
        if (conexaoPostgresTeste().isEmpty())
            GTEST_SKIP() << "KOLVANE_TEST_PG não definido";
        b = std::make_unique<BaseMobshift>(conexaoPostgresTeste(), QStringLiteral("mobshift_pg"));
        ASSERT_TRUE(b->conectado);
    }
    std::unique_ptr<BaseMobshift> b;
};

TEST_F(MobshiftPostgres, firstPassCopiesPrefixesAndMobileNumbersOnce) {
    casoPrimeiraPassagemCopiaPrefixosENumerosUmaVez(*b);
}

TEST_F(MobshiftPostgres, secondPassDeletesTheOldPrefixesAndNumbersOnce) {
    casoSegundaPassagemApagaAntigosUmaVez(*b);
}

TEST_F(MobshiftPostgres, failedFixedPrefixesAreRepeatedWithoutCopyingTheCopies) {
    casoPrefixosFixosFalhamERepeteSemDuplicar(*b);
}

TEST_F(MobshiftPostgres, passRepeatedAfterTheAgendaCopiesAddsNothingTwice) {
    casoRepeticaoAposCopiasNaoDuplica(*b);
}

TEST_F(MobshiftPostgres, refusedCopyKeepsItsOldNumberThroughTheSecondPass) {
    casoCopiaRecusadaGuardaONumeroAntigo(*b);
}

TEST_F(MobshiftPostgres, nullPrefixesAreSkipped) {
    casoPrefixosNulos(*b);
}

// A copy longer than the column allows fails alone inside its transaction (PostgreSQL aborts
// the statement, not the pass).
TEST_F(MobshiftPostgres, copyTooLongForTheColumnIsSkippedAlone) {
    // The first number already has 20 characters, and the 9 put in after 011 would make it 21. The
    // second has room: 01187654321 becomes 011987654321.
    b->script(
        QStringLiteral("INSERT INTO telefone (age_codigo, tlf_numero) VALUES (1, '01181234567890123456'), "
                       "(2, '01187654321');\n"));
    const ResultadoPassagem r = b->primeira();
    EXPECT_TRUE(r.concluida) << r.erro.toStdString();
    EXPECT_EQ(r.falhasIgnoradas, 1);
    EXPECT_EQ(b->telefones(),
              ordenado({"1|01181234567890123456|-|-", "2|01187654321|-|-", "2|011987654321|-|-"}));
    // Only the copy that was written gets a transfer line; the refused number of agenda 1 leaves
    // none.
    EXPECT_EQ(b->linhasTransferencia(), QStringList({"2;2;01187654321;;"}));
}

// The program reads [BancoDados] like the collector and works in the schema it names.
TEST_F(MobshiftPostgres, programRunsThePassOnTheConfiguredServer) {
    b->script(QString::fromUtf8(PrefixosIniciais));
    b->script(QString::fromUtf8(AgendaFora011));
    // The file goes in the folder that KOLVANE_HOME names below, which is how the child process
    // gets to this server and schema.
    ArquivoIni ini(b->pasta.caminho("TARVEL.INI"));
    ini.escreveTexto("BancoDados", "Tipo", "postgresql");
    ini.escreveTexto("BancoDados", "Conexao", conexaoPostgresTeste());
    ini.escreveTexto("BancoDados", "EsquemaDados", "mobshift_pg");
    QString bin = qEnvironmentVariable("KOLVANE_BIN_DIR");
    if (bin.isEmpty())
        bin = QCoreApplication::applicationDirPath();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With both display variables gone, the pass has to work without a graphical session.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("KOLVANE_HOME", b->pasta.caminho());
    p.setProcessEnvironment(env);
    p.start(bin + "/mobshift", {"/PREFIXO9DSP"});
    // False means a timeout after 30 seconds or a program that did not start; stopping here keeps
    // a meaningless exit code from being checked.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(b->prefixos(), PrefixosAposPrimeira);
    EXPECT_EQ(b->linhasTransferencia(), TransferenciaAposPrimeira);
}

} // namespace
