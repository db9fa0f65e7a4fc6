// Programming blocks into the image and back: calendar, categories, wake-up table, account
// codes, ticketing options and the board list, per family.
#include "collector/link/bloco_programacao.h"
#include "collector/link/calendario.h"
#include "collector/link/comandos.h"
#include "collector/link/imagem_programacao.h"
#include "collector/shell/coletor.h"
#include "platform/relogio.h"

#include <gtest/gtest.h>
#include <QByteArray>
#include <vector>

using namespace kolvane;

namespace {

// fromHex skips characters that are not hex digits, so the blanks between bytes are only for the
// reader.
std::vector<uint8_t> hex(const char* h) {
    const QByteArray b = QByteArray::fromHex(h);
    return {b.begin(), b.end()};
}

// The seconds are not zero on purpose: they show up in the clock difference and in the written
// calendar.
const QDateTime Agora10h50(QDate(2026, 12, 18), QTime(10, 50, 7)); // a Friday

// Reads a block and prepares it back with the same variant.
struct Bloco {
    // Not constant: reading a calendar can put another model here, and later reads and writes then
    // use it.
    Variante v;
    // Shared by le and escreve, so a write starts from the bytes and marks that earlier reads
    // left.
    ImagemProgramacao im;
    bool le(uint8_t codigo, const std::vector<uint8_t>& dados) {
        return InterpretaBloco(v, codigo, dados, Agora10h50, im);
    }
    // The buffer is larger than the blocks used here and filled with 0xEE, so a byte that the
    // preparation forgets shows up in the comparison. The result is cut to the returned length; a
    // negative length, meaning nothing was prepared, becomes an empty vector.
    std::vector<uint8_t> escreve(uint8_t codigo, const QDateTime& agora = Agora10h50) {
        std::vector<uint8_t> d(2048, 0xEE);
        const long n = PreparaBloco(v, codigo, agora, im, d);
        d.resize(n < 0 ? 0 : size_t(n));
        return d;
    }
};

std::vector<uint8_t> bloco(size_t n, uint8_t preenche = 0) {
    return std::vector<uint8_t>(n, preenche);
}

} // namespace

TEST(Calendario, validBlockSetsTheClockDifferenceAndTheReportedModel) {
    Bloco b{{3, true, false}, {}};
    // After the identifier come second, minute, hour, day, month, year and weekday in BCD.
    // Starting from model 3 makes the change to 14 visible.
    ASSERT_TRUE(b.le(0, hex("14 00 48 10 18 12 26 06")));
    EXPECT_EQ(b.v.modelo, 14); // identifier 20
    EXPECT_FALSE(b.im.CalendarioInvalido);
    EXPECT_EQ(b.im.DataHoraPABX, QDateTime(QDate(2026, 12, 18), QTime(10, 48, 0)));
    // In seconds: 10:50:07 on the computer less 10:48:00 on the exchange is 2 * 60 + 7.
    EXPECT_EQ(b.im.DiferencaRelogio, 127);
    ASSERT_TRUE(b.le(0, hex("15 00 00 00 01 01 27 06")));
    EXPECT_EQ(b.v.modelo, 15);
    ASSERT_TRUE(b.le(0, hex("63 00 00 00 01 01 27 06")));
    EXPECT_EQ(b.v.modelo, 15); // an identifier that names no model keeps the current one
}

TEST(Calendario, impossibleDateOrTimeMarksTheCalendarInvalid) {
    // In turn: month 13, minute 60, 31 February, and a second whose digit A is not BCD.
    for (const char* h : {"09 00 00 10 18 13 26 06", "09 00 60 10 18 12 26 06", "09 00 00 10 31 02 26 06",
                          "09 0A 00 10 18 12 26 06"}) {
        Bloco b{{9, false, false}, {}};
        // The read still succeeds; a bad date is reported by the flag and not by the return value.
        ASSERT_TRUE(b.le(0, hex(h)));
        EXPECT_TRUE(b.im.CalendarioInvalido) << h;
        // With no usable exchange time there is nothing to subtract, and the difference takes the
        // fixed value 300.
        EXPECT_EQ(b.im.DiferencaRelogio, 300) << h;
        EXPECT_EQ(b.v.modelo, 9);
    }
}

