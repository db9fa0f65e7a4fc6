// On PostgreSQL the prefix tables held in memory answer as the per-call statements do.
#include "tariff/comparacao_indice.h"

using namespace kolvane;
using namespace kolvane::teste;

namespace {

TEST(IndicePrefixosPostgres, demoDataAndTwelveThousandPrefixesPriceAlikeInMemoryAndPerCall) {
    if (conexaoPostgresTeste().isEmpty())
        GTEST_SKIP() << "KOLVANE_TEST_PG não definido";
    {
        BaseTarifa b(conexaoPostgresTeste(), QStringLiteral("indice_pg_demo"));
        ASSERT_TRUE(b.conectado);
        b.exemplo();
        ASSERT_TRUE(CarregaTarifacao(b.c));
        const QStringList d = diferencasIndice(b.c, numerosDeTeste(b.c, 500));
        EXPECT_TRUE(d.isEmpty()) << d.join('\n').toStdString();
    }
    BaseTarifa b(conexaoPostgresTeste(), QStringLiteral("indice_pg"));
    ASSERT_TRUE(b.conectado);
    b.dados();
    geraPrefixos(b, false); // a repeated prefix has no defined row on a server
    ASSERT_TRUE(CarregaTarifacao(b.c));
    const QStringList d = diferencasIndice(b.c, numerosDeTeste(b.c, 500, 12));
    EXPECT_TRUE(d.isEmpty()) << d.join('\n').toStdString();
}

} // namespace
