/*
 * Answers which command codes an operation uses on a given exchange and how many data bytes a
 * block holds. A Variante, built from the configuration, gives the family through FamiliaDe; the
 * family then picks a column of BlocosPorFamilia for the codes and one of the dados functions for
 * the length. Slot counts and capacities come from the model table, so nothing here keeps state.
 * Codes and lengths must agree: a code that BlocosDe names but the length switch lacks would be
 * read as 0 data bytes.
 */
#include "collector/link/comandos.h"

#include "collector/core/configuracao.h"

namespace kolvane {

namespace {

// Lengths of the framed set; the model matters only through its table entry. With 10 slots, code
// 27 is 4 * 10 + 1 = 41 bytes and code 39 is 140.
size_t dadosEnquadrado(int m, uint8_t c) {
    const FatosModelo& f = FatosDoModelo(m);
    const size_t n = size_t(f.slotsEnquadrado);
    const size_t contas = size_t(f.codigosEnquadrado);
    switch (c) {
    case 0:
        return 8;
    case 1:
        return size_t(f.bytesCategorias) * n;
    case 4:
    case 30:
    case 41:
        return 2 * n;
    case 14:
        return 350;
    case 17:
        return contas;
    case 22:
        return 1;
    case 27:
        return 4 * n + 1;
    case 29:
        return 66;
    case 33:
        return 48;
    case 36:
        return 12;
    case 39:
        return 14 * n;
    case 139:
        return 2 * contas;
    case 202:
        return f.placasCurtas ? 17 : 31;
    default:
        return 0;
    }
}

// Same scheme by legacy slot count: with e = 16, code 6 is 35 bytes and code 30 is 65.
size_t dadosF9(int m, uint8_t c) {
    const size_t e = size_t(SlotsLegado(m));
    switch (c) {
    case 0:
        return 9;
    case 1:
        return 2 * e;
    case 6:
        return 2 * e + 3;
    case 21:
        return 2;
    case 22:
        return 102;
    case 23:
        return 250;
    case 28:
        return 40;
    case 30:
        return 4 * e + 1;
    case 161:
        return 80;
    default:
        return 0;
    }
}

size_t dadosF6(uint8_t c) {
    switch (c) {
    case 0:
        return 9;
    case 1:
        return 128;
    case 6:
        return 131;
    case 21:
        return 2;
    case 22:
        return 102;
    case 23:
        return 250;
    case 28:
        return 100;
    case 30:
    case 31:
        return 129;
    case 161:
        return 200;
    default:
        return 0;
    }
}

// Code 1 takes 10 bytes a slot, so 26 slots or more pass 255 and meet the modulo in TamanhoDados.
size_t dadosF3(int m, uint8_t c) {
    const size_t e = size_t(SlotsLegado(m));
    switch (c) {
    case 0:
        return 9;
    case 1:
        return 10 * e;
    case 6:
        return 36;
    case 7:
        return 102;
    case 8:
        return 250;
    case 10:
        return 4 * e + 1;
    default:
        return 0;
    }
}

size_t dadosF0(uint8_t c) {
    switch (c) {
    case 0:
        return 8;
    case 1:
    case 2:
        return 192;
    case 5:
    case 26:
    case 27:
        return 128;
    case 14:
        return 4;
    case 16:
        return 100;
    case 17:
        return 250;
    case 20:
        return 200;
    default:
        return 0;
    }
}

} // namespace

Variante VarianteDe(const Configuracao& cfg) {
    return {cfg.ModeloPABX, cfg.ProtocoloNovo, cfg.ViaZUNI};
}

// Framing is tested first: under it the model's own legacy family no longer counts.
Familia FamiliaDe(const Variante& v) {
    return v.enquadrado() ? Familia::Enquadrado : FatosDoModelo(v.modelo).familia;
}

namespace {

// Blocks of the table operations, by column: framed model 15, other framed, F0, F3, F6, F9.
constexpr BlocosOperacao BlocosPorFamilia[][6] = {
    /* NumeracaoRamais  */ {{4, 41}, {4, 0}, {5, 0}, {1, 0}, {6, 0}, {6, 0}},
    /* CodigosConta     */ {{17, 139}, {17, 139}, {20, 0}, {cmd::Nenhum, 0}, {28, 161}, {28, 161}},
    /* CategoriasRamais */ {{1, 39}, {1, 0}, {1, 2}, {1, 0}, {1, 0}, {1, 0}},
    /* Despertadores    */ {{27, 0}, {27, 0}, {26, 27}, {10, 0}, {30, 31}, {30, 0}},
    /* OpcoesBilhetagem */ {{22, 0}, {22, 0}, {14, 0}, {6, 0}, {21, 0}, {21, 0}},
};
// F9 must be 4 to land in the last column, 5, and the operations must span five rows. The order
// between these ends has to be kept by hand.
static_assert(size_t(Familia::F9) + 1 == 5 &&
              size_t(Operacao::OpcoesBilhetagem) - size_t(Operacao::NumeracaoRamais) == 4);

// A framed model with follow-up blocks has its own column; every other variant takes its family's,
// in the order Familia declares.
size_t coluna(const Variante& v, Familia f) {
    return f == Familia::Enquadrado && FatosDoModelo(v.modelo).seguimentos ? 0 : size_t(f) + 1;
}

} // namespace

BlocosOperacao BlocosDe(const Variante& v, Operacao op) {
    const Familia f = FamiliaDe(v);
    switch (op) {
    case Operacao::Calendario:
        // Block 0 is the calendar itself, which is why a missing first block is 255 and not 0.
        return {0, 0};
    case Operacao::NumeracaoRamais:
    case Operacao::CodigosConta:
    case Operacao::CategoriasRamais:
    case Operacao::Despertadores:
    case Operacao::OpcoesBilhetagem:
        // Rows count from NumeracaoRamais: Despertadores is row 3, and for an F0 exchange gives
        // block 26 then 27.
        return BlocosPorFamilia[size_t(op) - size_t(Operacao::NumeracaoRamais)][coluna(v, f)];
    case Operacao::ListaPlacas:
        if (f != Familia::Enquadrado)
            return {cmd::Nenhum, 0};
        // Code 29 needs both the CTI server and a model with short boards; framed serial uses 202
        // for the same model.
        return {uint8_t(v.viaZUNI && FatosDoModelo(v.modelo).placasCurtas ? cmd::ListaPlacasCTI
                                                                          : cmd::ListaPlacas),
                0};
    }
    return {};
}

uint8_t CodigoPedidoBilhetes(const Variante& v) {
    return v.enquadrado() ? cmd::Bilhetes : FatosDoModelo(v.modelo).pedidoLegado;
}

bool UsaEfetivacao(const Variante& v) {
    return v.serialEnquadrado() && FatosDoModelo(v.modelo).efetivacao;
}

int SlotsEnquadrado(int modelo) {
    return FatosDoModelo(modelo).slotsEnquadrado;
}

int SlotsLegado(int modelo) {
    return FatosDoModelo(modelo).slotsLegado;
}

int GetMaxRamais(int modelo, bool enquadrado) {
    const FatosModelo& f = FatosDoModelo(modelo);
    return enquadrado ? f.ramaisEnquadrado : f.ramaisLegado;
}

int GetMaxCodPart(int modelo, bool enquadrado) {
    const FatosModelo& f = FatosDoModelo(modelo);
    return enquadrado ? f.codigosEnquadrado : f.codigosLegado;
}

size_t TamanhoEnvelope(const Variante& v) {
    return v.viaZUNI ? 5 : v.protocoloNovo ? 7 : 4;
}

size_t TamanhoDados(const Variante& v, uint8_t codigo, bool comEnvelope) {
    size_t d = 0;
    switch (FamiliaDe(v)) {
    case Familia::Enquadrado:
        d = dadosEnquadrado(v.modelo, codigo);
        break;
    case Familia::F9:
        d = dadosF9(v.modelo, codigo);
        break;
    case Familia::F6:
        d = dadosF6(codigo);
        break;
    case Familia::F3:
        d = dadosF3(v.modelo, codigo);
        break;
    case Familia::F0:
        d = dadosF0(codigo);
        break;
    }
    // Legacy exchanges carry the length in one byte (F3 on codes 14 and 15: 960 is sent as 192).
    if (!v.enquadrado())
        d %= 256;
    // The envelope is added after the modulo, so the total may pass 255. Code 22 framed is 1 + 7 =
    // 8 bytes on serial and 6 over CTI; an unlisted code leaves the envelope alone.
    return comEnvelope ? d + TamanhoEnvelope(v) : d;
}

} // namespace kolvane
