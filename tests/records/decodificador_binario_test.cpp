/*
 * Checks the decoding of binary exchange tickets of 16 and 32 bytes into a call record and a call
 * kind. Each test builds raw bytes, changes the few it is about and passes them to
 * DecodificaBilhete through a small harness holding the programming image, the parameters and the
 * record. The image supplies extension numbers and the owners of account codes, and the parameters
 * supply the exchange model and today's date. Smaller tests call the digit, extension and date
 * helpers directly, and a last one feeds patterns and seeded noise to every party byte.
 */
#include "collector/records/decodificador_binario.h"
#include "pipeline_fixture.h"

#include <gtest/gtest.h>
#include <random>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// A fixed today keeps the date rules independent of the machine's clock.
const QDate hoje(2026, 12, 18);

// Holds all that one decode needs. The record is reused from call to call, so a test that decodes
// twice also shows that the second result replaces the first.
struct Decodificador {
    ImagemProgramacao imagem;
    ParametrosBilhete p;
    CallRecord r;
    Decodificador(int modelo = 9) {
        for (int i = 0; i < 96; ++i)
            imagem.NumerosRamais[size_t(i)] = uint16_t(200 + i);
        // 0xBB marks an account code slot without an owner, so every code starts out unassigned.
        imagem.EstadoCodigos.fill(0xBB);
        imagem.DataHoraPABX = QDateTime(QDate(2026, 12, 17), QTime(8, 0));
        // The parameters point at this object's own image. A copy of the harness would still point
        // at the image of the original, so build it in place.
        p = ParametrosBilhete{modelo, &imagem, QString(), hoje};
    }
    BilheteDecodificado decodifica(const uint8_t* t, int tamanho = 32) {
        return DecodificaBilhete(t, tamanho, p, r);
    }
};

// Builds the short ticket: the party in byte 1, number digits from byte 2, month and day in bytes
// 8 and 9, then start and end as hour, minute and second in plain binary. The nibbles of 0x32 and
// 0x22 read as 3222, and the zero nibbles after them add no digit.
std::array<uint8_t, 16> Bilhete16(uint8_t parte, std::array<uint8_t, 3> inicio, std::array<uint8_t, 3> fim) {
    std::array<uint8_t, 16> t{};
    t[0] = 0x02;
    t[1] = parte;
    t[2] = 0x32;
    t[3] = 0x22;
    t[8] = 0x0C; // month 12, no digit in the high nibble
    t[9] = 5;
    std::copy(inicio.begin(), inicio.end(), t.begin() + 10);
    std::copy(fim.begin(), fim.end(), t.begin() + 13);
    return t;
}

} // namespace

TEST(DecodificadorBinario, ticket32ReadsTrunkNumberTimeDateAndCategory) {
    Decodificador d;
    // The argument ends the dialled number: 123 gives 32221123.
    auto t = Bilhete32(123);
    t[26] = 7;
    const auto res = d.decodifica(t.data());
    EXPECT_EQ(res.kind, CallKind::Originated);
    EXPECT_EQ(d.r.tronco, "03");
    EXPECT_EQ(d.r.ramal, "205");
    EXPECT_EQ(d.r.ramalnum, 205);
    EXPECT_EQ(d.r.ndisc, "32221123            ");
    EXPECT_EQ(d.r.hora, "09:15:30");
    EXPECT_EQ(d.r.dura, "00:02:05");
    EXPECT_EQ(d.r.data, QDate(2026, 12, 18));
    EXPECT_EQ(d.r.categoria, 7);
    EXPECT_EQ(d.r.codconta, 128);
}

// One row of the party table: the byte, direction and model going in, and the extension text,
// extension number, account code and kind expected out.
struct CasoParte {
    uint8_t parte;
    bool entrada;
    int modelo;
    const char* ramal;
    int ramalnum;
    int codconta;
    CallKind kind;
};

