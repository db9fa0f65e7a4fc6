/*
 * Runs tables of numbers through the steps that prepare a call for pricing and display.
 * NormalizaEntrada cleans a received number, OperadoraSaida splits the carrier from a dialled one,
 * FormaTarifa builds the form used for tariffs, and AplicaSigilo masks digits. The last part
 * checks the charging rules and the finalization of whole tickets, which fill in type, duration
 * and tariff number. Several of these functions change their argument in place, so the tests reset
 * or copy the number before the next call.
 */
#include "collector/records/finalizacao.h"
#include "collector/records/normalizacao.h"
#include "collector/records/sigilo.h"
#include "pipeline_fixture.h"

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::teste;

namespace {
const QString L = QStringLiteral("32221234"); // a local number of 048

// The other fields keep their defaults, which the cases below rely on: area 048 and eight local
// digits. The fixed date matters where a rule depends on hoje.
Localidade local048() {
    Localidade l;
    l.hoje = QDate(2026, 12, 18);
    return l;
}
} // namespace

TEST(Normalizacao, incomingNumbersOfTheOwnAreaBecomeLocal) {
    // The installation's own area code is dropped, with or without its 0, while another area gets
    // a 0 in front if it has none: 11 becomes 011. Trailing spaces go, and the result is cut to 20
    // characters, so the 24-digit input gives 0 plus its first 19 digits.
    const struct {
        QString ddd;
        int digitos;
        QString entrada, saida;
    } casos[] = {
        {"048", 8, "48" + L, L},
        {"048", 8, "11" + L, "011" + L},
        {"048", 8, "048" + L + "   ", L},
        {"048", 8, L, L},
        {"048", 8, "021" + L, "021" + L},
        {"048", 8, "", ""},
        {"048", 8, "123456789012345678901234", "01234567890123456789"},
        // A local number is as long as DigitosLocais says, nine digits in area 011 whatever
        // the setting: no "0" in front, so the agenda finds it and it is priced as local.
        {"011", 8, "912345678", "912345678"},
        {"011", 9, "11912345678", "912345678"},
        {"011", 9, "21912345678", "021912345678"},
        {"047", 9, "912345678", "912345678"},
        {"047", 7, "32221234", "032221234"},
    };
    for (const auto& k : casos) {
        Localidade l = local048();
        l.DDDInstalacao = k.ddd;
        l.DigitosLocais = k.digitos;
        EXPECT_EQ(NormalizaEntrada(k.entrada, l), k.saida) << qPrintable(k.ddd + " " + k.entrada);
    }
}

TEST(Normalizacao, tariffFormAddsTheAreaCodeWhereNeeded) {
    const QStringList subSistema{"4500"};
    // The short number 102 and the listed 4500 stay as they are, while 4501 is not listed and gets
    // 048. Unlike NormalizaEntrada, this function puts no 0 before 11 plus eight digits.
    const struct {
        QString numero, forma;
    } casos[] = {
        {L + "    ", "048" + L},      {"102", "102"},     {"4500", "4500"},      {"4501", "0484501"},
        {"9021483222", "9021483222"}, {"0" + L, "0" + L}, {"48" + L, "048" + L}, {"11" + L, "11" + L},
        {"333333", "048333333"},
    };
    for (const auto& k : casos)
        EXPECT_EQ(FormaTarifa(k.numero, local048(), subSistema), k.forma) << qPrintable(k.numero);
    Localidade sp = local048();
    sp.DDDInstalacao = QStringLiteral("011");
    EXPECT_EQ(FormaTarifa("912345678", sp, {}), "011912345678"); // nine local digits in 011
}

TEST(Normalizacao, carrierOfAnOutgoingCall) {
    TabelasTronco tab;
    tab.OperadoraPadrao = QStringLiteral("41");
    tab.OperadoraTronco[3] = QStringLiteral("14");
    tab.OperadoraTronco[4] = QStringLiteral("15");
    // With false here a carrier dialled on trunk 4 is not taken out: 02148 plus the local number
    // stays whole and the trunk's 15 is returned. On trunk 3, left at its default, the same number
    // yields 21 and the bare local number.
    tab.TroncoSemOperadora[4] = false;
    tab.NumerosSemOperadora = QStringList{"0800"};
    // After 90, the digits 21 are taken as the carrier, 11 is removed but the trunk's 14 stays,
    // and 02 is left in the number. Trunks 0 and 47 get the default carrier 41 and an unchanged
    // number.
    const struct {
        int tronco;
        QString numero, operadora, resto;
    } casos[] = {
        {3, "02148" + L, "21", L},
        {3, "0021123456789", "21", "00123456789"},
        {3, "9021483222", "21", "90483222"},
        {3, "9090483222", "14", "90483222"},
        {3, "9011483222", "14", "90483222"},
        {3, "9002483222", "14", "9002483222"},
        {3, "08001234567", "14", "08001234567"},
        {3, L, "14", L},
        {4, "02148" + L, "15", "02148" + L},
        {4, "048" + L, "15", L},
        {0, "02148" + L, "41", "02148" + L},
        {47, "02148" + L, "41", "02148" + L},
    };
    for (const auto& k : casos) {
        QString n = k.numero;
        EXPECT_EQ(OperadoraSaida(n, k.tronco, tab, local048()), k.operadora) << qPrintable(k.numero);
        EXPECT_EQ(n, k.resto) << qPrintable(k.numero);
    }
}

