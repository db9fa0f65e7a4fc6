/*
 * Checks how a call gets its price, from rounding the duration and choosing the carrier's plan to
 * the value a plan library returns. The first two tests work on hand-made values; the others load
 * a tariff database, build a call record and hand it to TarifaLigacao, which returns the price and
 * fills in the record. They then look at the record, the destination name left in the shared
 * context, the control log or the request kept by the echo library. Plans are held in memory, so a
 * test that changes plan rows loads again before it prices a call.
 */
#include "tariff/base_tarifa.h"

#include "collector/tariff/consultas_tarifa.h"
#include "collector/tariff/linha_tarifa.h"

#include <QLibrary>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// Any started minute counts: 00:02:01 gives 3 and 01:00:30 gives 60 + 1 = 61, while 00:02:00 stays
// 2 and a zero duration stays 0. Text that is not a time throws ErroTarifa, so it cannot pass for
// a free call.
TEST(MinutosCobrados, aStartedMinuteIsBilledWhole) {
    const std::vector<std::pair<const char*, int>> casos{
        {"00:02:00", 2}, {"00:02:01", 3}, {"00:00:00", 0}, {"01:00:30", 61}, {"00:00:59", 1}};
    for (const auto& [d, m] : casos)
        EXPECT_EQ(MinutosCobrados(d), m) << d;
    EXPECT_THROW(MinutosCobrados("xx:yy"), ErroTarifa);
}

// Each number in tipos is a call group that sets one flag, so it must be a valid index of p.tipos.
// The default dates cover every date asked for here.
PlanoTarifa plano(const char* ope, const char* cod, bool basico, bool celular,
                  std::initializer_list<int> tipos, QDate inicio = QDate(2020, 1, 1),
                  QDate fim = QDate(2999, 12, 31)) {
    PlanoTarifa p;
    p.codOperadora = ope;
    p.codPlano = cod;
    p.basico = basico;
    p.celular = celular;
    for (int t : tipos)
        p.tipos[size_t(t)] = true;
    p.inicioVigencia = inicio;
    p.fimVigencia = fim;
    return p;
}

// EscolhePlano returns a position in ListaPlanos, or -1 when no plan fits, so reordering the list
// changes the expected values. A valid non-basic plan beats a basic one. Among equals the list
// order decides: the later basic plan wins (4 over 3), but the earlier non-basic one (1 over 2).
TEST(EscolhePlano, basicFallbackNonBasicWinsMobileTrunksAndTheCarrier14Exception) {
    Tarifacao t;
    t.ListaPlanos = {
        plano("14", "010", true, false, {1, 2}),
        plano("14", "100", false, false, {1, 2}),
        plano("14", "101", false, false, {1, 2}),
        plano("21", "001", true, false, {0, 1, 2}),
        plano("21", "002", true, false, {1}),
        plano("21", "003", true, true, {2}),
        plano("21", "007", false, false, {2}, QDate(2026, 12, 18)),
        plano("21", "008", false, true, {2}),
        plano("21", "009", false, false, {1}, QDate(2020, 1, 1), QDate(2026, 12, 17)),
    };
    // The first day of plan 007 and the day after the last of plan 009. Asking for this date and
    // the 17th shows that the start and end dates themselves count as valid.
    const QDate hoje(2026, 12, 18);
    struct Caso {
        const char* ope;
        const char* classe;
        bool celular;
        int grupo;
        QDate data;
        int esperado;
    };
    // For carrier 14, CCE and CCR share group 2 and DDD and DDDC share group 1, yet each pair
    // gives 1 and 2: the exception goes by class, not by group.
    const std::vector<Caso> casos{
        {"21", "LOC", false, 0, hoje, 3},                // only basic 001 has local rows
        {"21", "DDD", false, 1, hoje, 4},                // two basic plans: the later one
        {"21", "DDD", false, 1, QDate(2026, 12, 17), 8}, // the non-basic 009 was still valid
        {"21", "CCR", false, 2, hoje, 6},                // a valid non-basic plan wins over the basic one
        {"21", "CCR", false, 2, QDate(2026, 12, 17), 3}, // 007 not yet valid: basic fallback
        {"21", "CCR", true, 2, hoje, 7},                 // mobile trunk: only plans for mobile trunks
        {"21", "LOC", true, 0, hoje, -1},                // no mobile-trunk plan with local rows
        {"21", "DDI", false, 3, hoje, -1},
        {"14", "CCR", false, 2, hoje, 2},  // plan 100 passed over for CCR
        {"14", "DDDC", false, 1, hoje, 2}, // and for DDDC
        {"14", "DDD", false, 1, hoje, 1},
        {"14", "CCE", false, 2, hoje, 1},
        {"99", "DDD", false, 1, hoje, -1},
    };
    for (const Caso& k : casos)
        EXPECT_EQ(EscolhePlano(t, k.ope, k.classe, k.celular, k.grupo, k.data), k.esperado)
            << k.ope << " " << k.classe << " " << k.celular << " " << k.data.toString().toStdString();
    // Removes plan 101; plan 100 is still skipped for CCR, which leaves basic plan 010 at position
    // 0.
    t.ListaPlanos.erase(t.ListaPlanos.begin() + 2);
    EXPECT_EQ(EscolhePlano(t, "14", "CCR", false, 2, hoje), 0); // no other candidate: the basic fallback
}