TEST(Calendario, writeCarriesTheModelAndTheComputerClockInBcd) {
    Bloco f9{{11, false, false}, {}};
    EXPECT_EQ(f9.escreve(0), hex("0B 07 50 10 18 12 26 06 00")); // Friday is day 6, byte 8 zero
    Bloco enq{{15, true, false}, {}};
    // 3 January 2027 is a Sunday, day 1, and the framed block has no ninth byte. The first byte is
    // the model's own code, 15 as 0F, not the identifier that a read reports.
    EXPECT_EQ(enq.escreve(0, QDateTime(QDate(2027, 1, 3), QTime(0, 0, 0))), hex("0F 00 00 00 03 01 27 01"));
}

TEST(Despertadores, periodicEntryIsStoredWithItsIntervalFirst) {
    Bloco b{{15, true, false}, {}};
    // 96 entries of four bytes and a count byte at the end; 0x60 marks an unused entry.
    auto d = bloco(4 * 96 + 1, 0x60);
    // In the periodic entry the first two bytes are the time with its marks, and the last two the
    // interval, 0x1E minutes and 0 hours.
    const std::vector<uint8_t> periodica = {0x00, 0xC0, 0x1E, 0x00}, simples = {0x05, 0x47, 0x60, 0x60};
    std::copy(periodica.begin(), periodica.end(), d.begin());
    std::copy(simples.begin(), simples.end(), d.begin() + 4);
    d[4 * 96] = 2;
    ASSERT_TRUE(b.le(27, d));
    // The interval's 1E moves to the front, its zero hours join the marks as C0, and the two
    // places behind become empty. The simple entry stays as it came.
    EXPECT_EQ(std::vector<uint8_t>(b.im.DespertadoresLidos.begin(), b.im.DespertadoresLidos.begin() + 8),
              hex("1E C0 60 60 05 47 60 60"));
    // The table entry is a leading 0 followed by the same four bytes.
    EXPECT_EQ(b.im.Despertadores[0], (std::array<uint8_t, 5>{0, 0x1E, 0xC0, 0x60, 0x60}));
    EXPECT_EQ(b.im.Despertadores[2], (std::array<uint8_t, 5>{0x60, 0x60, 0x60, 0x60, 0x60}));
    EXPECT_EQ(b.im.ContagemDespertadores, 2);
    // Written back unchanged, the framed table is the one read.
    EXPECT_EQ(b.escreve(27), d);
}

TEST(Despertadores, legacyPeriodicWriteSendsTheNextTimeAndTheInterval) {
    // Hour 11 is 0x0B and with the marks 0xC0 becomes 0xCB; minute 20 is 0x14. After midnight the
    // hour is 0, so only the marks remain.
    struct Caso {
        QTime agora;
        const char* esperado;
    } casos[] = {
        {QTime(10, 50), "14 CB 1E 00"}, // 10:50 + 0:30 = 11:20, marks kept
        {QTime(23, 45), "0F C0 1E 00"}, // 23:45 + 0:30 wraps to 00:15
    };
    for (const auto& c : casos) {
        Bloco b{{9, false, false}, {}};
        // Model 9 has 13 entries, so the count is byte 52 of 53.
        auto d = bloco(4 * 13 + 1, 0x60);
        d[0] = 0x00, d[1] = 0xC0, d[2] = 0x1E, d[3] = 0x00;
        ASSERT_TRUE(b.le(30, d));
        const auto w = b.escreve(30, QDateTime(QDate(2026, 12, 18), c.agora));
        ASSERT_EQ(w.size(), 53u);
        EXPECT_EQ(std::vector<uint8_t>(w.begin(), w.begin() + 4), hex(c.esperado));
        EXPECT_EQ(w[52], 1); // entries with a time are counted after the table
    }
}

