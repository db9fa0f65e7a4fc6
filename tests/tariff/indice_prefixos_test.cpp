// The prefix tables held in memory answer as the per-call statements do.
#include "tariff/comparacao_indice.h"

using namespace kolvane;
using namespace kolvane::teste;

namespace {

class IndicePrefixosTeste : public ::testing::Test, public BaseTarifa {};

TEST_F(IndicePrefixosTeste, demoDataPricesAlikeInMemoryAndPerCall) {
    exemplo();
    ASSERT_TRUE(CarregaTarifacao(c));
    const QStringList diferencas = diferencasIndice(c, numerosDeTeste(c, 3000));
    EXPECT_TRUE(diferencas.isEmpty()) << diferencas.join('\n').toStdString();
}

TEST_F(IndicePrefixosTeste, testDataAndTwelveThousandPrefixesPriceAlikeInMemoryAndPerCall) {
    dados();
    geraPrefixos(*this, true);
    ASSERT_TRUE(CarregaTarifacao(c));
    ASSERT_GE(c.tarifa.indice->prefixo.tamanho(), 12000u);
    const QStringList diferencas = diferencasIndice(c, numerosDeTeste(c, 3000, 4));
    EXPECT_TRUE(diferencas.isEmpty()) << diferencas.join('\n').toStdString();
}

TEST_F(IndicePrefixosTeste, reloadTakesPrefixesAndSpecialNumbersChangedSinceTheLoad) {
    carrega();
    CallRecord r = chamada("04734412345");
    TarifaLigacao(c, r);
    EXPECT_EQ(r.codpre, 14000);
    r = chamada("102");
    TarifaLigacao(c, r);
    EXPECT_EQ(c.tarifa.NomeDestino, "AUXILIO A LISTA");
    // What the prefix updater or the suite's editor does between two loads.
    sql("UPDATE prefixo SET cid_codigo = 10000 WHERE pre_prefix = '047344'");
    sql("UPDATE numesp SET nes_descri = 'LISTA' WHERE nes_numero = '102'");
    r = chamada("04734412345");
    TarifaLigacao(c, r);
    EXPECT_EQ(r.codpre, 14000) << "held until the next load";
    ASSERT_TRUE(RecarregaTarifacao(c));
    r = chamada("04734412345");
    TarifaLigacao(c, r);
    EXPECT_EQ(r.codpre, 10000);
    r = chamada("102");
    TarifaLigacao(c, r);
    EXPECT_EQ(c.tarifa.NomeDestino, "LISTA");
}

TEST(TabelaPrefixos, longestStoredPrefixWinsAndARepeatedPrefixKeepsTheLastRow) {
    TabelaPrefixos t;
    t.monta({{"0483", {1}}, {"048321", {2}}, {"0483", {3}}, {"05", {4}}, {"", {5}}});
    struct Caso {
        const char* numero;
        int minimo, maximo;
        int esperado; // 0: none
    };
    const std::vector<Caso> casos{
        {"04832123", 4, 10, 2}, {"0483299", 4, 10, 3}, {"04832123", 4, 5, 3}, {"0484", 4, 10, 0},
        {"0483", 5, 10, 3}, // shorter than the least: itself
        {"05", 4, 10, 4},       {"051", 4, 10, 0},     {"", 4, 10, 5},        {"048", 4, 10, 0},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.numero);
        const QVariantList* l = t.maisLongo(QString::fromLatin1(k.numero), k.minimo, k.maximo);
        EXPECT_EQ(l ? l->value(0).toInt() : 0, k.esperado);
    }
    EXPECT_EQ(t.tamanho(), 4u);
}

} // namespace