class Custo : public ::testing::Test, public BaseTarifa {
protected:
    void SetUp() override { carrega(); }

    double tarifa(CallRecord& r) { return TarifaLigacao(c, r); }
    QString controle() const { return leTexto(pasta.caminho("Controle1226.txt")); }
    // The pointer leads into the library's own record, which each later call priced through that
    // library overwrites. An absent symbol gives null. The cast is unchecked, so the signature
    // here must match the exported function.
    const KolvaneRegistroCalculo* eco() {
        lib.setFileName(pasta.caminho("PLANOECO.so"));
        auto f = reinterpret_cast<const KolvaneRegistroCalculo* (*)()>(lib.resolve("EcoRegistro"));
        return f ? f() : nullptr;
    }
    QString ecoLinhas() {
        lib.setFileName(pasta.caminho("PLANOECO.so"));
        auto f = reinterpret_cast<const char* (*)()>(lib.resolve("EcoLinhas"));
        return f ? QString::fromLatin1(f()) : QString();
    }
    // Plans are priced from memory, so the change needs a load to take effect. A failed
    // ASSERT_TRUE leaves only this helper: the test is marked failed but goes on.
    void recarregaCom(const QString& sqlTexto) {
        sql(sqlTexto);
        ASSERT_TRUE(CarregaTarifacao(c));
    }
    QLibrary lib;
};

QString texto(const uint8_t* p, int cap) {
    return leTextoCurto(p, cap);
}

// Every call lasts 00:01:30, billed as 2 minutes, hence pulsos 2 throughout. One number is
// repeated with only the hour or date changed to isolate the reduced rate: 0.80 on a weekday
// morning, 0.40 at night, on Sunday and on a holiday.
TEST_F(Custo, plansPriceThroughTheSampleLibrary) {
    struct Caso {
        const char* numero;
        const char* hora;
        QDate data;
        double valor;
        const char* classe;
        int tipo;
        int codpre;
    };
    const std::vector<Caso> casos{
        {"04832221111", "10:00:00", QDate(2026, 12, 16), 0.24, "LOC", 7,
         16721}, // basic plan 002, the later one
        {"04734412345", "10:00:00", QDate(2026, 12, 16), 0.80, "DDD", 1, 14000},
        {"04734412345", "23:00:00", QDate(2026, 12, 16), 0.40, "DDD", 1, 14000}, // night band
        {"04734412345", "10:00:00", QDate(2026, 12, 20), 0.40, "DDD", 1, 14000}, // Sunday
        {"04734412345", "10:00:00", QDate(2026, 12, 25), 0.40, "DDD", 1, 14000}, // holiday
        {"01130001111", "10:00:00", QDate(2026, 12, 16), 2.20, "DDD", 1,
         10000}, // price per call plus minutes
        {"04833331111", "10:00:00", QDate(2026, 12, 16), 0.30, "DDDC", 2, 16500},
        {"0489112345", "10:00:00", QDate(2026, 12, 16), 2.20, "CCR", 5, 16721}, // non-basic 007 with +10 %
        {"0479912345", "10:00:00", QDate(2026, 12, 16), 4.40, "CCE", 4, 10000},
        {"001555123", "10:00:00", QDate(2026, 12, 16), 6.00, "DDI", 0, 1},   // group G1, type-3 rows
        {"00113051234", "10:00:00", QDate(2026, 12, 16), 8.00, "DDI", 0, 1}, // mobile: G1M, type-9 rows
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(std::string(k.numero) + " " + k.hora + " " + k.data.toString().toStdString());
        CallRecord r = chamada(k.numero, "21", "01", "00:01:30", k.hora, k.data);
        EXPECT_NEAR(tarifa(r), k.valor, 1e-9);
        EXPECT_EQ(r.classe, k.classe);
        EXPECT_EQ(r.tipo, k.tipo);
        EXPECT_EQ(r.codpre, k.codpre);
        EXPECT_EQ(r.pulsos, 2);
    }
}