TEST(Despertadores, changedEntryReplacesTheReadOneOnlyWhereMarked) {
    // Model 6 splits its wake-up table: block 30 holds positions 0 to 31 and block 31 starts at
    // position 32, each with 128 bytes of entries and a count.
    Bloco b{{6, false, false}, {}};
    auto d = bloco(129, 0x60);
    d[0] = 0x10, d[1] = 0x07; // position 0 at 07:10
    ASSERT_TRUE(b.le(30, d));
    // Clears the marks first, so that only the positions marked below count as changed.
    b.im.LimpaAlteracoes();
    b.im.Despertadores[0] = {0, 0x00, 0x88, 0x60, 0x60}; // not marked: ignored
    b.im.Despertadores[1] = {0, 0x15, 0x86, 0x60, 0x60};
    b.im.RamalAlterado[1] = DespertadorAlterado;
    b.im.Despertadores[33] = {0, 0x30, 0x09, 0x60, 0x60};
    b.im.RamalAlterado[33] = DespertadorAlterado;
    const auto w30 = b.escreve(30);
    EXPECT_EQ(std::vector<uint8_t>(w30.begin(), w30.begin() + 12),
              hex("10 07 60 60 15 86 60 60 60 60 60 60"));
    // The entry kept from the read and the new one; the unmarked 08:00 neither replaces nor adds.
    EXPECT_EQ(w30[128], 2);
    const auto w31 = b.escreve(31);
    // Position 33 is the second entry of block 31, so it starts at byte 4.
    EXPECT_EQ(std::vector<uint8_t>(w31.begin() + 4, w31.begin() + 8), hex("30 09 60 60"));
    EXPECT_EQ(w31[128], 1);
}

TEST(Despertadores, f0TimesTravelInBcdBothWays) {
    Bloco b{{0, false, false}, {}};
    auto d = bloco(128, 0x60);
    d[0] = 0x45, d[1] = 0x23; // 23:45
    d[4] = 0x00, d[5] = 0xC0; // periodic, interval 1:15
    d[6] = 0x15, d[7] = 0x01;
    ASSERT_TRUE(b.le(26, d));
    EXPECT_EQ(b.im.Despertadores[0], (std::array<uint8_t, 5>{0, 45, 23, 0x60, 0x60}));
    // The interval 1:15 arrives as 15 01 in BCD and is held in binary, with hour 1 and the marks
    // making 0xC1.
    EXPECT_EQ(b.im.Despertadores[1], (std::array<uint8_t, 5>{0, 15, 0xC1, 0x60, 0x60}));
    // The next time is 9:50 + 1:15 = 11:05. Hour 11 is 0x11 in BCD, and with the marks 0xD1.
    const auto w = b.escreve(26, QDateTime(QDate(2026, 12, 18), QTime(9, 50)));
    ASSERT_EQ(w.size(), 128u); // no count byte for F0
    EXPECT_EQ(std::vector<uint8_t>(w.begin(), w.begin() + 8),
              hex("45 23 60 60 05 D1 15 01")); // 11:05, marks kept
}

