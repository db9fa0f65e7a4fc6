// Command codes, data lengths and capacities by model family.
#include "collector/core/configuracao.h"
#include "collector/link/comandos.h"
#include "collector/link/ramal_codigo.h"
#include "collector/records/decodificador_binario.h"
#include "collector/records/pipeline.h"

#include <gtest/gtest.h>

using namespace kolvane;

namespace {
// The three values are positional: model, protocoloNovo, viaZUNI. Both flags are bool, so swapping
// those fields in Variante would still compile and silently turn serial cases into CTI cases.
const Variante Serial(int m) {
    return {m, true, false};
}
const Variante CTI(int m) {
    return {m, false, true};
}
const Variante Legado(int m) {
    return {m, false, false};
}
// Copies the same three facts into a Configuracao, because TamanhoBilhete takes the configuration
// while most functions here take the Variante. The other settings keep their defaults.
Configuracao configuracao(const Variante& v) {
    Configuracao k;
    k.ModeloPABX = v.modelo;
    k.ProtocoloNovo = v.protocoloNovo;
    k.ViaZUNI = v.viaZUNI;
    return k;
}
} // namespace

// Either flag overrides the model: model 2 is F0 on the legacy protocol but Enquadrado as soon as
// protocoloNovo is set, and viaZUNI does the same for model 6.
TEST(Comandos, familyFollowsTheModelOnlyOnTheLegacyProtocol) {
    EXPECT_EQ(FamiliaDe(Legado(2)), Familia::F0);
    EXPECT_EQ(FamiliaDe(Legado(8)), Familia::F3);
    EXPECT_EQ(FamiliaDe(Legado(15)), Familia::F3);
    EXPECT_EQ(FamiliaDe(Legado(7)), Familia::F6);
    EXPECT_EQ(FamiliaDe(Legado(13)), Familia::F9);
    EXPECT_EQ(FamiliaDe(Serial(2)), Familia::Enquadrado);
    EXPECT_EQ(FamiliaDe(CTI(6)), Familia::Enquadrado);
}

TEST(Comandos, dataLengthOfEveryFamilyWithAndWithoutEnvelope) {
    // Many lengths follow the capacity of the model. Block 4 of framed model 4 has 48 bytes, two
    // for each of its 24 extensions, and block 139 of model 15 has 200, two for each of its 100
    // account codes. The same code can therefore differ by model: 17 gives 100 bytes on model 14
    // and 40 on model 9. Codes 200 and 99 give 0 in their rows.
    struct Caso {
        Variante v;
        uint8_t codigo;
        size_t dados;
    } casos[] = {
        {Serial(15), 0, 8},     {Serial(15), 1, 672},  {Serial(3), 1, 144},   {Serial(4), 4, 48},
        {Serial(9), 27, 53},    {Serial(14), 17, 100}, {Serial(9), 17, 40},   {Serial(4), 139, 80},
        {Serial(15), 139, 200}, {Serial(14), 202, 17}, {Serial(15), 202, 31}, {Serial(15), 39, 1344},
        {Serial(15), 22, 1},    {Serial(15), 29, 66},  {Serial(15), 36, 12},  {Serial(15), 200, 0},
        {Legado(9), 0, 9},      {Legado(9), 1, 26},    {Legado(10), 6, 23},   {Legado(9), 30, 53},
        {Legado(11), 161, 80},  {Legado(6), 6, 131},   {Legado(7), 31, 129},  {Legado(6), 161, 200},
        {Legado(5), 1, 200},    {Legado(8), 10, 33},   {Legado(3), 6, 36},    {Legado(0), 0, 8},
        {Legado(1), 2, 192},    {Legado(2), 27, 128},  {Legado(0), 14, 4},    {Legado(0), 20, 200},
        {Legado(14), 1, 192},   {Legado(15), 10, 129}, {Legado(0), 99, 0},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(TamanhoDados(c.v, c.codigo), c.dados) << int(c.codigo) << " model " << c.v.modelo;
        // The envelope is added even when there are no data. Framed serial adds 7 bytes, five
        // before the data and two of FCS; legacy adds 4, three before the data and the end byte.
        // Block 0 of framed model 15 is thus 8 + 7 = 15.
        EXPECT_EQ(TamanhoDados(c.v, c.codigo, true), c.dados + (c.v.protocoloNovo ? 7 : 4));
    }
    // A CTI message carries five bytes ahead of the data and nothing after them, so 8 data bytes
    // make 13.
    EXPECT_EQ(TamanhoDados(CTI(14), 0, true), 13u);
}