TEST_F(Custo, specialAndSubSystemNumbersNeedNoPlan) {
    struct Caso {
        const char* numero;
        const char* dura;
        double valor;
        const char* classe;
        int tipo;
        int codpre;
        const char* nome;
    };
    // The longest matching entry wins: 1031599 begins with both 103 and 10315 and takes the
    // latter. Sub-system extensions get a class of one space, unlike the empty class of an
    // unresolved number, though both have type 8.
    const std::vector<Caso> casos{
        {"102", "00:02:30", 1.50, "ESP", 6, 6, "AUXILIO A LISTA"},   // per minute
        {"103", "00:02:30", 0.50, "ESP", 6, 8, "SERVICO 103"},       // per call
        {"1031599", "00:09:00", 2.00, "ESP", 6, 9, "SERVICO 10315"}, // the longest special number
        {"048190", "00:01:00", 0.00, "ESP", 6, 5, "POLICIA"},        // dialled with the area code
        {"2001", "00:05:00", 0.00, " ", 8, 0, "RAMAL DO ANEXO"},
        {"2002", "00:05:00", 0.00, " ", 8, 0, "Ramal do PABX principal"},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.numero);
        CallRecord r = chamada(k.numero, "21", "01", k.dura);
        // A leftover value, so that the 0 expected for the extensions proves the field is written
        // and not just left alone.
        r.codpre = 77;
        EXPECT_NEAR(tarifa(r), k.valor, 1e-9);
        EXPECT_EQ(r.classe, k.classe);
        EXPECT_EQ(r.tipo, k.tipo);
        EXPECT_EQ(r.codpre, k.codpre);
        EXPECT_EQ(c.tarifa.NomeDestino, k.nome);
    }
}

TEST_F(Custo, mobileTrunkCallsUseOnlyMobileTrunkPlansByTrunkText) {
    CallRecord r = chamada("04832221111", "21", "05");
    EXPECT_NEAR(tarifa(r), 1.60, 1e-9); // plan 008, row C1
    EXPECT_EQ(r.classe, "CCR");
    // Trunk 7 is stored as "7": a call on trunk "07" is a fixed-line call.
    r = chamada("04832221111", "21", "07");
    EXPECT_NEAR(tarifa(r), 0.24, 1e-9);
    EXPECT_EQ(r.classe, "LOC");
    // Carrier 14 has no mobile-trunk plan: no plan, value 0 and the fixed-line class.
    c.cfg.LogCalculo = true;
    r = chamada("04832221111", "14", "05");
    EXPECT_EQ(tarifa(r), 0.0);
    EXPECT_EQ(r.classe, "LOC");
    EXPECT_EQ(r.codpre, 16721);
    // The log shows that the call was taken as mobile and found no plan. Its class is still LOC,
    // which comes from the fixed-line resolution; the mobile one calls this number CCR.
    EXPECT_TRUE(controle().contains("Tronco celular\r\n"));
    EXPECT_TRUE(controle().contains("Nao havia localizado plano\r\n"));
}

