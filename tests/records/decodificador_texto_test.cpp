/*
 * Checks the reading of text ticket lines into a call record. Each line is first put into a fixed
 * slot of 100 bytes, then DecodificaLinhaTexto strips it, checks its fields and reports whether it
 * is valid and whether the call came in. The tests cover the outgoing and incoming forms, the
 * setting that decides how a line without a number is taken, and many lines that must be refused.
 * The time and date checks are also tested alone.
 */
#include "collector/records/decodificador_texto.h"

#include <gtest/gtest.h>

using namespace kolvane;

namespace {
const QDate hoje(2026, 12, 18);
// The sample outgoing line: trunk at column 0, extension at 4, number at 10, time at 28, duration
// at 37 and date at 46, 54 characters in all.
const QByteArray saida = "05  201   33334444          14:30:00 00:02:15 18/12/26";

// Gives the decoder what it would find in a line slot: exactly 100 bytes, longer text cut and
// shorter text filled with NULs. Those NULs must not count as characters of the line.
LinhaDecodificada decodifica(const QByteArray& linha, CallRecord& r, bool dcdTemE = true) {
    QByteArray slot = linha.left(100);
    slot.resize(100, '\0');
    return DecodificaLinhaTexto(slot, dcdTemE, hoje, r);
}
} // namespace

TEST(DecodificadorTexto, outgoingLineFillsTheRecord) {
    CallRecord r;
    const auto d = decodifica(saida + "\r\n", r);
    ASSERT_TRUE(d.valida);
    EXPECT_FALSE(d.entrada);
    EXPECT_EQ(r.tronco, "05");
    EXPECT_EQ(r.ramal, "201");
    EXPECT_EQ(r.ramalnum, 201);
    EXPECT_EQ(r.ndisc, "33334444            ");
    EXPECT_EQ(r.hora, "14:30:00");
    EXPECT_EQ(r.dura, "00:02:15");
    EXPECT_EQ(r.data, QDate(2026, 12, 18));
    EXPECT_EQ(r.tipo, 8);
    // A text line brings no account code, so the record gets 128, the value for none.
    EXPECT_EQ(r.codconta, 128);
}

TEST(DecodificadorTexto, incomingMarksOperatorAndShortDuration) {
    CallRecord r;
    // The E marks an incoming call and the R before the extension is dropped, leaving 202. The
    // blank in front of the line does no harm.
    auto d = decodifica(" E05 R202  4832221234        14:30:00 00:02:15 18/12/26", r);
    ASSERT_TRUE(d.valida);
    EXPECT_TRUE(d.entrada);
    EXPECT_EQ(r.tronco, "05");
    EXPECT_EQ(r.ramal, "202");
    EXPECT_EQ(r.ndisc.trimmed(), "4832221234");

    // OP stands in the extension field and becomes extension 9. The blank seconds in the duration
    // count as zero, so the line is kept with 00:02:00.
    d = decodifica("E 07 OP                       14:30:00 00:02:   18/12/26", r);
    ASSERT_TRUE(d.valida);
    EXPECT_TRUE(d.entrada);
    EXPECT_EQ(r.tronco, "07");
    EXPECT_EQ(r.ramal, "9");
    EXPECT_EQ(r.ndisc, QString(20, QLatin1Char(' ')));
    EXPECT_EQ(r.dura, "00:02:00");
}

TEST(DecodificadorTexto, outgoingWithoutNumberIsIncomingUnlessDcdTemE) {
    CallRecord r;
    // The number field is blank and there is no E. With the setting off, the missing number itself
    // marks the call as incoming.
    const QByteArray linha = "05  201                     14:30:00 00:02:15 18/12/26";
    auto d = decodifica(linha, r, false);
    ASSERT_TRUE(d.valida);
    EXPECT_TRUE(d.entrada);
    d = decodifica(linha, r, true); // the number field then swallows the time
    EXPECT_FALSE(d.valida);
}

TEST(DecodificadorTexto, badLinesAreIgnored) {
    // The NULs inside the text are removed before the length is checked, which leaves 44
    // characters, too few for a ticket, although the slot is full.
    static const char comNul[] = "05\0\0 201   33334444          14:30:00 00:02:15";
    const QByteArray casos[] = {
        "",
        "05  201   33334444    14:30:00 00:02:15 18/12",          // 49 characters or fewer
        ":5  201   33334444          14:30:00 00:02:15 18/12/26", // not a ticket
        "R0  201   33334444          14:30:00 00:02:15 18/12/26",
        "05  ABC   33334444          14:30:00 00:02:15 18/12/26", // extension not a number
        "05  000   33334444          14:30:00 00:02:15 18/12/26",
        "05  R9    33334444          14:30:00 00:02:15 18/12/26", // one character
        "05  201   33334444          24:30:00 00:02:15 18/12/26",
        "05  201   33334444          14:3x:00 00:02:15 18/12/26",
        "05  201   33334444          14:30:00 00:62:15 18/12/26",
        "05  201   33334444          14:30:00 00:02:15 32/12/26",
        "05  201   33334444          14:30:00 00:02:15 18/13/26",
        "05  201   33334444          14:30:00 00:02:15 18/12/2",
        "5   201   33334444          14:30:00 00:02:15 18/12/26",
        "05  99999 33334444          14:30:00 00:02:15 18/12/26", // past a 16-bit extension
        QByteArray(100, '\xff'),
        QByteArray(100, ' '),
        QByteArray(comNul, sizeof(comNul) - 1) + QByteArray(54, '\0'),
    };
    for (const auto& linha : casos) {
        CallRecord r;
        // A value set beforehand shows that the record is cleared even when the line is refused,
        // so nothing of an earlier call is carried on.
        r.destino = QStringLiteral("x");
        EXPECT_FALSE(decodifica(linha, r).valida) << linha.constData();
        EXPECT_TRUE(r.destino.isEmpty());
    }
}

TEST(DecodificadorTexto, nulsAndLineEndsAreRemovedBeforeReading) {
    CallRecord r;
    QByteArray linha = saida;
    // The three bytes go in right before the number. They have to be taken out, not turned into
    // blanks, or the later fields would move off their columns.
    linha.insert(10, QByteArray("\0\r\n", 3));
    EXPECT_TRUE(decodifica(linha, r).valida);
    EXPECT_EQ(r.ndisc.trimmed(), "33334444");
}

TEST(DecodificadorTexto, checksOfTimeAndDate) {
    EXPECT_TRUE(HoraValida("23:59:59"));
    EXPECT_FALSE(HoraValida("23:59:5"));
    // This has the right length and "-1" would parse as a number, so the check must refuse the
    // sign or the negative value.
    EXPECT_FALSE(HoraValida("-1:00:00"));
    // Day and month are checked by range alone: 31 and 2 are each within theirs, so 31/02 passes,
    // while day 00 does not.
    EXPECT_TRUE(DataValida("31/02/99")); // the call date rule replaces it later
    EXPECT_FALSE(DataValida("00/01/26"));
    EXPECT_FALSE(DataValida("1/01/26"));
}