TEST(Despertadores, anAcknowledgedWriteLeavesTheHeldTablesAsAReadOfWhatWasWrittenGivesThem) {
    struct Caso {
        const char* nome;
        Variante v;
        uint8_t codigo;
        // Table position of the block's first entry: 32 for block 31, because block 30 covers
        // those before it.
        size_t primeiro;
        uint8_t intervalo; // 0:30 as the exchange keeps it
    } casos[] = {
        {"framed 14", {14, true, false}, 27, 0, 0x1E},    {"F9 code 9", {9, false, false}, 30, 0, 0x1E},
        {"F6 block 31", {6, false, false}, 31, 32, 0x1E}, {"F3 code 3", {3, false, false}, 10, 0, 0x1E},
        {"F0 block 26", {0, false, false}, 26, 0, 0x30},
    };
    for (const Caso& k : casos) {
        Bloco b{k.v, {}};
        // The size comes from the variant, so one loop serves layouts with and without a count
        // byte.
        auto d = bloco(TamanhoDados(k.v, k.codigo), 0x60);
        const std::vector<uint8_t> simples = {0x05, 0x07, 0x60, 0x60},
                                   periodica = {0x00, 0xC0, k.intervalo, 0x00};
        std::copy(simples.begin(), simples.end(), d.begin());
        std::copy(periodica.begin(), periodica.end(), d.begin() + 4);
        ASSERT_TRUE(b.le(k.codigo, d)) << k.nome;
        // From here on the two held entries are unmarked and the two new ones are the only
        // changes.
        b.im.LimpaAlteracoes();
        b.im.Despertadores[k.primeiro + 2] = {0, 0x1E, 0xC6, 0x0A, 0x00}; // 06:30 every 0:10
        b.im.Despertadores[k.primeiro + 3] = {0, 0x00, 0xC8, 0x60, 0x60}; // repeating, no interval
        b.im.RamalAlterado[k.primeiro + 2] = b.im.RamalAlterado[k.primeiro + 3] = DespertadorAlterado;
        const auto w = b.escreve(k.codigo);
        ASSERT_FALSE(w.empty()) << k.nome;
        // Copied after the preparation, so the difference checked below can come only from the
        // confirmation.
        const auto lidosAntes = b.im.DespertadoresLidos;
        ConfirmaBlocoEscrito(b.v, k.codigo, b.im);
        EXPECT_NE(b.im.DespertadoresLidos, lidosAntes) << k.nome;
        // A second, empty image reads the written bytes; it is the yardstick for what the
        // confirmation must leave in the first one.
        Bloco lido{k.v, {}};
        ASSERT_TRUE(lido.le(k.codigo, w)) << k.nome;
        EXPECT_EQ(b.im.DespertadoresLidos, lido.im.DespertadoresLidos) << k.nome;
        EXPECT_EQ(b.im.DespertadoresPABX, lido.im.DespertadoresPABX) << k.nome;
        EXPECT_EQ(b.im.ContagemDespertadores, lido.im.ContagemDespertadores) << k.nome;
        if (k.v.enquadrado()) {
            // Framed: the held entry goes back as the exchange had it, the new ones as asked.
            EXPECT_EQ(std::vector<uint8_t>(w.begin() + 4, w.begin() + 16),
                      hex("00 C0 1E 00 1E C6 0A 00 00 C8 60 60"));
        }
    }
}

TEST(Categorias, framedBlockKeepsEveryByteItDoesNotChange) {
    Bloco b{{3, true, false}, {}};
    // Nine rows of 16 bytes, each byte holding its own index, so a misplaced one is noticed. Row
    // 1, column 5 is byte 16 + 5 = 21.
    auto d = bloco(9 * 16);
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = uint8_t(i);
    ASSERT_TRUE(b.le(1, d));
    EXPECT_EQ(b.im.CategoriasRamal[0][5], 5);
    EXPECT_EQ(b.im.CategoriasRamal[1][5], 21);
    EXPECT_EQ(b.im.ImagemBloco1[100], 100);
    b.im.LimpaAlteracoes();
    b.im.NovasCategorias[0][5] = 0;
    b.im.NovasCategorias[1][5] = 0;
    b.im.RamalAlterado[5] = RamalBloqueado;
    b.im.NovasCategorias[0][6] = 0x3F; // not marked
    // Only column 5 of the first two rows may change; the other bytes must return exactly as read.
    auto esperado = d;
    esperado[5] = 0, esperado[16 + 5] = 0;
    EXPECT_EQ(b.escreve(1), esperado);
    // Preparing the write also updates the held categories, but only for the marked extension.
    EXPECT_EQ(b.im.CategoriasRamal[0][5], 0);
    EXPECT_EQ(b.im.CategoriasRamal[0][6], 6);
}