TEST_F(Custo, carrier14SkipsPlan100ForCcrAndDddc) {
    // All four calls cost 1.23, so the price cannot tell which plan was used and the log has to.
    // Calls that are priced and classified are logged only with this switch.
    c.cfg.LogCalculoGeral = true;
    for (const char* numero : {"0489112345", "04833331111", "0479912345", "01130001111"}) {
        CallRecord r = chamada(numero, "14");
        EXPECT_NEAR(tarifa(r), 1.23, 1e-9);
    }
    const QStringList planos = controle().split("\r\n").filter("Plano: ");
    ASSERT_EQ(planos.size(), 4);
    EXPECT_TRUE(planos[0].startsWith("Plano: 010  Classe: CCR"));
    EXPECT_TRUE(planos[1].startsWith("Plano: 010  Classe: DDDC"));
    EXPECT_TRUE(planos[2].startsWith("Plano: 100  Classe: CCE"));
    EXPECT_TRUE(planos[3].startsWith("Plano: 100  Classe: DDD"));
}

TEST_F(Custo, requestRecordCarriesTheCallAndItsDestination) {
    pasta.escreve("TARVEL.INI", "[Parametros Gerais]\r\nCalcLocal14=3\r\n");
    ASSERT_TRUE(CarregaTarifacao(c));
    CallRecord r = chamada("01130001111", "14", "01", "00:01:30", "12:00:00", QDate(2026, 12, 24));
    EXPECT_NEAR(tarifa(r), 1.23, 1e-9);
    // A call of 00:01:30 bills 2 minutes with the sample library, so the 7 shows that the
    // library's own count ends up in the record.
    EXPECT_EQ(r.pulsos, 7);
    const KolvaneRegistroCalculo* reg = eco();
    ASSERT_TRUE(reg);
    EXPECT_EQ(texto(reg->classeLigacao, 8), "DDD");
    EXPECT_EQ(texto(reg->numero, 20), "01130001111");
    // Dates travel as days since 30/12/1899 with the time as a fraction, so noon adds 0.5. The
    // duration below is likewise 90 seconds as part of a day.
    EXPECT_DOUBLE_EQ(reg->inicio, 46380.5); // 24/12/2026 12:00
    EXPECT_DOUBLE_EQ(reg->duracao, 90.0 / 86400.0);
    // Days run from 1 for Sunday to 7 for Saturday, and a holiday counts as 1. The 24th is a
    // Thursday, 5; the next day is a holiday, so 1 and not Friday's 6.
    EXPECT_EQ(reg->diaSemana, 5);   // Thursday
    EXPECT_EQ(reg->diaSeguinte, 1); // eve of a holiday
    EXPECT_EQ(texto(reg->referencia, 40), "D4");
    EXPECT_EQ(reg->mesmaUF, 0);
    EXPECT_EQ(reg->capitais, 1);
    EXPECT_EQ(texto(reg->uf, 2), "SP");
    EXPECT_EQ(texto(reg->nomeDestino, 100), "SAO PAULO");
    EXPECT_EQ(texto(reg->dddDestino, 3), "011");
    EXPECT_EQ(texto(reg->calcLocal, 200), "3");
    EXPECT_NE(reg->linhas, 0u);
    EXPECT_EQ(ecoLinhas(), "CEM;CEM");
    auto antigo = reinterpret_cast<int (*)()>(lib.resolve("EcoHandleAntigoAinda"));
    ASSERT_TRUE(antigo);
    EXPECT_EQ(antigo(), 0); // the handle dies with the call

    // Makes the installation city a capital too. capitais is 2 when both ends are capitals, 1 when
    // only the destination is, and 0 for Joinville even with this flag set.
    c.tarifa.CapitalInstalacao = true;
    r = chamada("04734412345", "14", "01", "00:01:30", "12:00:00", QDate(2026, 12, 25));
    tarifa(r);
    // reg is not fetched again: it still points at the library's record, now filled by this second
    // call.
    EXPECT_EQ(reg->diaSemana, 1);   // a holiday counts as Sunday
    EXPECT_EQ(reg->diaSeguinte, 7); // Saturday
    EXPECT_EQ(reg->mesmaUF, 1);
    EXPECT_EQ(reg->capitais, 0);
    r = chamada("01130001111", "14");
    tarifa(r);
    EXPECT_EQ(reg->capitais, 2);
}