TEST(Comandos, capacitiesByModelCode) {
    const int legado[16] = {32, 64, 40, 10, 15, 20, 64, 40, 8, 12, 10, 15, 20, 8, 96, 96};
    // Zero stands for a model without a framed extension capacity. It does not mean zero slots:
    // for those same models SlotsEnquadrado returns 96, as the table of the next test shows.
    const int enquadrado[16] = {0, 0, 0, 16, 24, 0, 0, 0, 0, 12, 0, 0, 0, 0, 96, 96};
    for (int m = 0; m < 16; ++m) {
        EXPECT_EQ(GetMaxRamais(m, false), legado[m]) << m;
        EXPECT_EQ(GetMaxRamais(m, true), enquadrado[m]) << m;
    }
    // Both ends just outside the table must yield 0, so the model has to be checked before it is
    // used as an index.
    EXPECT_EQ(GetMaxRamais(16, false), 0);
    EXPECT_EQ(GetMaxRamais(-1, true), 0);
    // Slots and usable extensions are different counts. Model 9 has 12 extensions but 13 slots, so
    // code that walks its blocks by the extension count would stop one entry short.
    EXPECT_EQ(SlotsEnquadrado(9), 13);
    EXPECT_EQ(SlotsLegado(9), 13);
    EXPECT_EQ(SlotsLegado(12), 20);
    // The account code capacity depends on the protocol as well as the model: model 4 holds 40
    // codes when framed and none on legacy.
    EXPECT_EQ(GetMaxCodPart(4, true), 40);
    EXPECT_EQ(GetMaxCodPart(15, true), 100);
    EXPECT_EQ(GetMaxCodPart(10, false), 40);
    EXPECT_EQ(GetMaxCodPart(6, false), 100);
    EXPECT_EQ(GetMaxCodPart(1, false), 100);
    EXPECT_EQ(GetMaxCodPart(4, false), 0);
}