TEST(DecodificadorBinario, partyByteTableGivesExtensionAccountCodeAndKind) {
    // The same byte can mean different things by direction and model. Outgoing 0xBB is 187, and
    // 187 - 128 gives account code 59; incoming 0xBB is an unanswered call. 0x7B is EMRG2 on model
    // 9 but MODEM on model 4. Byte 0x5F is position 95, the last of the 96, hence 295; 0x60 lies
    // past it and gives extension 0.
    const CasoParte casos[] = {
        {0x68, false, 9, "NATD", 0x68, 128, CallKind::Unanswered},
        {0x69, true, 9, "IDASS", 0x69, 128, CallKind::Identification},
        {0x6D, true, 9, "PORT1", 0x6D, 128, CallKind::Originated},
        {0x6E, false, 9, "PORT2", 0x6E, 128, CallKind::Originated},
        {0x76, false, 9, "EMRG1", 0x76, 128, CallKind::Originated},
        {0x7A, false, 9, "EMRG1", 0x7A, 128, CallKind::Originated},
        {0x77, false, 9, "EMRG2", 0x77, 128, CallKind::Originated},
        {0x7B, false, 9, "EMRG2", 0x7B, 128, CallKind::Originated},
        {0x7B, false, 4, "MODEM", 0x7B, 128, CallKind::Originated},
        {0x7F, false, 9, "MODEM", 0x7F, 128, CallKind::Originated},
        {0x70, true, 9, "112", 0x70, 128, CallKind::Originated},
        {0xBB, true, 9, "NATD", 0xBB, 128, CallKind::Unanswered},
        {0xCE, true, 9, "206", 0xCE, 128, CallKind::Originated},
        {0x00, true, 9, "200", 200, 128, CallKind::Received},
        {0x5F, false, 9, "295", 295, 128, CallKind::Originated},
        {0x60, false, 9, "0", 0, 128, CallKind::Originated},
        {0xBB, false, 9, "200", 200, 59, CallKind::Originated},  // outgoing: account code 59, free slot
        {0xE4, false, 9, "200", 200, 100, CallKind::Originated}, // code 100 and more: position 0
    };
    for (const auto& k : casos) {
        Decodificador d(k.modelo);
        // The top bit of byte 0 marks an incoming call and the low bits carry the trunk, so 0x83
        // is incoming on trunk 3.
        auto t = Bilhete32(1, k.entrada ? 0x83 : 0x03, k.parte);
        const auto res = d.decodifica(t.data());
        SCOPED_TRACE(testing::Message() << std::hex << int(k.parte) << " model " << std::dec << k.modelo);
        EXPECT_EQ(d.r.ramal, k.ramal);
        EXPECT_EQ(d.r.ramalnum, k.ramalnum);
        EXPECT_EQ(d.r.codconta, k.codconta);
        EXPECT_EQ(res.kind, k.kind);
    }
    Decodificador d;
    // An outgoing ticket with party 0xFF is dropped whatever its other bytes hold.
    auto t = Bilhete32(1, 0x03, 0xFF);
    EXPECT_EQ(d.decodifica(t.data()).kind, CallKind::Discarded);
    t = Bilhete32(1, 0x80 | 105); // would read as trunk "10"
    EXPECT_EQ(d.decodifica(t.data()).kind, CallKind::Discarded);
    t = Bilhete32(1, 99);
    EXPECT_EQ(d.decodifica(t.data()).kind, CallKind::Originated); // the finishing discards it
}

TEST(DecodificadorBinario, accountCodeBelongsToTheExtensionOfItsSlotOrToPositionZero) {
    Decodificador d;
    d.imagem.NumerosRamais[3] = 203;
    d.imagem.EstadoCodigos[5] = 3;
    // Party 0x85 on an outgoing call is account code 5, from 0x85 - 0x80. Slot 5 holds 3, so the
    // extension is the one at position 3, number 203.
    auto t = Bilhete32(1, 0x03, 0x85);
    d.decodifica(t.data());
    EXPECT_EQ(d.r.ramal, "203");
    EXPECT_EQ(d.r.codconta, 5);
    // With the slot free again the call goes to position 0, extension 200, and the same ticket is
    // decoded anew.
    d.imagem.EstadoCodigos[5] = 0xBB;
    d.decodifica(t.data());
    EXPECT_EQ(d.r.ramal, "200");
    d.imagem.EstadoCodigos[5] = 4;
    d.imagem.NumerosRamais[4] = 0; // an owner without a number falls back to position 0
    d.decodifica(t.data());
    EXPECT_EQ(d.r.ramal, "200");
}

