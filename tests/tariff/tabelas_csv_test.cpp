// The tariff tables to and from CSV files on SQLite.
#include "tariff/tabelas_csv_casos.h"

using namespace kolvane;
using namespace kolvane::teste;

namespace {

class TabelasCsvTeste : public ::testing::Test, public BaseTarifa {};

TEST_F(TabelasCsvTeste, exportThenImportGivesTheSameTables) {
    casoIdaEVolta(*this);
}

TEST_F(TabelasCsvTeste, badFilesAreRefusedWithLineAndReasonAndNothingWritten) {
    casoArquivosRuins(*this);
}

TEST_F(TabelasCsvTeste, mergeKeepsOtherRowsReplaceKeepsOnlyTheFile) {
    casoModos(*this);
}

} // namespace