// One row per model code, written from the protocol's tables rather than from the model table, so
// that a wrong entry there shows here under its code.
TEST(Comandos, factsOfEveryModelCode) {
    using F = Familia;
    // The row index is the model code and the values are positional, so a new row goes at its own
    // index and a new column has to be filled in all 16 rows.
    struct Caso {
        Familia familia;
        // Family alone does not settle these two: models 14 and 15 are F3 like model 3, yet use
        // 32-byte records and request 200 instead of 16 bytes and request 17.
        int bilhete, pedido;           // legacy ticket record bytes and request code
        int ramaisL, ramaisE, e, n;    // extensions legacy/framed, slots legacy/framed
        int codigosL, codigosE;        // account codes legacy/framed
        bool tunel, efetiva, continua; // bridge, commit 208, pushes tickets (211)
        // FF F1 changes with the numbering only on models 3 and 4, where it is 481 on legacy and
        // 81 when framed. FF FA is 68 in the F6 and F9 rows and 40 in the others.
        int ff1, ff1Enquadrado, ffa;   // the pairs FF F1 (legacy and framed numbering) and FF FA
        // Models 14 and 15 pad to three digits, so 5 becomes "005"; the others print the bare
        // number.
        const char* ramal5;            // extension 5 as ticket text
    } casos[16] = {
        {F::F0, 16, 45, 32, 0, 32, 96, 100, 100, false, false, false, 481, 481, 40, "5"},
        {F::F0, 16, 45, 64, 0, 64, 96, 100, 100, false, false, false, 481, 481, 40, "5"},
        {F::F0, 16, 45, 40, 0, 40, 96, 100, 100, false, false, false, 481, 481, 40, "5"},
        {F::F3, 16, 17, 10, 16, 10, 16, 0, 40, true, true, false, 481, 81, 40, "5"},
        {F::F3, 16, 17, 15, 24, 15, 24, 0, 40, true, true, false, 481, 81, 40, "5"},
        {F::F3, 16, 17, 20, 0, 20, 96, 0, 100, false, false, false, 481, 481, 40, "5"},
        {F::F6, 32, 200, 64, 0, 64, 96, 100, 100, false, false, false, 81, 81, 68, "5"},
        {F::F6, 32, 200, 40, 0, 40, 96, 100, 100, false, false, false, 81, 81, 68, "5"},
        {F::F3, 16, 17, 8, 0, 8, 96, 0, 100, false, false, false, 481, 481, 40, "5"},
        {F::F9, 32, 200, 12, 12, 13, 13, 40, 40, true, false, false, 81, 81, 68, "5"},
        {F::F9, 32, 200, 10, 0, 10, 96, 40, 100, false, false, false, 81, 81, 68, "5"},
        {F::F9, 32, 200, 15, 0, 15, 96, 40, 100, false, false, false, 81, 81, 68, "5"},
        {F::F9, 32, 200, 20, 0, 20, 96, 40, 100, false, false, false, 81, 81, 68, "5"},
        {F::F9, 32, 200, 8, 0, 8, 96, 40, 100, false, false, false, 81, 81, 68, "5"},
        {F::F3, 32, 200, 96, 96, 96, 96, 0, 100, false, false, false, 81, 81, 40, "005"},
        {F::F3, 32, 200, 96, 96, 96, 96, 0, 100, true, true, true, 481, 481, 40, "005"},
    };
    for (int m = 0; m < 16; ++m) {
        const Caso& k = casos[m];
        EXPECT_EQ(FamiliaDe(Legado(m)), k.familia) << m;
        EXPECT_EQ(TamanhoBilhete(configuracao(Legado(m))), k.bilhete) << m;
        // The record size in the table holds for the legacy protocol only. With either flag set it
        // is 32 bytes for every model, even those whose legacy record has 16.
        EXPECT_EQ(TamanhoBilhete(configuracao(Serial(m))), 32) << m;
        EXPECT_EQ(TamanhoBilhete(configuracao(CTI(m))), 32) << m;
        EXPECT_EQ(CodigoPedidoBilhetes(Legado(m)), k.pedido) << m;
        EXPECT_EQ(GetMaxRamais(m, false), k.ramaisL) << m;
        EXPECT_EQ(GetMaxRamais(m, true), k.ramaisE) << m;
        EXPECT_EQ(SlotsLegado(m), k.e) << m;
        EXPECT_EQ(SlotsEnquadrado(m), k.n) << m;
        EXPECT_EQ(GetMaxCodPart(m, false), k.codigosL) << m;
        EXPECT_EQ(GetMaxCodPart(m, true), k.codigosE) << m;
        EXPECT_EQ(ModeloComTunel(m), k.tunel) << m;
        EXPECT_EQ(UsaEfetivacao(Serial(m)), k.efetiva) << m;
        EXPECT_EQ(TransmissaoContinua(m), k.continua) << m;
        // The follow-up block 41 goes with the models that push tickets. In this table that is
        // model 15 alone, so model 14 has no second numbering block although it also has 96
        // extensions.
        EXPECT_EQ(BlocosDe(Serial(m), Operacao::NumeracaoRamais).seguinte, k.continua ? 41 : 0) << m;
        // The last argument selects the framed numbering separately from the variant, so these
        // checks pass a matching pair: legacy with false here, serial with true on the next.
        EXPECT_EQ(DecodificaRamal(0xFF, 0xF1, Legado(m), false), k.ff1) << m;
        EXPECT_EQ(DecodificaRamal(0xFF, 0xF1, Serial(m), true), k.ff1Enquadrado) << m;
        EXPECT_EQ(DecodificaRamal(0xFF, 0xFA, Legado(m), false), k.ffa) << m;
        EXPECT_EQ(TextoRamal(5, m, false), k.ramal5) << m;
    }
    // An identifier outside the table (the calendar block may report any) has no capacity.
    EXPECT_EQ(FamiliaDe(Legado(20)), Familia::F3);
    // Model 20 falls back to F3 and takes the 16-byte record with it, not the 32 bytes of models
    // 14 and 15.
    EXPECT_EQ(TamanhoBilhete(configuracao(Legado(20))), 16);
    EXPECT_EQ(GetMaxCodPart(20, false), 0);
    EXPECT_FALSE(ModeloComTunel(-1));
    EXPECT_FALSE(TransmissaoContinua(16));
}