TEST(DecodificadorBinario, bbOnModemFamilyIsIdentificationOnlyWithoutDuration) {
    Decodificador d(4);
    auto t = Bilhete32(1, 0x83, 0xBB);
    // Copying the start counter in bytes 16 and 17 over the end counter in 24 and 25 makes the
    // duration zero. That alone turns the result from unanswered into identification; the second
    // ticket keeps its duration and gives NATD.
    t[24] = t[16];
    t[25] = t[17];
    EXPECT_EQ(d.decodifica(t.data()).kind, CallKind::Identification);
    EXPECT_EQ(d.r.ramal, "IDASS");
    t = Bilhete32(1, 0x83, 0xBB);
    EXPECT_EQ(d.decodifica(t.data()).kind, CallKind::Unanswered);
    EXPECT_EQ(d.r.ramal, "NATD");
}

TEST(DecodificadorBinario, counterWrapCountsTheStepFrom65535To0AndIdentificationHasNoDuration) {
    Decodificador d;
    auto t = Bilhete32(1);
    // The counters are stored low byte first: F0 FF is 65520 and 10 00 is 16. The end is below the
    // start, so 65536 is added: 16 + 65536 - 65520 = 32.
    t[16] = 0xF0;
    t[17] = 0xFF;
    t[24] = 0x10;
    t[25] = 0x00;
    d.decodifica(t.data());
    EXPECT_EQ(d.r.dura, "00:00:32"); // 65520 .. 65535, 0 .. 16: 32 steps
    t[24] = 0xFF;
    t[25] = 0xFF;
    t[16] = 0x00;
    t[17] = 0x00;
    d.decodifica(t.data());
    EXPECT_EQ(d.r.dura, "18:12:15"); // 65535 s without a wrap
    // Party 0x69 is an identification, which has no talk time, so the duration is zero although
    // the counters still lie 65535 apart.
    t[1] = 0x69;
    d.decodifica(t.data());
    EXPECT_EQ(d.r.dura, "00:00:00");
}

TEST(DecodificadorBinario, ticket16WrapsAtMidnight) {
    Decodificador d(0);
    // The end is 10 seconds into the day and the start is 86390, so the difference of -86380 needs
    // a full day of 86400 added, which gives 20 seconds.
    auto t = Bilhete16(0x01, {23, 59, 50}, {0, 0, 10});
    const auto original = t;
    const auto res = d.decodifica(t.data(), 16);
    EXPECT_EQ(res.kind, CallKind::Originated);
    EXPECT_EQ(d.r.dura, "00:00:20");
    EXPECT_EQ(d.r.hora, "23:59:50");
    EXPECT_EQ(d.r.data, QDate(2026, 12, 5));
    EXPECT_EQ(d.r.ndisc.trimmed(), "3222");
    EXPECT_EQ(d.r.ramal, "201");
    EXPECT_EQ(t, original); // the block keeps the bytes the duplicate memory compares
}