TEST(Categorias, layoutsOfTheLegacyFamilies) {
    // F3 (code 5, 20 extensions): sets at 0 and 3e, numbers from 8e.
    Bloco f3{{5, false, false}, {}};
    // With e = 20 the second set starts at 60 and the numbers at 160.
    auto d = bloco(200, 0x07);
    d[60] = 0x01;
    // The digits 2, 0, 1 packed two to a byte, with A standing for zero.
    d[160] = 0x2A, d[161] = 0x01;
    ASSERT_TRUE(f3.le(1, d));
    EXPECT_EQ(f3.im.CategoriasRamal[1][0], 0x01);
    EXPECT_EQ(f3.im.NumerosRamais[0], 201);
    f3.im.RamalAlterado[0] = RamalLiberado;
    f3.im.NovasCategorias[0][0] = 0x3F, f3.im.NovasCategorias[1][0] = 0x3F;
    auto w = f3.escreve(1);
    EXPECT_EQ(w[0], 0x3F);
    EXPECT_EQ(w[60], 0x3F);
    // The extension's number must survive a change to its categories.
    EXPECT_EQ(w[160], 0x2A);

    // F0: one 64-byte set per block, each block kept whole.
    Bloco f0{{1, false, false}, {}};
    ASSERT_TRUE(f0.le(1, bloco(192, 0x11)));
    ASSERT_TRUE(f0.le(2, bloco(192, 0x22)));
    EXPECT_EQ(f0.im.CategoriasRamal[0][63], 0x11);
    EXPECT_EQ(f0.im.CategoriasRamal[1][63], 0x22);
    // Extension 63 is the last of the set, so the change must stop right before byte 64.
    f0.im.RamalAlterado[63] = RamalBloqueado;
    f0.im.NovasCategorias = {};
    EXPECT_EQ(f0.escreve(2)[63], 0);
    EXPECT_EQ(f0.escreve(2)[64], 0x22);

    // F9 code 9: 13 extensions, rows at 0 and 13.
    Bloco f9{{9, false, false}, {}};
    auto d9 = bloco(26);
    // The last extension of each row: 12, and 13 + 12 = 25.
    d9[12] = 0x05, d9[25] = 0x06;
    ASSERT_TRUE(f9.le(1, d9));
    EXPECT_EQ(f9.im.CategoriasRamal[0][12], 5);
    EXPECT_EQ(f9.im.CategoriasRamal[1][12], 6);
    EXPECT_EQ(f9.escreve(1), d9);
}

TEST(Categorias, legacyBlockCutToOneByteLengthStoresOnlyWhatArrived) {
    // F3 on code 14: the 960-byte layout travels as 192 bytes.
    Bloco b{{14, false, false}, {}};
    // Set before the read, these two values lie beyond the 192 bytes that arrive: with 96
    // extensions the second set starts at 288 and the numbers at 768.
    b.im.CategoriasRamal[1][0] = 0x2A;
    b.im.NumerosRamais[0] = 200;
    ASSERT_TRUE(b.le(1, bloco(192, 0x15)));
    EXPECT_EQ(b.im.CategoriasRamal[0][95], 0x15);
    EXPECT_EQ(b.im.CategoriasRamal[1][0], 0x2A);
    EXPECT_EQ(b.im.NumerosRamais[0], 200);
    b.im.RamalAlterado[1] = RamalBloqueado;
    const auto w = b.escreve(1);
    ASSERT_EQ(w.size(), 192u);
    EXPECT_EQ(w[0], 0x15);
    EXPECT_EQ(w[1], 0x00);
    // Past the first set, the bytes that did arrive go back as read.
    EXPECT_EQ(w[100], 0x15);
}

