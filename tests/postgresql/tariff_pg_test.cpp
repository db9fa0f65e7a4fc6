// The tariff engine on PostgreSQL: the same schema file and data set as the SQLite tests, in a schema
// of its own on the throw-away server of the test run.
#include "tariff/base_tarifa.h"

#include "collector/tariff/destino.h"

#include <QLibrary>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// Runs the tariff engine on PostgreSQL with the data set that BaseTarifa provides. SetUp connects
// and loads the tariff tables into the Coletor's memory, and the tests then check what was loaded,
// how numbers resolve to destinations and what calls cost. Pricing works from the loaded copy, so
// a test that changes a table must load again before the change counts.
class TarifaPostgres : public ::testing::Test {
protected:
    void SetUp() override {
        if (conexaoPostgresTeste().isEmpty())
            GTEST_SKIP() << "KOLVANE_TEST_PG não definido";
        base = std::make_unique<BaseTarifa>(conexaoPostgresTeste(), QStringLiteral("tariff_pg"));
        ASSERT_TRUE(base->conectado);
        base->carrega();
    }
    Coletor& c() { return base->c; }
    // The record is taken by value, so pricing fills in a copy and the caller's stays as it was.
    // Pass `saida` to see the fields that pricing set, such as the class.
    double tarifa(CallRecord r, CallRecord* saida = nullptr) {
        const double v = TarifaLigacao(c(), r);
        if (saida)
            *saida = r;
        return v;
    }
    std::unique_ptr<BaseTarifa> base;
};

TEST_F(TarifaPostgres, loadReadsPlansRowsPercentagesAndTrunkTexts) {
    const Tarifacao& t = c().tarifa;
    QStringList codigos;
    for (const PlanoTarifa& p : t.ListaPlanos)
        codigos << p.codOperadora + "/" + p.codPlano;
    // Operator first, then plan. The checks below depend on this order: index 4 is 21/007 and
    // index 2 is 21/001.
    EXPECT_EQ(codigos.join(' ').toStdString(), "14/010 14/100 21/001 21/002 21/007 21/008");
    EXPECT_DOUBLE_EQ(t.ListaPlanos[4].linhas[0].valor(1), 1.10);
    EXPECT_EQ(t.ListaPlanos[2].linhasTipo9.size(), 1u);
    EXPECT_EQ(t.TroncosCelulares, QStringList({"05", "7"}));
    EXPECT_EQ(t.Feriados, QStringList({"25/12/2026", "01/01/2027"}));
    EXPECT_EQ(t.CidadesConurbadas, QStringList({"16500"}));
    EXPECT_EQ(t.NumerosEspeciais, QStringList({"102", "103", "10315", "190"}));
}

TEST_F(TarifaPostgres, destinationsResolveAsOnSqlite) {
    struct Caso {
        const char* numero;
        bool movel;
        const char* classe;
        int codigo;
    };
    // An empty class with code 0 is the expected answer for a number that matches no destination.
    // `movel` chooses which of the two resolvers gets the number.
    const std::vector<Caso> casos{
        {"04734412345", false, "DDD", 14000}, {"0479912345", false, "CCE", 10000},
        {"04832221111", false, "LOC", 16721}, {"04839123456", false, "DDD", 16600},
        {"048300012345", false, "", 0},       {"0483299912", true, "CCR", 16721},
        {"01198765432", true, "CCN", 10000},  {"00113051234", false, "DDI", 1},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.numero);
        const DestinoLigacao d = k.movel ? ResolveDestinoMovel(c(), k.numero) : ResolveDestino(c(), k.numero);
        EXPECT_EQ(d.classeDestino, k.classe);
        EXPECT_EQ(d.codigoDestino, k.codigo);
    }
    // The branch lookup is checked with branches switched on in the configuration; number 77150
    // must lead to prefix code 3.
    c().cfg.FilialExiste = true;
    CallRecord r;
    EXPECT_TRUE(BuscaFilial(c(), "77150", r));
    EXPECT_EQ(r.codpre, 3);
    int32_t codage = 0;
    QString nome;
    EXPECT_TRUE(BuscaNomeAgenda(c(), "4832220000", &codage, &nome));
    EXPECT_EQ(nome, "CLIENTE BOM");
}

