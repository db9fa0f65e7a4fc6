// The mobile-prefix updater's passes on PostgreSQL: the SQLite cases, in a schema of their own
// on the throw-away server of the test run.
#include "mobshift/casos_mobshift.h"

using namespace kolvane;
using namespace kolvane::teste;

namespace {

class MobshiftPostgres : public ::testing::Test {
protected:
    void SetUp() override {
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

TEST_F(MobshiftPostgres, failedStepFourIsRepeatedWithoutCopyingTheCopies) {
    casoPassoQuatroFalhaERepeteSemDuplicar(*b);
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
    b->script(QStringLiteral("INSERT INTO telefone (age_codigo, tlf_numero) VALUES (1, '01181234567890123456'), "
                             "(2, '01187654321');\n"));
    const ResultadoPassagem r = b->primeira();
    EXPECT_TRUE(r.concluida) << r.erro.toStdString();
    EXPECT_EQ(r.falhasIgnoradas, 1);
    EXPECT_EQ(b->telefones(), ordenado({"1|01181234567890123456|-|-", "2|01187654321|-|-", "2|011987654321|-|-"}));
    EXPECT_EQ(b->linhasTransferencia(), QStringList({"2;2;01187654321;;"}));
}

} // namespace