// The short ticket has a day and a month but no year. The year chosen is the latest that puts the
// date no later than tomorrow, which leaves a day for an exchange clock running ahead.
TEST(DecodificadorBinario, ticket16YearIsTheLatestNotAfterTomorrowWhateverTheCalendarLastRead) {
    struct Caso {
        QDate calendario; // the exchange's calendar, read at connection
        QDate hoje;
        int dia, mes;
        QDate esperado;
    };
    // With today at 18/12/2026, a call of 20/12 lies past tomorrow, the 19th, and goes back to
    // 2025. For 29/2 seen from March 2029 the search must skip 2029, which has no such day, and
    // land on 2028.
    const Caso casos[] = {
        // Connected before the turn of the year, the call after it.
        {QDate(2026, 12, 20), QDate(2027, 1, 2), 2, 1, QDate(2027, 1, 2)},
        // Connected after it, the call buffered from before it.
        {QDate(2027, 1, 2), QDate(2027, 1, 2), 30, 12, QDate(2026, 12, 30)},
        // An exchange clock a little ahead on New Year's Eve keeps its new year.
        {QDate(2026, 12, 31), QDate(2026, 12, 31), 1, 1, QDate(2027, 1, 1)},
        {QDate(2026, 12, 18), QDate(2026, 12, 18), 18, 12, QDate(2026, 12, 18)},
        {QDate(2026, 12, 18), QDate(2026, 12, 18), 20, 12, QDate(2025, 12, 20)},
        {QDate(2029, 3, 1), QDate(2029, 3, 1), 29, 2, QDate(2028, 2, 29)},
        {QDate(2026, 12, 18), QDate(2026, 12, 18), 31, 4, QDate(2026, 12, 18)}, // impossible: today
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(qPrintable(k.hoje.toString(Qt::ISODate) + " " + QString::number(k.dia) + "/" +
                                QString::number(k.mes)));
        Decodificador d(0);
        // The exchange's calendar is set apart from today, so a decoder that took its year from
        // there would fail the first two cases.
        d.imagem.DataHoraPABX = QDateTime(k.calendario, QTime(8, 0));
        d.p.hoje = k.hoje;
        auto t = Bilhete16(0x01, {10, 0, 0}, {10, 1, 0});
        t[8] = uint8_t(k.mes);
        t[9] = uint8_t(k.dia);
        d.decodifica(t.data(), 16);
        EXPECT_EQ(d.r.data, k.esperado);
    }
}

// An end of 00:00:00 normally counts as midnight: from 10:00:00 that is 14 hours, as extension 188
// shows. For extension 187 the same bytes mean no duration. The rule goes by the extension's
// number, as position 7 serves both.
TEST(DecodificadorBinario, ticket16Extension187WithoutEndHasNoDuration) {
    Decodificador d(0);
    d.imagem.NumerosRamais[7] = 187;
    auto t = Bilhete16(0x07, {10, 0, 0}, {0, 0, 0});
    d.decodifica(t.data(), 16);
    EXPECT_EQ(d.r.dura, "00:00:00");
    d.imagem.NumerosRamais[7] = 188;
    d.decodifica(t.data(), 16);
    EXPECT_EQ(d.r.dura, "14:00:00");
}

TEST(DecodificadorBinario, digitNibblesDropElevenToFifteenAndTenIsZero) {
    // The nibbles are 4, 8, 3, A, 2, B, C and 0. A gives the digit 0, B and C are dropped, and the
    // plain 0 at the end adds nothing, which leaves 48302.
    const uint8_t b[] = {0x48, 0x3A, 0x2B, 0xC0};
    bool presente = false;
    EXPECT_EQ(DigitosNibbles(b, 8, &presente), "48302");
    EXPECT_TRUE(presente);
    const uint8_t so[] = {0xBC, 0xDE};
    EXPECT_EQ(DigitosNibbles(so, 4, &presente), "");
    EXPECT_TRUE(presente); // a number was there, though no digit survived
}

TEST(DecodificadorBinario, directAccessMarkerAndMissingNumber) {
    Decodificador d;
    auto t = Bilhete32(1);
    // Clears the whole number field, bytes 2 to 15. An outgoing ticket with no number at all is
    // taken as received.
    std::fill(t.begin() + 2, t.begin() + 16, 0);
    EXPECT_EQ(d.decodifica(t.data()).kind, CallKind::Received); // outgoing without digits
    // These nibbles yield no digit but do mark a number as present, so the call stays outgoing and
    // gets the direct access text.
    t[2] = 0xFF;
    t[3] = 0xF0;
    EXPECT_EQ(d.decodifica(t.data()).kind, CallKind::Originated);
    EXPECT_EQ(d.r.ndisc.trimmed(), "Acesso direto");
    // A text set in the parameters replaces the built-in one and is padded to the same 20
    // characters.
    d.p.AcessoDireto = QStringLiteral("Linha direta");
    d.decodifica(t.data());
    EXPECT_EQ(d.r.ndisc, "Linha direta        ");
}

