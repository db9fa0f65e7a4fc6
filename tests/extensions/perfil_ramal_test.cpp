// The pure rules of extension control: profile texts, wake-up records, durations, limits,
// renewals and the period window.
#include "collector/extensions/perfil_ramal.h"
#include "collector/extensions/posto_servico.h"

#include <gtest/gtest.h>

using namespace kolvane;

// Drives the rules of extension control with plain values, without database or clock, mostly as
// tables of inputs beside expected results. Wake-up times take two steps:
// RegistroDespertadorDaTabela builds the record from texts, then AplicaTipoDespertador checks its
// kind and adds the kind bits. The credit, renewal and period rules get their state and dates as
// arguments and hand back a decision, so a case can sit just under a limit or exactly on it.
TEST(PerfilRamal, profileText_givesTwoSetsOrNothingWhenMalformed) {
    const auto s = CategoriasDoPerfil(QStringLiteral("101000010001"));
    ASSERT_TRUE(s);
    EXPECT_EQ((*s)[0], 0x05); // characters 1 and 3
    EXPECT_EQ((*s)[1], 0x22); // characters 8 and 12
    // Length alone is not enough: the last two texts have twelve characters, but a letter or a
    // leading space is refused too, so nothing is trimmed.
    for (const char* ruim : {"", "10100001000", "1010000100011", "10100001000x", " 01000010001"})
        EXPECT_FALSE(CategoriasDoPerfil(QString::fromLatin1(ruim))) << ruim;
}

TEST(PerfilRamal, wakeUpRecordFromTable_readsTimesAndKindBits) {
    struct Caso {
        int tipo;
        const char* hora;
        const char* intervalo;
        // Kind, minute, hour, interval minute, interval hour, with 0x60 for an empty byte. The
        // kind sets the top bits of the hour: 23 | 0x80 = 0x97 for kind 2.
        std::array<uint8_t, 5> esperado;
    } casos[] = {
        {1, "06:30", "", {1, 30, 6, 0x60, 0x60}},
        {1, " 6: 5", "", {1, 5, 6, 0x60, 0x60}},
        {2, "23:59", "", {2, 59, 23 | 0x80, 0x60, 0x60}},
        {3, "07:00", "", {3, 0, 7 | 0x40, 0x60, 0x60}},
        {4, "06:30", "00:10", {4, 30, 6 | 0xC0, 10, 0}},
        // kind 4 without an interval: bytes 3 and 4 stay empty
        {4, "06:30", "", {4, 30, 6 | 0xC0, 0x60, 0x60}},
        {4, "06:30", ":", {4, 30, 6 | 0xC0, 0x60, 0x60}},
        // no ':' or no number: no time
        {1, "0630", "", {1, 0x60, 0x60, 0x60, 0x60}},
        {1, "ab:cd", "", {1, 0x60, 0x60, 0x60, 0x60}},
        {1, "99:99", "", {1, 0x60, 0x60, 0x60, 0x60}},
        // cancel: the whole record is empty
        {0, "06:30", "00:10", {0x60, 0x60, 0x60, 0x60, 0x60}},
    };
    for (const Caso& k : casos) {
        auto r = RegistroDespertadorDaTabela(k.tipo, QString::fromLatin1(k.hora),
                                             QString::fromLatin1(k.intervalo));
        // Changes the record in place and accepts kind 0, which empties it. The result must be
        // checked, because an unknown kind such as 7 is refused here and not while the record is
        // built.
        ASSERT_TRUE(AplicaTipoDespertador(r));
        EXPECT_EQ(r, k.esperado) << k.tipo << " " << k.hora << " " << k.intervalo;
    }
    auto r = RegistroDespertadorDaTabela(7, QStringLiteral("06:30"), {});
    EXPECT_FALSE(AplicaTipoDespertador(r));
}

TEST(PerfilRamal, durationTexts) {
    EXPECT_EQ(SegundosDaDuracao(QStringLiteral("01:02:03")), 3723);
    EXPECT_EQ(SegundosDaDuracao(QStringLiteral("0a:02:03")), 0);
    EXPECT_EQ(SegundosDaDuracao(QStringLiteral("00:02")), 0);
    // 121 seconds have started a third minute, while exactly 62 minutes stay 62.
    EXPECT_EQ(MinutosIniciados(QStringLiteral("00:02:01")), 3);
    EXPECT_EQ(MinutosIniciados(QStringLiteral("01:02:00")), 62);
    EXPECT_DOUBLE_EQ(ExtraCabine(1, 0.5, QStringLiteral("00:02:01")), 1.5);
    // Type 2 is a flat amount per call, so 43 started minutes do not multiply it.
    EXPECT_DOUBLE_EQ(ExtraCabine(2, 1.0, QStringLiteral("00:42:59")), 1.0);
    EXPECT_DOUBLE_EQ(ExtraCabine(3, 1.0, QStringLiteral("00:42:59")), 0.0);
}

