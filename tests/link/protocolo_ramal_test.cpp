// Extension numbers: special pairs, nibble digits, the F0 leading 2, four-digit numbering.
#include "collector/link/comandos.h"
#include "collector/link/imagem_programacao.h"
#include "collector/link/ramal_codigo.h"

#include <gtest/gtest.h>

using namespace kolvane;

TEST(RamalCodigo, pairsDecodeToTheExtensionNumber) {
    // Each nibble from 1 to 9 is a digit, 10 is the digit 0, and 0 or anything above 10 is
    // skipped. So 21 03 reads 2, 1, 3 and gives 213, and A1 0A reads 0, 1, 0 and gives 10. Legacy
    // F0 puts a 2 in front, making 2213, except for an empty pair, which stays 0. Pairs starting
    // with FF are looked up instead.
    struct Caso {
        uint8_t a, b;
        Variante v;
        bool enquadrada;
        uint16_t numero;
    } casos[] = {
        {0x12, 0x34, {6, false, false}, false, 1234},
        {0x21, 0x03, {6, false, false}, false, 213},
        {0x21, 0x03, {0, false, false}, false, 2213}, // F0 leading 2
        {0x21, 0x03, {0, true, false}, true, 213},    // framed model 0 is not F0
        {0xA0, 0x00, {1, false, false}, false, 20},   // digit 0 after the leading 2
        {0xA1, 0x30, {0, false, false}, false, 2013}, // leading zero kept behind the 2
        {0x00, 0x00, {2, false, false}, false, 0},    // empty slot
        {0xA1, 0x0A, {9, false, false}, false, 10},
        {0x0F, 0xB5, {9, false, false}, false, 5}, // nibbles above 10 carry no digit
        {0xFF, 0xF1, {9, false, false}, false, 81},
        {0xFF, 0xF1, {3, true, false}, true, 81},
        {0xFF, 0xF1, {3, false, false}, false, 481},
        {0xFF, 0xF2, {15, true, false}, true, 482},
        {0xFF, 0xF2, {14, true, false}, true, 82},
        {0xFF, 0xFA, {13, false, false}, false, 68},
        {0xFF, 0xFA, {14, true, false}, true, 40},
        {0xFF, 0xFB, {6, false, false}, false, 483},
        {0xFF, 0xFC, {6, false, false}, false, 87},
        {0xFF, 0xFD, {0, false, false}, false, 87},
    };
    for (const auto& c : casos)
        EXPECT_EQ(DecodificaRamal(c.a, c.b, c.v, c.enquadrada), c.numero)
            << std::hex << int(c.a) << " " << int(c.b) << " model " << std::dec << c.v.modelo;
}

TEST(RamalCodigo, encodingRoundTripsThroughTheNibbleRule) {
    const Variante v{14, true, false};
    // 1009 tests zeros inside the number, which must be written as nibble 10 or they would vanish
    // when decoded; 9999 fills all four nibbles.
    for (uint16_t n : {0, 7, 10, 45, 200, 1009, 9999}) {
        uint8_t p[2];
        CodificaRamal(n, p);
        EXPECT_EQ(DecodificaRamal(p[0], p[1], v, true), n) << n;
    }
}

TEST(RamalCodigo, framedNumberingSetsFourDigitsFromAFirstNibbleOfTenOrMore) {
    ImagemProgramacao im;
    // Starting from true proves that decoding clears a flag left by an earlier numbering.
    im.RamalQuatroDigitos = true;
    const Variante v{15, true, false};
    std::vector<uint8_t> dados = {0x2A, 0x01, 0xFF, 0xF1, 0x00, 0x45};
    // FF F1 also begins with a nibble above 10 but is a special pair, so it must not switch on
    // four digits. Asking for 96 slots must not read beyond the six bytes given.
    DecodificaNumeracao(dados, 96, v, true, im); // only three pairs arrive
    EXPECT_FALSE(im.RamalQuatroDigitos);
    EXPECT_EQ(im.NumerosRamais[0], 201);
    EXPECT_EQ(im.NumerosRamais[1], 481);
    EXPECT_EQ(im.NumerosRamais[2], 45);
    EXPECT_EQ(StRamal(im, 15, 2), "045");

    // A1 begins with nibble 10, so the flag is set for the whole numbering: 2A 01 is still 201 but
    // now prints as "0201" on model 14. Model 9 ignores the flag and prints "201".
    dados = {0xA1, 0x23, 0x2A, 0x01};
    DecodificaNumeracao(dados, 2, v, true, im);
    EXPECT_TRUE(im.RamalQuatroDigitos);
    EXPECT_EQ(StRamal(im, 14, 0), "0123");
    EXPECT_EQ(StRamal(im, 14, 1), "0201");
    EXPECT_EQ(StRamal(im, 9, 1), "201");
    EXPECT_EQ(StRamal(im, 9, 96), "");
    EXPECT_EQ(StRamal(im, 9, -1), "");
}