TEST_F(Custo, internationalToMobileHandsTheTypeNineRowsOrElseTheOthers) {
    recarregaCom(
        "UPDATE planotar SET plt_nomdll = 'PLANOECO.DLL' WHERE ope_codigo = '21' AND plt_codigo = 1");
    CallRecord r = chamada("00113051234");
    EXPECT_NEAR(tarifa(r), 1.23, 1e-9);
    EXPECT_EQ(ecoLinhas(), "G1M");
    EXPECT_EQ(texto(eco()->degrau, 8), "G1M"); // as handed in
    EXPECT_EQ(texto(eco()->classeLigacao, 8), "DDI");
    EXPECT_EQ(texto(eco()->tipoCelular, 40), "");

    // Without type-9 rows no plan has group 9: the group-3 plan prices it with its other rows.
    recarregaCom("DELETE FROM optarifa WHERE opt_tipo = 9");
    c.cfg.LogCalculoGeral = true;
    r = chamada("00113051234");
    EXPECT_NEAR(tarifa(r), 1.23, 1e-9);
    EXPECT_EQ(ecoLinhas(), "L9;D1;G1");
    // The step is still G1M although the rows handed over no longer include it: it comes from the
    // destination, not from the plan's rows.
    EXPECT_TRUE(controle().contains("Plano: 001  Classe: DDI Degrau: G1M")) << controle().toStdString();
}

// A ticket may be processed after the day of the call, so validity is checked against the call's
// date, both ends included. With a start of 18/12 the 17th costs 1.40 and the 18th 2.20; with an
// end of 15/12 the 15th costs 2.20 and the 16th 1.40.
TEST_F(Custo, planIsChosenByTheCallDateSoBufferedTicketsKeepTheirPlan) {
    // Processed on 18/12/2026. Plan 007 begins today: a call of yesterday still has basic 002.
    recarregaCom("UPDATE planotar SET plt_ativac = '2026-12-18' WHERE ope_codigo = '21' AND plt_codigo = 7");
    CallRecord r = chamada("0489112345", "21", "01", "00:02:00", "10:00:00", QDate(2026, 12, 17));
    EXPECT_NEAR(tarifa(r), 1.40, 1e-9);
    r = chamada("0489112345", "21", "01", "00:02:00", "10:00:00", QDate(2026, 12, 18));
    EXPECT_NEAR(tarifa(r), 2.20, 1e-9);
    // Plan 007 ended on 15/12: a call of that day is still priced by it, one of the 16th not.
    recarregaCom("UPDATE planotar SET plt_ativac = '2020-01-01', plt_fimvig = '2026-12-15' "
                 "WHERE ope_codigo = '21' AND plt_codigo = 7");
    r = chamada("0489112345", "21", "01", "00:02:00", "10:00:00", QDate(2026, 12, 15));
    EXPECT_NEAR(tarifa(r), 2.20, 1e-9);
    r = chamada("0489112345", "21", "01", "00:02:00", "10:00:00", QDate(2026, 12, 16));
    EXPECT_NEAR(tarifa(r), 1.40, 1e-9);
}

