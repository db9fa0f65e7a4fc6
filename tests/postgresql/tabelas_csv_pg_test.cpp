// The tariff tables to and from CSV files on PostgreSQL, the same scenarios as on SQLite.
#include "tariff/tabelas_csv_casos.h"

using namespace kolvane;
using namespace kolvane::teste;

namespace {

class TabelasCsvPostgres : public ::testing::Test {
protected:
    void SetUp() override {
        if (conexaoPostgresTeste().isEmpty())
            GTEST_SKIP() << "KOLVANE_TEST_PG não definido";
        base = std::make_unique<BaseTarifa>(conexaoPostgresTeste(), QStringLiteral("csv_pg"));
        ASSERT_TRUE(base->conectado);
    }
    std::unique_ptr<BaseTarifa> base;
};

TEST_F(TabelasCsvPostgres, exportThenImportGivesTheSameTables) {
    casoIdaEVolta(*base);
}

TEST_F(TabelasCsvPostgres, badFilesAreRefusedWithLineAndReasonAndNothingWritten) {
    casoArquivosRuins(*base);
}

TEST_F(TabelasCsvPostgres, mergeKeepsOtherRowsReplaceKeepsOnlyTheFile) {
    casoModos(*base);
}

} // namespace