TEST(Categorias, table39TakesTheNewCategoriesAndKeepsBit6) {
    Bloco b{{15, true, false}, {}};
    // 14 bytes for each of 96 extensions, 1344 in all.
    ASSERT_TRUE(b.le(39, bloco(14 * 96, 0x7F)));
    b.im.RamalAlterado[2] = RamalBloqueado;
    const auto w = b.escreve(39);
    ASSERT_EQ(w.size(), 1344u);
    // The new category is 0, so of 0x7F only bit 6, 0x40, is left. This holds for all of row 2,
    // bytes 28 to 41, and row 3 stays as it was.
    EXPECT_EQ(w[14 * 2], 0x40);
    EXPECT_EQ(w[14 * 2 + 13], 0x40);
    EXPECT_EQ(w[14 * 3], 0x7F);
}

TEST(CodigosConta, statesAndPasswordsRoundTrip) {
    Bloco b{{4, true, false}, {}};
    auto estados = bloco(40, 0xBB);
    estados[3] = 2;
    auto senhas = bloco(80, 0xED);
    // Passwords take two bytes with the low one first, so code 3 sits at bytes 6 and 7 and reads
    // 0x3412.
    senhas[6] = 0x12, senhas[7] = 0x34;
    ASSERT_TRUE(b.le(17, estados));
    ASSERT_TRUE(b.le(139, senhas));
    EXPECT_EQ(b.im.EstadoCodigos[3], 2);
    EXPECT_EQ(b.im.SenhasCodigos[3], 0x3412);
    EXPECT_EQ(b.escreve(17), estados);
    EXPECT_EQ(b.escreve(139), senhas);

    Bloco f0{{0, false, false}, {}};
    auto d = bloco(200, 0xBB);
    // F0 carries both in one block: states in the first 100 bytes and passwords from byte 100.
    // Password 50 would start at byte 200, just past the end.
    d[100] = 0x1A, d[101] = 0x2B;
    ASSERT_TRUE(f0.le(20, d));
    EXPECT_EQ(f0.im.SenhasCodigos[0], 0x2B1A);
    EXPECT_EQ(f0.im.SenhasCodigos[50], CodigoSemSenha); // beyond the 200-byte block: untouched
    EXPECT_EQ(f0.escreve(20), d);
}

TEST(OpcoesBilhetagem, readAndWrittenInTheByteOfEachFamily) {
    Bloco enq{{15, true, false}, {}};
    // 0x75 has bits 6, 5, 4, 2 and 0 set, one for each option; Originada alone is bit 6, hence the
    // 40 written below.
    ASSERT_TRUE(enq.le(22, hex("75")));
    const auto o = enq.im.OpcoesBilhetagem.opcoes;
    EXPECT_TRUE(o.Originada && o.Recebida && o.NaoAtendida && o.Identificacao && o.BloqueioBufferCheio);
    enq.im.OpcoesBilhetagem.opcoes = {true, false, false, false, false};
    EXPECT_EQ(enq.escreve(22), hex("40"));

    Bloco f9{{10, false, false}, {}};
    ASSERT_TRUE(f9.le(21, hex("80 5A")));
    EXPECT_FALSE(f9.im.OpcoesBilhetagem.opcoes.Originada);
    f9.im.OpcoesBilhetagem.opcoes.Recebida = true;
    EXPECT_EQ(f9.escreve(21), hex("01 5A")); // bit 7 cleared, byte 1 as read

    Bloco f3{{4, false, false}, {}};
    auto d = bloco(36, 0x99);
    // In this family the options sit in byte 23 of a 36-byte block, and the rest must return
    // unchanged.
    d[23] = 0xC1;
    ASSERT_TRUE(f3.le(6, d));
    EXPECT_TRUE(f3.im.OpcoesBilhetagem.opcoes.Originada);
    EXPECT_EQ(f3.im.OpcoesBilhetagem.ByteVizinho, 0x99);
    auto esperado = d;
    esperado[23] = 0x49; // rebuilt, bit 7 cleared, bit 3 set
    EXPECT_EQ(f3.escreve(6), esperado);

    Bloco f0{{2, false, false}, {}};
    ASSERT_TRUE(f0.le(14, hex("40 75 01 02")));
    const auto o0 = f0.im.OpcoesBilhetagem.opcoes;
    EXPECT_TRUE(o0.Originada && o0.Recebida && o0.BloqueioBufferCheio);
    EXPECT_FALSE(o0.NaoAtendida || o0.Identificacao);
    f0.im.OpcoesBilhetagem.opcoes = {false, true, false, false, false};
    // Dropping Originada and BloqueioBufferCheio clears bits 6 and 2, taking 0x75 to 0x31. Bits 5
    // and 4 stay set although F0 reports no option for them, and the other three bytes are as
    // read.
    EXPECT_EQ(f0.escreve(14), hex("40 31 01 02"));
}