// Model 15 pads to three digits, and the flag puts one more zero in front: 45 gives 045, then
// 0045. The result is cut at five characters, so 65535 with its zero ends as 06553. Model 9
// ignores the flag and does not pad.
TEST(DecodificadorBinario, jaldeExtensionsHaveThreeDigitsAndFourWithTheFlag) {
    EXPECT_EQ(TextoRamal(45, 15, false), "045");
    EXPECT_EQ(TextoRamal(45, 15, true), "0045");
    EXPECT_EQ(TextoRamal(45, 14, true), "0045");
    EXPECT_EQ(TextoRamal(65535, 14, true), "06553");
    EXPECT_EQ(TextoRamal(45, 9, true), "45");
}

TEST(DecodificadorBinario, impossibleDatesBecomeToday) {
    // Years up to 90 fall in the 2000s and 91 starts the 1900s; 100 is out of range. Day 29/2
    // passes for 2004 but not for 2003, which has no such day, so that call is dated today.
    struct Caso {
        int d, m, a;
        QDate esperado;
    } casos[] = {
        {29, 2, 3, hoje},
        {29, 2, 4, QDate(2004, 2, 29)},
        {31, 4, 10, hoje},
        {0, 5, 10, hoje},
        {1, 13, 10, hoje},
        {1, 1, 100, hoje},
        {1, 1, 90, QDate(2090, 1, 1)},
        {1, 1, 91, QDate(1991, 1, 1)},
        {30, 2, 4, hoje},
        {255, 255, 255, hoje},
    };
    for (const auto& k : casos)
        EXPECT_EQ(DataLigacao(k.d, k.m, k.a, hoje), k.esperado) << k.d << "/" << k.m << "/" << k.a;
}

// Every party byte on every ticket shape, with patterns and noise: fields stay within their
// widths and impossible dates are today.
TEST(DecodificadorBinario, anyBytesDecodeWithinFieldWidths) {
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 rnd(7);
    for (int tamanho : {16, 32}) {
        for (int modelo : {0, 4, 9, 15}) {
            Decodificador d(modelo);
            d.imagem.RamalQuatroDigitos = true;
            for (int parte = 0; parte < 256; ++parte) {
                for (int padrao = 0; padrao < 4; ++padrao) {
                    uint8_t t[32];
                    // Pattern 0 is all zeros, pattern 1 all ones, and 2 and 3 are noise. Pattern 3
                    // also sets the top bit of byte 0, so that incoming noise is sure to be tried.
                    for (auto& b : t)
                        b = padrao == 0 ? 0x00 : padrao == 1 ? 0xFF : uint8_t(rnd());
                    if (padrao == 3)
                        t[0] |= 0x80;
                    // Set after the fill, so that the party under test is not overwritten by the
                    // pattern.
                    t[1] = uint8_t(parte);
                    const auto res = d.decodifica(t, tamanho);
                    if (res.kind == CallKind::Discarded)
                        continue;
                    EXPECT_LE(d.r.tronco.size(), 2);
                    EXPECT_LE(d.r.ramal.size(), 5);
                    EXPECT_EQ(d.r.ndisc.size(), 20);
                    EXPECT_EQ(d.r.hora.size(), 8);
                    EXPECT_EQ(d.r.dura.size(), 8);
                    EXPECT_TRUE(d.r.data.isValid());
                    EXPECT_LT(d.r.categoria, 16);
                    EXPECT_LT(int(res.kind), int(CallKind::Discarded));
                }
            }
        }
    }
    Decodificador d;
    uint8_t digitos[32];
    std::fill(std::begin(digitos), std::end(digitos), 0x99);
    // Party 1 replaces 0x99, which on an outgoing ticket would be read as an account code.
    digitos[1] = 0x01;
    d.decodifica(digitos);
    EXPECT_EQ(d.r.ndisc, QString(20, QLatin1Char('9'))); // 28 digit nibbles kept to 20
    // The date bytes of 0x99 form no possible day, so the call is dated today.
    EXPECT_EQ(d.r.data, hoje);
}
