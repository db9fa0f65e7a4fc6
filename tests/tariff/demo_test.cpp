#include "tariff/base_tarifa.h"

using namespace kolvane;
using namespace kolvane::teste;

namespace {

class DemoTarifa : public ::testing::Test, public BaseTarifa {};

TEST_F(DemoTarifa, demoDataLoadsAndPricesCallsThroughTheSampleLibrary) {
    exemplo();
    ASSERT_TRUE(CarregaTarifacao(c));
    EXPECT_TRUE(c.tarifa.PlanosExistem);
    EXPECT_TRUE(avisos.perguntas.isEmpty());
    ASSERT_EQ(c.tarifa.ListaPlanos.size(), 4u); // three of carrier 21, the basic plan of carrier 14
    EXPECT_EQ(c.tarifa.TroncosCelulares, QStringList({"05"}));
    struct Caso {
        const char* numero;
        const char* tronco;
        double valor;
        const char* classe;
    };
    const std::vector<Caso> casos{
        {"04832221234", "01", 0.20, "LOC"},
        {"04833331234", "01", 0.30, "DDDC"},
        {"0489999123", "01", 1.44, "CCR"},  // non-basic plan, -10 %
        {"04134561234", "01", 1.10, "DDD"}, // generic prefix of area 41, step D3
        {"001555123", "01", 5.00, "DDI"},
        {"00351912345", "01", 7.60, "DDI"}, // international to a mobile phone
        {"04832221234", "05", 1.20, "CCR"}, // through the mobile trunk: the mobile-trunk plan
        {"190", "01", 0.0, "ESP"},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(std::string(k.numero) + " " + k.tronco);
        CallRecord r = chamada(k.numero, "21", k.tronco);
        EXPECT_NEAR(TarifaLigacao(c, r), k.valor, 1e-9);
        EXPECT_EQ(r.classe, k.classe);
    }
}

} // namespace