TEST(Normalizacao, routesAndVoipPrefixesRewriteTheNumberFirst) {
    TabelasTronco tab;
    tab.OperadoraTronco[5] = QStringLiteral("14");
    tab.TroncoSemOperadora[5] = false;
    tab.RotasTronco[5] = QStringLiteral("77;7");
    // The item -99 removes that prefix, and +0>8 puts a 0 before a number longer than 8 digits.
    // The routes act first: 77 plus eight digits loses the 77, has 8 left and gets no 0.
    tab.PrefixosVoip[5] = QStringLiteral("-99;+0>8");
    const struct {
        QString numero, resto;
    } casos[] = {
        {"77" + L, L},                  // one route removed, the first that matches
        {"7" + L + "5", "0" + L + "5"}, // more than 8 digits after the route get the "0"
        {"99" + L, L},                  // removal item: its first character is a marker
    };
    for (const auto& k : casos) {
        QString n = k.numero;
        OperadoraSaida(n, 5, tab, local048());
        EXPECT_EQ(n, k.resto) << qPrintable(k.numero);
    }
    tab.PrefixosVoip[5] = QStringLiteral("+0>x");
    QString n = L;
    OperadoraSaida(n, 5, tab, local048());
    EXPECT_EQ(n, "0" + L); // a limit that is not a number counts as 0
}

TEST(Normalizacao, oldMobileRuleKeepsTheTrunkCarrierUntilDataOpCel) {
    TabelasTronco tab;
    tab.OperadoraTronco[6] = QStringLiteral("31");
    tab.TroncosCelulares = QStringList{"06"};
    Localidade l = local048();
    // hoje is 2026-12-18, so this date is still ahead and the trunk's 31 applies. With the 2003
    // date below, the 21 dialled after the 0 is used instead.
    l.DataOpCel = QDate(2027, 1, 1);
    QString n = "04899887766";
    EXPECT_EQ(OperadoraSaida(n, 6, tab, l), "31");
    EXPECT_EQ(n, "99887766");
    l.DataOpCel = QDate(2003, 11, 6);
    n = "02148998877";
    EXPECT_EQ(OperadoraSaida(n, 6, tab, l), "21");
}

TEST(Sigilo, masksByClassAndSecretNumbers) {
    MascarasSigilo m;
    m.TDDD = QStringLiteral("NNNNNNNN**");
    m.TRecebe = QStringLiteral("****");
    const QStringList secretos{"32221234"};
    const QStringList ramais{"201"};
    QString n = QStringLiteral("4899887766          ");
    // The mask covers the digits from the left and the padding stays. The calls that return false
    // must leave the number untouched, which is checked once after all three.
    EXPECT_TRUE(AplicaSigilo(n, "201", "DDD", true, false, m, secretos, ramais));
    EXPECT_EQ(n, "48998877**          ");
    n = QStringLiteral("4899887766");
    EXPECT_FALSE(AplicaSigilo(n, "202", "DDD", true, false, m, secretos, ramais));
    EXPECT_FALSE(AplicaSigilo(n, "201", "DDD", false, false, m, secretos, ramais));
    EXPECT_FALSE(AplicaSigilo(n, "201", "LOC", true, false, m, secretos, ramais));
    EXPECT_EQ(n, "4899887766");
    n = QStringLiteral("32221234    ");
    // A number on the secret list is hidden whole, whatever the extension or class, and loses its
    // padding.
    EXPECT_TRUE(AplicaSigilo(n, "999", "LOC", true, false, m, secretos, ramais));
    EXPECT_EQ(n, "********");
    n = QStringLiteral("4899");
    // With the received flag set, the TRecebe mask is used although the class is DDD.
    EXPECT_TRUE(AplicaSigilo(n, "201", "DDD", true, true, m, secretos, ramais));
    EXPECT_EQ(n, "****");
}