TEST(Comandos, blocksOfEachOperationAndTheirFollowUps) {
    struct Caso {
        Variante v;
        Operacao op;
        // In primeiro, 255 means that the variant has no block for the operation; 0 could not
        // serve, being a real block code. In seguinte, 0 means that nothing follows. Legacy model
        // 3 shows the first for account codes, which agrees with its capacity of 0.
        uint8_t primeiro, seguinte;
    } casos[] = {
        {Serial(15), Operacao::NumeracaoRamais, 4, 41},  {Serial(4), Operacao::NumeracaoRamais, 4, 0},
        {Legado(3), Operacao::NumeracaoRamais, 1, 0},    {Legado(0), Operacao::NumeracaoRamais, 5, 0},
        {Serial(4), Operacao::CodigosConta, 17, 139},    {Legado(3), Operacao::CodigosConta, 255, 0},
        {Legado(7), Operacao::CodigosConta, 28, 161},    {Legado(0), Operacao::CodigosConta, 20, 0},
        {Serial(15), Operacao::CategoriasRamais, 1, 39}, {Legado(1), Operacao::CategoriasRamais, 1, 2},
        {Legado(0), Operacao::Despertadores, 26, 27},    {Legado(6), Operacao::Despertadores, 30, 31},
        {Legado(12), Operacao::Despertadores, 30, 0},    {Legado(8), Operacao::Despertadores, 10, 0},
        {Legado(0), Operacao::OpcoesBilhetagem, 14, 0},  {Legado(5), Operacao::OpcoesBilhetagem, 6, 0},
        {CTI(3), Operacao::OpcoesBilhetagem, 22, 0},     {CTI(14), Operacao::ListaPlacas, 29, 0},
        {Serial(14), Operacao::ListaPlacas, 202, 0},     {Legado(9), Operacao::ListaPlacas, 255, 0},
    };
    for (const auto& c : casos) {
        const BlocosOperacao b = BlocosDe(c.v, c.op);
        EXPECT_EQ(b.primeiro, c.primeiro) << int(c.op) << " model " << c.v.modelo;
        EXPECT_EQ(b.seguinte, c.seguinte) << int(c.op) << " model " << c.v.modelo;
    }
}

TEST(Comandos, ticketRequestRecordSizeAndCommitByVariant) {
    // Over CTI the request is 200 even for model 0, whose legacy request is 45.
    EXPECT_EQ(CodigoPedidoBilhetes(CTI(0)), 200);
    EXPECT_EQ(CodigoPedidoBilhetes(Legado(1)), 45);
    EXPECT_EQ(CodigoPedidoBilhetes(Legado(8)), 17);
    EXPECT_EQ(CodigoPedidoBilhetes(Legado(14)), 200);
    EXPECT_EQ(TamanhoBilhete(configuracao(Legado(4))), 16);
    EXPECT_EQ(TamanhoBilhete(configuracao(Legado(10))), 32);
    EXPECT_TRUE(UsaEfetivacao(Serial(4)));
    // The commit needs the framed serial link as well as the right model: model 4 uses it over
    // serial but not over CTI.
    EXPECT_FALSE(UsaEfetivacao(CTI(4)));
    EXPECT_FALSE(UsaEfetivacao(Serial(14)));
}