TEST_F(Custo, controleFileTakesOnlyUnclassifiedOrFreeCallsUnlessLoggingEverything) {
    auto liga = [&](const char* numero) {
        CallRecord r = chamada(numero);
        return tarifa(r);
    };
    liga("04832221111");
    EXPECT_FALSE(QFile::exists(pasta.caminho("Controle1226.txt"))); // logging off
    c.cfg.LogCalculo = true;
    liga("04832221111"); // priced and classified: left out
    liga("05512345678"); // class 8
    liga("048190");      // value 0
    // A line of 48 dashes parts the blocks; skipping empty parts keeps a leading or trailing one
    // from being counted.
    const QStringList blocos = controle().split(QString(48, '-') + "\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(blocos.size(), 2);
    EXPECT_TRUE(blocos[0].startsWith("05512345678  21  16/12/2026  10:00:00  00:02:00\r\n"));
    EXPECT_TRUE(blocos[0].contains("Prefixo: " + QString(8, ' ') + "\r\n"));
    EXPECT_TRUE(blocos[0].endsWith("Classe:   Valor: 0,00\r\n"));
    EXPECT_TRUE(blocos[1].contains("Numero especial\r\nClasse: ESP  Valor: 0,00\r\n"));
    c.cfg.LogCalculo = false;
    c.cfg.LogCalculoGeral = true;
    liga("04832221111");
    const QString tudo = controle();
    EXPECT_TRUE(tudo.contains(
        "Prefixo: 04832  F  16721    \r\nCidade: 16721  FLORIANOPOLIS  482  SC  01\r\n"
        "Local\r\nClasse: LOC  Deg: L9  TipoC:   Sigla: \r\nPlano: 002  Classe: LOC Degrau: L9\r\n"
        "Classe: LOC  Valor: 0,24\r\n"))
        << tudo.toStdString();
}

TEST_F(Custo, missingLibraryBrokenLibraryAndBadInputGiveZeroWithALine) {
    c.cfg.LogCalculo = true;
    // The load succeeds even though the library does not exist; the failure shows only when a call
    // needs the plan.
    recarregaCom(
        "UPDATE planotar SET plt_nomdll = 'NAOEXISTE.DLL' WHERE ope_codigo = '21' AND plt_codigo = 2");
    CallRecord r = chamada("04832221111");
    EXPECT_EQ(tarifa(r), 0.0);
    EXPECT_EQ(r.pulsos, 0);
    EXPECT_EQ(r.classe, "LOC");
    EXPECT_TRUE(controle().contains("Nao achou handle do plano\r\n"));

    recarregaCom(
        "UPDATE planotar SET plt_nomdll = 'PLANORUIM.DLL' WHERE ope_codigo = '21' AND plt_codigo = 2");
    r = chamada("04832221111");
    // Set beforehand to show that a failed call resets the count to 0 instead of keeping an old
    // one.
    r.pulsos = 9;
    EXPECT_EQ(tarifa(r), 0.0);
    EXPECT_EQ(r.pulsos, 0);
    EXPECT_EQ(r.classe, "LOC"); // what was found before the failure stays
    EXPECT_TRUE(controle().contains("'1,5' não é um número inteiro válido\r\n")) << controle().toStdString();

    // 102 is charged by duration, so a malformed one makes pricing fail after the class was found:
    // ESP stays and the value is 0.
    r = chamada("102", "21", "01", "99:99");
    EXPECT_EQ(tarifa(r), 0.0);
    EXPECT_EQ(r.classe, "ESP");
    EXPECT_TRUE(controle().contains("'99:99' não é uma hora válida"));

    r = chamada("04734412345", "21", "01", "00:01:00", "hora");
    EXPECT_EQ(tarifa(r), 0.0);

    sql("DROP TABLE prefixo");
    c.tarifa.indice.reset(); // else the prefixes held in memory answer until the next load
    r = chamada("04734412345");
    EXPECT_EQ(tarifa(r), 0.0);
    EXPECT_EQ(r.tipo, 8);
}

TEST_F(Custo, unresolvedDestinationIsPricedAsLongDistanceWithClassEight) {
    CallRecord r = chamada("05512345678");
    EXPECT_EQ(tarifa(r), 0.0); // the sample library has no row for an empty step
    EXPECT_EQ(r.classe, "");
    EXPECT_EQ(r.tipo, 8);
    EXPECT_EQ(c.tarifa.NomeDestino, "Destino não encontrado");
    // Zero for another reason: the destination is known but carrier 99 has no plan, so the class
    // stays, unlike the empty one above.
    r = chamada("04832221111", "99");
    EXPECT_EQ(tarifa(r), 0.0);
    EXPECT_EQ(r.classe, "LOC"); // no plan: the class of the fixed-line resolution
}

} // namespace