TEST_F(TarifaPostgres, callsArePricedByPlansSpecialNumbersAndTrunkKind) {
    struct Caso {
        const char* numero;
        const char* operadora;
        const char* tronco;
        const char* dura;
        double valor;
        const char* classe;
    };
    // Each row changes little from its neighbours, so a failure points to one rule. The same
    // number costs 0.24 on trunk 01 and 1.60 on trunk 05; 048190 is still the special number 190
    // behind an area code; and 2001 costs nothing and gets a single space as its class.
    const std::vector<Caso> casos{
        {"04832221111", "21", "01", "00:02:00", 0.24, "LOC"}, // the later of two basic plans
        {"0489112345", "21", "01", "00:02:00", 2.20, "CCR"},  // the non-basic plan
        {"04832221111", "21", "05", "00:02:00", 1.60, "CCR"}, // mobile trunk "05"
        {"04832221111", "21", "07", "00:02:00", 0.24, "LOC"}, // "7" is not "07"
        {"00113051234", "21", "01", "00:02:00", 8.00, "DDI"}, // type-9 rows
        {"102", "21", "01", "00:02:30", 1.50, "ESP"},         {"103", "21", "01", "00:02:30", 0.50, "ESP"},
        {"048190", "21", "01", "00:02:30", 0.00, "ESP"},      {"2001", "21", "01", "00:02:30", 0.00, " "},
        {"0489112345", "14", "01", "00:02:00", 1.23, "CCR"}, // plan 100 passed over, basic 010
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.numero + std::string(" ") + k.tronco);
        CallRecord r;
        // Prices are sums and products of binary fractions, so they are compared within a tiny
        // margin rather than exactly.
        EXPECT_NEAR(tarifa(base->chamada(k.numero, k.operadora, k.tronco, k.dura), &r), k.valor, 1e-9);
        EXPECT_EQ(r.classe, k.classe);
    }
}

TEST_F(TarifaPostgres, holidayEveAndMissingLibraryReachTheRecordAndTheControleFile) {
    // This library keeps the record it was last given. Loading the same file again in one process
    // yields the same instance, so the test can read what the engine passed to it.
    QLibrary eco(base->pasta.caminho("PLANOECO.so"));
    auto registro = reinterpret_cast<const KolvaneRegistroCalculo* (*)()>(eco.resolve("EcoRegistro"));
    ASSERT_TRUE(registro);
    // 24 December 2026 is a Thursday, day 5 when Sunday is 1. The next day is in the holiday list,
    // so it is reported as 1, like a Sunday.
    tarifa(base->chamada("01130001111", "14", "01", "00:01:00", "10:00:00", QDate(2026, 12, 24)));
    EXPECT_EQ(registro()->diaSemana, 5);
    EXPECT_EQ(registro()->diaSeguinte, 1);
    tarifa(base->chamada("01130001111", "14", "01", "00:01:00", "10:00:00", QDate(2026, 12, 25)));
    // The 25th is a Friday and would be 6, but as a holiday it counts as 1.
    EXPECT_EQ(registro()->diaSemana, 1);

    base->sql("UPDATE planotar SET plt_nomdll = 'NAOEXISTE.DLL' WHERE ope_codigo = '21' AND plt_codigo = 2");
    // The new library name is only in the table until this reload. Loading still succeeds with a
    // library that does not exist; the problem appears when a call is priced.
    ASSERT_TRUE(CarregaTarifacao(c()));
    c().cfg.LogCalculo = true;
    // A plan without its library prices the call at zero and, with LogCalculo on, leaves the
    // reason in the control file for December 2026 (1226).
    EXPECT_EQ(tarifa(base->chamada("04832221111")), 0.0);
    EXPECT_TRUE(leTexto(base->pasta.caminho("Controle1226.txt")).contains("Nao achou handle do plano\r\n"));
}

} // namespace