TEST(PerfilRamal, creditLimits) {
    struct Caso {
        // Filled by position: limit and total of value, of seconds, then of calls. Reordering the
        // fields would silently shift the cases.
        CreditoRamal antes;
        double valor;
        int segundos;
        bool limite;
    } casos[] = {
        {{0, 0, 0, 0, 5, 4}, 0.1, 10, true}, // the fifth call of a 5-call limit
        {{0, 0, 0, 0, 5, 3}, 0.1, 10, false},
        {{10, 9.5, 0, 0, 0, 0}, 0.5, 10, true}, // value reaches the limit exactly
        {{10, 9.4, 0, 0, 0, 0}, 0.5, 10, false},
        {{0, 0, 600, 590, 0, 0}, 0, 10, true},
        {{0, 0, 0, 0, 0, 0}, 99, 9999, false},    // no limits: counters only
        {{-1, 0, -1, 0, -1, 0}, 99, 9999, false}, // negative limits are no limits
    };
    for (const Caso& k : casos)
        EXPECT_EQ(AvaliaCredito(k.antes, k.valor, k.segundos).limiteAtingido, k.limite)
            << k.antes.vlimit << " " << k.antes.dlimit << " " << k.antes.qlimit;
    const ResultadoCredito r = AvaliaCredito({0, 1.111, 0, 60, 0, 2}, 0.3349, 5);
    // Rounded, not cut: 1.111 + 0.3349 is 1.4459, which gives 1.45.
    EXPECT_DOUBLE_EQ(r.vatual, 1.45);
    EXPECT_EQ(r.datual, 65);
    EXPECT_EQ(r.qatual, 3);
}

TEST(PerfilRamal, renewalByPeriod) {
    const auto dh = [](int a, int m, int d, int h = 12) { return QDateTime(QDate(a, m, d), QTime(h, 0)); };
    struct Caso {
        // 1 renews by day, 2 by week from Sunday, 3 by month. A crossed calendar boundary decides,
        // not the time passed: 30 November to 1 December is due, 1 to 31 December is not.
        int valcred;
        QDateTime dhbloq;
        QDate hoje;
        bool devida;
    } casos[] = {
        {1, dh(2026, 12, 17), QDate(2026, 12, 18), true},
        {1, dh(2026, 12, 18, 0), QDate(2026, 12, 18), false},
        {2, dh(2026, 12, 19), QDate(2026, 12, 20), true},  // Saturday -> Sunday
        {2, dh(2026, 12, 20), QDate(2026, 12, 26), false}, // Sunday -> Saturday: same week
        {2, dh(2026, 12, 20), QDate(2026, 12, 27), true},
        {2, dh(2026, 12, 31), QDate(2027, 1, 2), false}, // across the year, same Sunday week
        {3, dh(2026, 11, 30), QDate(2026, 12, 1), true},
        {3, dh(2026, 12, 1), QDate(2026, 12, 31), false},
        {3, dh(2025, 12, 20), QDate(2026, 1, 2), true},
        {1, QDateTime(), QDate(2026, 12, 18), true}, // never blocked
        {4, dh(2020, 1, 1), QDate(2026, 12, 18), false},
    };
    for (const Caso& k : casos)
        EXPECT_EQ(RenovacaoDevida(k.valcred, k.dhbloq, k.hoje), k.devida)
            << k.valcred << " " << qPrintable(k.dhbloq.toString()) << " " << qPrintable(k.hoje.toString());
}

TEST(PerfilRamal, periodWindow) {
    const QDateTime ini(QDate(2026, 12, 18), QTime(8, 0)), fim(QDate(2026, 12, 18), QTime(18, 0));
    const QDateTime antes(QDate(2026, 12, 18), QTime(7, 0)), dentro(QDate(2026, 12, 18), QTime(9, 0));
    // The first argument says whether the extension is free. A task comes out when that disagrees
    // with the window; 0 means the state already fits or, in the last case, that the window has no
    // start.
    EXPECT_EQ(TarefaDoPeriodo(true, ini, fim, antes), TarefaBloquear);
    EXPECT_EQ(TarefaDoPeriodo(true, ini, fim, dentro), 0);
    EXPECT_EQ(TarefaDoPeriodo(false, ini, fim, dentro), TarefaLiberar);
    EXPECT_EQ(TarefaDoPeriodo(false, ini, fim, antes), 0);
    EXPECT_EQ(TarefaDoPeriodo(true, QDateTime(), fim, antes), 0);
}
