// The prefix tables held in memory answer as the per-call statements do.
#include "tariff/comparacao_indice.h"

#include "collector/tariff/custo.h"

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// There is no load in SetUp: each test fills the tables first, because a load copies the prefixes
// into memory and rows added later go unseen.
class IndicePrefixosTeste : public ::testing::Test, public BaseTarifa {};

TEST_F(IndicePrefixosTeste, demoDataPricesAlikeInMemoryAndPerCall) {
    exemplo();
    ASSERT_TRUE(CarregaTarifacao(c));
    // Each entry is one disagreement between the two paths, so an empty list means they agree, and
    // the entries double as the failure message.
    const QStringList diferencas = diferencasIndice(c, numerosDeTeste(c, 3000));
    EXPECT_TRUE(diferencas.isEmpty()) << diferencas.join('\n').toStdString();
}

TEST_F(IndicePrefixosTeste, testDataAndTwelveThousandPrefixesPriceAlikeInMemoryAndPerCall) {
    dados();
    geraPrefixos(*this, true);
    ASSERT_TRUE(CarregaTarifacao(c));
    // Without this check, a generator that added too few rows would let the comparison pass on a
    // small table.
    ASSERT_GE(c.tarifa.indice->prefixo.tamanho(), 12000u);
    const QStringList diferencas = diferencasIndice(c, numerosDeTeste(c, 3000, 4));
    EXPECT_TRUE(diferencas.isEmpty()) << diferencas.join('\n').toStdString();
}

// The load reads prefixo through SQLite's own handle: each storage class a column can hold must come
// out as Qt's driver reads it on the per-call path.
TEST_F(IndicePrefixosTeste, prefixRowsOfEveryStorageClassPriceAlikeInMemoryAndPerCall) {
    exemplo();
    // SQLite does not hold a column to one type, so text, integer, real, blob and null can all
    // turn up here. Blanks around text and accented letters are covered too.
    for (const char* valores :
         {"('04899', 'F', 48.5, 'C2', '31')", "('04898', NULL, NULL, NULL, NULL)",
          "('04897', 'CP', 'x7', X'4331', 21)", "('04896', 'F', 4205407, ' C3 ', X'3331')",
          "('04895', 'Fé', 4205407, 'Dé', 'ç1')", "('04894', ' CA ', -3, 'D1', 12.25)",
          "('04893', 'F', 4205407, 'L9', '')"}) {
        QSqlQuery q = c.db.consulta(
            Base::Dados,
            QStringLiteral("INSERT INTO prefixo (pre_prefix, pre_tipo, cid_codigo, pre_degrau, ope_codigo) "
                           "VALUES ") +
                QLatin1String(valores));
        // A row that failed to go in would be absent from both paths, which would then agree
        // without testing it.
        ASSERT_FALSE(q.lastError().isValid()) << valores << q.lastError().text().toStdString();
    }
    ASSERT_TRUE(CarregaTarifacao(c));
    QStringList numeros;
    // Two numbers for each of the seven prefixes 04893 to 04899: the prefix alone and a longer
    // number such as 04893123456 that begins with it.
    for (int p = 3; p <= 9; ++p)
        numeros << QStringLiteral("0489%1").arg(p) << QStringLiteral("0489%1123456").arg(p);
    const QStringList diferencas = diferencasIndice(c, numeros);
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
    // The reload is what makes the edits visible: the same number goes from code 14000 to 10000
    // only after it.
    ASSERT_TRUE(RecarregaTarifacao(c));
    r = chamada("04734412345");
    TarifaLigacao(c, r);
    EXPECT_EQ(r.codpre, 10000);
    r = chamada("102");
    TarifaLigacao(c, r);
    EXPECT_EQ(c.tarifa.NomeDestino, "LISTA");
}