TEST(Finalizacao, chargingRulesOfReceivedCallsFollowTheirSwitches) {
    // For received calls, category 8 keeps its value only with recCobrar and category 3 only with
    // rec. The originated call keeps its 2.0 with both switches off.
    const struct {
        CallKind kind;
        int categoria;
        bool rec, recCobrar;
        double valor;
    } casos[] = {
        {CallKind::Received, 8, false, true, 2.0},    {CallKind::Received, 8, true, false, 0.0},
        {CallKind::Received, 3, true, false, 2.0},    {CallKind::Received, 3, false, true, 0.0},
        {CallKind::Originated, 3, false, false, 2.0},
    };
    for (const auto& k : casos) {
        CallRecord r;
        r.dura = QStringLiteral("00:01:00");
        r.valor = 2.0;
        r.categoria = uint8_t(k.categoria);
        EXPECT_FALSE(RegrasCobranca(r, k.kind, k.rec, k.recCobrar));
        EXPECT_EQ(r.valor, k.valor) << k.categoria << k.rec << k.recCobrar;
    }
    CallRecord r;
    r.dura = QStringLiteral("00:01:00");
    r.valor = 2.0;
    // Category 5 is the case that returns true: the value becomes 0, the class is emptied and the
    // destination is replaced by a fixed text.
    r.categoria = 5;
    r.classe = QStringLiteral("DDD");
    EXPECT_TRUE(RegrasCobranca(r, CallKind::Originated, true, true));
    EXPECT_EQ(r.destino, QString::fromUtf8("Chamada não tarifada"));
    EXPECT_EQ(r.valor, 0.0);
    EXPECT_TRUE(r.classe.isEmpty());
}

class FinalizacaoColetor : public PipelineTeste {
protected:
    CallRecord r;
};

TEST_F(FinalizacaoColetor, zeroDurationBecomesOneSecondExceptForIdentification) {
    r.limpa();
    r.tronco = QStringLiteral("03");
    r.ndisc = QStringLiteral("32221234            ");
    r.dura = QStringLiteral("00:00:00");
    r.codpre = 9;
    EXPECT_EQ(FinalizaBilheteBinario(c, r, CallKind::Originated).kind, CallKind::Originated);
    EXPECT_EQ(r.dura, "00:00:01");
    EXPECT_EQ(r.tipo, 8);
    EXPECT_EQ(r.ntarifa, "04832221234");

    // The same record is used again, so the duration is set back to zero; an identification keeps
    // it and gets type 58 and no value.
    r.dura = QStringLiteral("00:00:00");
    r.ramal = QStringLiteral("IDASS");
    EXPECT_EQ(FinalizaBilheteBinario(c, r, CallKind::Identification).kind, CallKind::Identification);
    EXPECT_EQ(r.dura, "00:00:00");
    EXPECT_EQ(r.valor, 0.0);
    EXPECT_EQ(r.tipo, 58);
}

TEST_F(FinalizacaoColetor, trunkOutsideTheTablesDiscardsAByteTicket) {
    r.limpa();
    r.tronco = QStringLiteral("47");
    r.destino = QStringLiteral("anterior");
    r.codpre = 5;
    // A discarded ticket is still cleaned: it gets the incoming type 58 and loses the destination
    // and codpre of the call before.
    EXPECT_EQ(FinalizaBilheteBinario(c, r, CallKind::Received).kind, CallKind::Discarded);
    EXPECT_EQ(r.tipo, 58);
    EXPECT_TRUE(r.destino.isEmpty());
    EXPECT_EQ(r.codpre, 0);
}

// The record is reused from call to call, so whatever finalization does not fill in has to be
// cleared, or the old carrier, value and codes would be stored with the new call. The type is
// still set, to 8.
TEST_F(FinalizacaoColetor, textTicketOnAnUnknownTrunkKeepsNothingOfThePreviousCall) {
    r.opera = QStringLiteral("21");
    r.classe = QStringLiteral("DDD");
    r.destino = QStringLiteral("FLORIANOPOLIS");
    r.valor = 3.5;
    r.codage = 4;
    r.codpre = 7;
    r.pulsos = 2;
    r.tronco = QStringLiteral("50");
    r.ndisc = QStringLiteral("32221234            ");
    FinalizaBilheteTexto(c, r, false);
    EXPECT_TRUE(r.opera.isEmpty());
    EXPECT_TRUE(r.classe.isEmpty());
    EXPECT_TRUE(r.destino.isEmpty());
    EXPECT_EQ(r.valor, 0.0);
    EXPECT_EQ(r.codage, 0);
    EXPECT_EQ(r.codpre, 0);
    EXPECT_EQ(r.pulsos, 0);
    EXPECT_EQ(r.tipo, 8);
}