TEST(ListaPlacas, e1BoardIsFoundInTheBoardList) {
    Bloco b{{15, true, false}, {}};
    auto d = bloco(31);
    d[9] = 10;
    ASSERT_TRUE(b.le(202, d));
    EXPECT_TRUE(b.im.PossuiE1);
    Bloco c14{{14, true, false}, {}};
    auto d14 = bloco(17);
    d14[7] = 5; // only the first 7 count for code 14
    ASSERT_TRUE(c14.le(202, d14));
    EXPECT_FALSE(c14.im.PossuiE1);
    // Over CTI the boards come in block 29, with a layout of its own.
    Bloco cti{{14, false, true}, {}};
    auto d29 = bloco(66);
    d29[5] = 1;
    ASSERT_TRUE(cti.le(29, d29));
    EXPECT_TRUE(cti.im.PossuiE1);
}

TEST(InterpretaBloco, shortDataStoresNothing) {
    Bloco b{{15, true, false}, {}};
    b.im.NumerosRamais[0] = 7;
    // The data is shorter than the block needs, so the read fails before it touches the image.
    EXPECT_FALSE(b.le(4, bloco(100, 0x12)));
    EXPECT_EQ(b.im.NumerosRamais[0], 7);
    EXPECT_FALSE(b.le(0, bloco(6, 0x01)));
    EXPECT_TRUE(b.le(41, bloco(192))); // read, nothing of it is kept
    EXPECT_EQ(b.escreve(99).size(), 0u);
    std::vector<uint8_t> pequeno(4);
    // The output is checked as well: with no room for the single options byte the result is -1.
    EXPECT_EQ(PreparaBloco(b.v, 22, Agora10h50, b.im, std::span(pequeno).first(0)), -1);
    EXPECT_EQ(b.escreve(208).size(), 0u);
}

TEST(InterpretaBloco, collectorFormUsesDadosBlocoAndTheConfiguredOptions) {
    RelogioManual relogio(Agora10h50);
    // This form takes no time argument, so the fixed clock has to be installed before the first
    // call.
    instalaRelogio(&relogio);
    Coletor c;
    c.cfg.ModeloPABX = 9;
    c.cfg.ProtocoloNovo = true;
    c.DadosBloco[0] = 21; // identifier of model 15
    // Ones are valid in all date and time places, so the calendar is accepted.
    for (int i = 1; i < 7; ++i)
        c.DadosBloco[size_t(i)] = 0x01;
    EXPECT_TRUE(InterpretaBloco(c, 0));
    EXPECT_EQ(c.cfg.ModeloPABX, 15);
    // Bits 6 and 0: Originada and Recebida, which land directly in the configuration.
    c.DadosBloco[0] = 0x41;
    EXPECT_TRUE(InterpretaBloco(c, 22));
    EXPECT_TRUE(c.cfg.OpcoesBilhetagem.Originada);
    EXPECT_TRUE(c.cfg.OpcoesBilhetagem.Recebida);
    c.cfg.OpcoesBilhetagem = {};
    // The return value is the length, one byte, and the data replaces the 0x41 in DadosBloco.
    EXPECT_EQ(PreparaBloco(c, 22), 1);
    EXPECT_EQ(c.DadosBloco[0], 0x00);
    // The clock is a local object, so it must be uninstalled before the test ends or later code
    // would use a dangling pointer.
    instalaRelogio(nullptr);
}