TEST_F(IndicePrefixosTeste, specialNumberIsTheEntrySortedLastAmongThoseTheNumberBeginsWith) {
    // Entries are compared trimmed; two that trim alike are told apart by their stored text.
    sql("INSERT INTO numesp (nes_numero, nes_codigo, nes_descri, nes_valor, nes_tarifa, nes_nopera) VALUES "
        "('1040', 40, 'QUARENTA', 1, '1', 0), ('1040 ', 41, 'QUARENTA COM ESPACO', 1, '1', 0), "
        "('104', 42, 'CENTO E QUATRO', 1, '1', 0), ('   ', 43, 'VAZIO', 1, '1', 0)");
    carrega();
    struct Caso {
        const char* numero;
        int codigo; // 0: not special
    };
    // 1040 begins with three entries: 1040, 1040 plus a space, and 104. The first two trim alike,
    // and the stored text with the space sorts last, so 41 wins. The all-blank entry would match
    // everything once trimmed; the zeros for 10 and 2222 show that it is ignored.
    for (const Caso& k : {Caso{"10401", 41}, Caso{"1040", 41}, Caso{"1041", 42}, Caso{"048104", 42},
                          Caso{"10", 0}, Caso{"2222", 0}, Caso{"103159", 9}}) {
        SCOPED_TRACE(k.numero);
        const NumeroEspecial e = BuscaNumeroEspecial(c, QString::fromLatin1(k.numero));
        EXPECT_EQ(e.achou ? e.codigo : 0, k.codigo);
    }
}

// maisLongo prefers the longest match between minimo and maximo characters: 04832123 finds 048321
// with up to 10, but only 0483 with up to 5. A number shorter than minimo is tried whole and not
// cut, so 051 misses although 05 is stored.
TEST(TabelaPrefixos, longestStoredPrefixWinsAndARepeatedPrefixKeepsTheLastRow) {
    TabelaPrefixos t;
    // Digits pack into integers; other texts and texts over 16 characters are kept apart.
    t.monta({{"0483", 1},
             {"048321", 2},
             {"0483", 3},
             {"05", 4},
             {"", 5},
             {"04A", 6},
             {"04A7", 7},
             {"00123456789012345", 8},
             {"0012345678901234", 9},
             {"*21", 10},
             {"#", 11}});
    struct Caso {
        const char* numero;
        int minimo, maximo;
        uint32_t esperado; // 0: none
        qsizetype comprimento;
    };
    const std::vector<Caso> casos{
        {"04832123", 4, 10, 2, 6},
        {"0483299", 4, 10, 3, 4},
        {"04832123", 4, 5, 3, 4},
        {"0484", 4, 10, 0, 0},
        {"0483", 5, 10, 3, 4}, // shorter than the least: itself
        {"05", 4, 10, 4, 2},
        {"051", 4, 10, 0, 0},
        {"", 4, 10, 5, 0},
        {"048", 4, 10, 0, 0},
        {"04A71", 3, 10, 7, 4},
        {"04A1", 3, 10, 6, 3},
        {"04a7", 3, 10, 0, 0}, // exact, not folded
        {"0012345678901234567", 3, 20, 8, 17},
        {"0012345678901234", 3, 20, 9, 16},
        {"00123456789012349", 3, 20, 9, 16},
        {"*2199", 3, 10, 10, 3},
        {"#", 1, 10, 11, 1},
        {"1#", 1, 10, 0, 0},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.numero);
        qsizetype n = -1;
        const uint32_t v = t.maisLongo(QString::fromLatin1(k.numero), k.minimo, k.maximo, &n);
        // Turns a miss into 0, which works because no row above has the value 0. The length is
        // checked only on a hit.
        EXPECT_EQ(v == TabelaTextos::Nenhum ? 0u : v, k.esperado);
        if (k.esperado)
            EXPECT_EQ(n, k.comprimento);
    }
    // Eleven rows went in, but 0483 came twice and its later value 3 replaced 1.
    EXPECT_EQ(t.tamanho(), 10u);
}

TEST(TabelaTextos, holdsAMillionPrefixesAndFindsEachOne) {
    TabelaTextos t;
    for (uint32_t i = 0; i < 1000000; ++i)
        t.poe(QString::number(1000000 + i * 7), i);
    EXPECT_EQ(t.tamanho(), 1000000u);
    // Keys are 7 apart, so a stored key plus 1 is never stored and must miss. Checking one key in
    // 997 keeps the test short.
    for (uint32_t i = 0; i < 1000000; i += 997) {
        EXPECT_EQ(t.busca(QString::number(1000000 + i * 7)), i);
        EXPECT_EQ(t.busca(QString::number(1000000 + i * 7 + 1)), TabelaTextos::Nenhum);
    }
}

} // namespace
