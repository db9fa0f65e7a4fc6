/*
 * Translates programming blocks between the exchange's byte layouts and the fields of
 * ImagemProgramacao, both ways. On a read, InterpretaBloco checks the length and routes the block
 * to the calendar, the wake-up table or the family's switch. On a write, PreparaBloco builds the
 * layout in a draft, for some blocks on top of the image an earlier read kept, which is how bytes
 * not modelled here survive. Wake-up tables need a third step: the bytes sent wait in the image
 * until ConfirmaBlocoEscrito makes them the held tables. The Comunicador overloads add
 * configuration, clock and buffer.
 */
#include "collector/link/bloco_programacao.h"

#include "collector/link/calendario.h"
#include "collector/link/comandos.h"
#include "collector/link/comunicador.h"
#include "collector/link/imagem_programacao.h"
#include "collector/link/ramal_codigo.h"
#include "platform/bytes.h"
#include "platform/relogio.h"

#include <algorithm>
#include <optional>

namespace kolvane {

namespace {

using Dados = std::span<const uint8_t>;

// Option bits of the ticketing byte.
constexpr uint8_t BitOriginada = 0x40, BitRecebida = 0x01, BitNaoAtendida = 0x20, BitIdentificacao = 0x10,
                  BitBloqueioBuffer = 0x04;
// The top two bits of an hours byte, both set for a periodic entry; the low six bits hold the
// hours. 0xC1 is periodic with 1 hour.
constexpr uint8_t MarcasPeriodico = 0xC0;

// Emptiness is judged by the hours byte alone; the minutes byte of an empty time is not looked at.
bool vazio(uint8_t horas) {
    return horas == HorarioVazio;
}

uint8_t comBit(uint8_t b, uint8_t bit, bool liga) {
    return liga ? uint8_t(b | bit) : uint8_t(b & ~bit);
}

// Without comTodas, used for F0, the unanswered and identification options are stored as false
// whatever the byte holds.
void leOpcoes(uint8_t b, bool comTodas, OpcoesBilhetagemT& o) {
    o.Originada = b & BitOriginada;
    o.Recebida = b & BitRecebida;
    o.BloqueioBufferCheio = b & BitBloqueioBuffer;
    o.NaoAtendida = comTodas && (b & BitNaoAtendida);
    o.Identificacao = comTodas && (b & BitIdentificacao);
}

// Changes the five option bits and keeps the other three. With only Originada and Recebida on,
// 0xB4 becomes 0xC1: 0x40 and 0x01 are set, 0x20, 0x10 and 0x04 cleared, and 0x80 stays.
uint8_t poeOpcoes(uint8_t b, const OpcoesBilhetagemT& o) {
    b = comBit(b, BitOriginada, o.Originada);
    b = comBit(b, BitRecebida, o.Recebida);
    b = comBit(b, BitNaoAtendida, o.NaoAtendida);
    b = comBit(b, BitIdentificacao, o.Identificacao);
    return comBit(b, BitBloqueioBuffer, o.BloqueioBufferCheio);
}

// Copies what of [inicio, inicio + n) the data holds: a legacy block whose length was cut to
// one byte keeps the rest of the image as it was.
void copia(Dados de, size_t inicio, size_t n, uint8_t* para) {
    // Must come before the subtraction below, which is unsigned and would wrap for a start past
    // the end.
    if (inicio >= de.size())
        return;
    std::copy_n(de.begin() + std::ptrdiff_t(inicio), std::min(n, de.size() - inicio), para);
}

void leCategorias(Dados d, size_t inicio1, size_t inicio2, size_t n, ImagemProgramacao& im) {
    // The cap protects the image's arrays. The second set's offset is passed separately, so
    // capping n does not shift where it is read.
    n = std::min(n, size_t(MaxPosicoesRamal));
    copia(d, inicio1, n, im.CategoriasRamal[0].data());
    copia(d, inicio2, n, im.CategoriasRamal[1].data());
}

void guardaBloco(Dados d, std::array<uint8_t, 2048>& imagem) {
    copia(d, 0, std::min(d.size(), imagem.size()), imagem.data());
}

// The two spans may come from one block or from two; an empty span with a count of zero leaves
// that half of the image untouched. Passwords stop at the last whole byte pair, so a block cut
// short never supplies half of one.
void leCodigos(Dados estados, size_t nEstados, Dados senhas, size_t nSenhas, ImagemProgramacao& im) {
    nEstados = std::min(nEstados, size_t(MaxCodigosConta));
    nSenhas = std::min(nSenhas, size_t(MaxCodigosConta));
    if (!estados.empty())
        copia(estados, 0, nEstados, im.EstadoCodigos.data());
    for (size_t i = 0; i < nSenhas && 2 * i + 2 <= senhas.size(); ++i)
        im.SenhasCodigos[i] = le16(senhas.data() + 2 * i);
}

// Where a block carries the wake-up table: positions from `primeiro`, `n` of them, 4 bytes
// each, then the count byte when `contagem`; F0 exchanges keep the times in BCD.
struct TabelaDespertadores {
    size_t primeiro = 0, n = 0;
    bool contagem = true, bcd = false;
};

// The single place that decides which codes are wake-up tables: reading, preparing and confirming
// all ask here, so the three agree. No value means the code is something else for that family.
std::optional<TabelaDespertadores> tabelaDespertadores(const Variante& v, uint8_t c) {
    const int m = v.modelo;
    switch (FamiliaDe(v)) {
    case Familia::Enquadrado:
        return c == 27 ? std::optional(TabelaDespertadores{0, size_t(SlotsEnquadrado(m))}) : std::nullopt;
    case Familia::F9:
        return c == 30 ? std::optional(TabelaDespertadores{0, size_t(SlotsLegado(m))}) : std::nullopt;
    case Familia::F6:
        // Two blocks share the 64 positions: entry 5 of code 31 is position 32 + 5 = 37.
        if (c == 30 || c == 31)
            return TabelaDespertadores{c == 30 ? 0u : 32u, 32};
        return std::nullopt;
    case Familia::F3:
        return c == 10 ? std::optional(TabelaDespertadores{0, size_t(SlotsLegado(m))}) : std::nullopt;
    case Familia::F0:
        if (c == 26 || c == 27)
            return TabelaDespertadores{c == 26 ? 0u : 32u, 32, false, true};
        return std::nullopt;
    }
    return std::nullopt;
}

// Stores a wake-up table into the held tables and, for a read (`registros`), into the records.
void leDespertadores(Dados d, const TabelaDespertadores& tab, bool registros, ImagemProgramacao& im) {
    const size_t primeiro = tab.primeiro, n = tab.n;
    // Stops at the table's length, at the last whole entry received or at the image's capacity,
    // whichever comes first.
    for (size_t k = 0; k < n && 4 * k + 4 <= d.size() && primeiro + k < size_t(MaxPosicoesRamal); ++k) {
        uint8_t t[4] = {d[4 * k], d[4 * k + 1], d[4 * k + 2], d[4 * k + 3]};
        const size_t i = primeiro + k;
        // The raw bytes are kept before any conversion, because a framed write sends held entries
        // back exactly as the exchange had them.
        std::copy_n(t, 4, im.DespertadoresPABX.data() + 4 * i);
        if (tab.bcd) {
            for (int j = 0; j < 4; j += 2) {
                if (vazio(t[j + 1]))
                    continue;
                // The marks are masked off before decoding and put back after: hours 0xD2 give
                // 0x12, so 12, stored as 0xCC. If either byte is not valid BCD, both stay as
                // received.
                const int m = DeBCD(t[j]), h = DeBCD(uint8_t(t[j + 1] & 0x3F));
                if (m >= 0 && h >= 0) {
                    t[j] = uint8_t(m);
                    t[j + 1] = uint8_t(h | (t[j + 1] & MarcasPeriodico));
                }
            }
        }
        // The first time of a periodic entry is its next ring and the second its interval. {20,
        // 0xC8, 30, 1}, next at 8:20 and every 1:30, is held as {30, 0xC1, empty, empty}. The ring
        // time is dropped; poeDespertador works out a new one on writing.
        if (t[1] >= MarcasPeriodico) {
            // Periodic: the interval moves to the first time, both marks set.
            t[0] = t[2];
            t[1] = uint8_t(t[3] | MarcasPeriodico);
            t[2] = t[3] = HorarioVazio;
        }
        std::copy_n(t, 4, im.DespertadoresLidos.data() + 4 * i);
        // After a confirmed write only the held tables change; the records in Despertadores stay
        // as they were.
        if (!registros)
            continue;
        // An empty first time empties the whole record, second time included. Otherwise the record
        // is a leading 0 and the four bytes, which is why entradaDespertador copies from index 1.
        if (vazio(t[1]))
            im.Despertadores[i].fill(HorarioVazio);
        else
            im.Despertadores[i] = {0, t[0], t[1], t[2], t[3]};
    }
    if (tab.contagem && 4 * n < d.size())
        im.ContagemDespertadores = d[4 * n];
}

// Relies on InterpretaBloco having checked the length, as the fixed indexes below are not tested
// again. A code without a case stores nothing and still counts as accepted.
bool interpretaEnquadrado(int m, uint8_t c, Dados d, ImagemProgramacao& im, const Variante& v) {
    const size_t n = size_t(SlotsEnquadrado(m));
    const size_t contas = size_t(GetMaxCodPart(m, true));
    switch (c) {
    case 4:
        DecodificaNumeracao(d, n, v, true, im);
        break;
    case 1:
        leCategorias(d, 0, n, n, im);
        // Kept whole because PreparaBloco starts a write of code 1 from this image and lays the
        // categories over it.
        guardaBloco(d.first(TamanhoDados(v, c)), im.ImagemBloco1);
        break;
    case 17:
        leCodigos(d, contas, {}, 0, im);
        break;
    case 139:
        leCodigos({}, 0, d, contas, im);
        break;
    case 22:
        im.OpcoesBilhetagem.ByteOpcoes = d[0];
        leOpcoes(d[0], true, im.OpcoesBilhetagem.opcoes);
        break;
    case 29:
        im.PossuiE1 = d[5] != 0;
        break;
    case 202: {
        const size_t placas = FatosDoModelo(m).placasCurtas ? 7 : 10;
        // Codes 29 and 202 both assign PossuiE1, so the block stored last decides.
        im.PossuiE1 = std::any_of(d.begin(), d.begin() + std::ptrdiff_t(placas),
                                  [](uint8_t b) { return b == 5 || b == 9 || b == 10; });
        break;
    }
    case 39:
        copia(d, 0, 14 * n, im.TabelaCategorias.data());
        break;
    default:
        break;
    }
    return true;
}

bool interpretaLegado(Familia f, int m, uint8_t c, Dados d, ImagemProgramacao& im, const Variante& v) {
    // F6 and F0 use 64 positions whatever the model; for the others the model sets the count.
    const size_t e = (f == Familia::F6 || f == Familia::F0) ? 64 : size_t(SlotsLegado(m));
    switch (f) {
    case Familia::F9:
    case Familia::F6:
        switch (c) {
        case 6:
            DecodificaNumeracao(d, e, v, false, im);
            break;
        case 1:
            leCategorias(d, 0, e, e, im);
            break;
        case 28:
            leCodigos(d, f == Familia::F9 ? 40 : 100, {}, 0, im);
            break;
        case 161:
            leCodigos({}, 0, d, f == Familia::F9 ? 40 : 100, im);
            break;
        case 21:
            im.OpcoesBilhetagem.ByteOpcoes = d[0];
            im.OpcoesBilhetagem.ByteVizinho = d[1];
            leOpcoes(d[0], true, im.OpcoesBilhetagem.opcoes);
            break;
        default:
            break;
        }
        break;
    case Familia::F3:
        switch (c) {
        case 1:
            leCategorias(d, 0, 3 * e, e, im);
            // A block cut to one byte has no numbers, and subspan must not be asked to start past
            // its end. With e = 16, set 2 starts at 48 and the numbers at 128.
            if (8 * e < d.size())
                DecodificaNumeracao(d.subspan(8 * e), e, v, false, im);
            guardaBloco(d.first(TamanhoDados(v, c)), im.ImagemBloco1);
            break;
        case 6:
            // The whole block is kept as well, since a write sends all of it back with only byte
            // 23 rebuilt.
            im.OpcoesBilhetagem.ByteOpcoes = d[23];
            im.OpcoesBilhetagem.ByteVizinho = d[22];
            leOpcoes(d[23], true, im.OpcoesBilhetagem.opcoes);
            guardaBloco(d.first(TamanhoDados(v, c)), im.ImagemBloco2);
            break;
        default:
            break;
        }
        break;
    case Familia::F0:
        switch (c) {
        case 5:
            DecodificaNumeracao(d, 64, v, false, im);
            break;
        case 1:
            copia(d, 0, 64, im.CategoriasRamal[0].data());
            guardaBloco(d.first(TamanhoDados(v, c)), im.ImagemBloco1);
            break;
        case 2:
            copia(d, 0, 64, im.CategoriasRamal[1].data());
            guardaBloco(d.first(TamanhoDados(v, c)), im.ImagemBloco2);
            break;
        case 20:
            // 100 state bytes, then as many passwords as the 200-byte block still holds.
            leCodigos(d, 100, d.subspan(100), (d.size() - 100) / 2, im);
            break;
        case 14:
            // The order is the reverse of F9 and F6: here the options are in byte 1 and the
            // neighbour in byte 0.
            im.OpcoesBilhetagem.ByteVizinho = d[0];
            im.OpcoesBilhetagem.ByteOpcoes = d[1];
            leOpcoes(d[1], false, im.OpcoesBilhetagem.opcoes);
            guardaBloco(d.first(TamanhoDados(v, c)), im.ImagemBloco3);
            break;
        default:
            break;
        }
        break;
    case Familia::Enquadrado:
        break;
    }
    return true;
}

// ---- writing ----

void aplicaNovasCategorias(ImagemProgramacao& im, size_t n) {
    // Changes only the extensions marked as altered and leaves the mark set, so it can run again
    // for the next block that carries categories, such as F0 code 2 after code 1.
    for (size_t i = 0; i < std::min(n, size_t(MaxPosicoesRamal)); ++i)
        if (im.RamalAlterado[i] & CategoriasAlteradas)
            for (int s = 0; s < 2; ++s)
                im.CategoriasRamal[size_t(s)][i] = im.NovasCategorias[size_t(s)][i];
}

void poeCategorias(ImagemProgramacao& im, size_t inicio1, size_t inicio2, size_t n, uint8_t* p) {
    n = std::min(n, size_t(MaxPosicoesRamal));
    aplicaNovasCategorias(im, n);
    std::copy_n(im.CategoriasRamal[0].data(), n, p + inicio1);
    std::copy_n(im.CategoriasRamal[1].data(), n, p + inicio2);
}

enum class EscritaDespertador { Enquadrado, Proximo, ProximoBCD };

// The 4-byte entry of a position: the new record when marked changed (true), else the one
// held: on the framed protocol byte for byte as the exchange holds it.
bool entradaDespertador(const ImagemProgramacao& im, size_t i, EscritaDespertador modo, uint8_t* t) {
    // The result tells poeDespertador where a periodic interval sits: in the second time of a new
    // record, in the first time of a held one.
    if (im.RamalAlterado[i] & DespertadorAlterado) {
        std::copy_n(im.Despertadores[i].data() + 1, 4, t);
        return true;
    }
    const auto& origem =
        modo == EscritaDespertador::Enquadrado ? im.DespertadoresPABX : im.DespertadoresLidos;
    std::copy_n(origem.data() + 4 * i, 4, t);
    return false;
}

void poeDespertador(uint8_t* t, EscritaDespertador modo, const QTime& agora, bool novo) {
    // Framed entries go as they are: a new one as asked, a held one as the exchange has it.
    if (t[1] < MarcasPeriodico || modo == EscritaDespertador::Enquadrado)
        return;
    // A held periodic entry has its interval in the first time; a new one in the second, and
    // a new one without an interval repeats at the time it gives.
    const bool lido = !novo || vazio(t[3]);
    // The next ring is now plus the interval. A held {30, 0xC1} written at 10:45 gives 75 minutes,
    // so 12:15, and goes out as {15, 0xCC, 30, 1}. leDespertadores turns that back into {30,
    // 0xC1}, so repeated writes keep the interval. Hours wrap at 24; no date is carried.
    const uint8_t marcas = uint8_t(t[1] & MarcasPeriodico);
    const int im = lido ? t[0] : t[2];
    const int ih = lido ? (t[1] & 0x3F) : (t[3] & 0x3F);
    int minuto = agora.minute() + im;
    int hora = agora.hour() + ih + minuto / 60;
    minuto %= 60;
    hora %= 24;
    t[0] = uint8_t(minuto);
    t[1] = uint8_t(hora | marcas);
    t[2] = uint8_t(im);
    t[3] = uint8_t(ih);
}

size_t poeDespertadores(ImagemProgramacao& im, size_t primeiro, size_t n, EscritaDespertador modo,
                        const QTime& agora, uint8_t* p) {
    uint8_t contagem = 0;
    for (size_t k = 0; k < n; ++k) {
        // Positions beyond the image's capacity still take their 4 bytes, as empty entries, so the
        // count byte stays at its offset.
        uint8_t t[4] = {HorarioVazio, HorarioVazio, HorarioVazio, HorarioVazio};
        bool novo = false;
        if (primeiro + k < size_t(MaxPosicoesRamal))
            novo = entradaDespertador(im, primeiro + k, modo, t);
        if (!vazio(t[1]))
            ++contagem;
        poeDespertador(t, modo, agora, novo);
        // Comes after poeDespertador, whose sums need plain binary. Hours 0xCC become 0x12 with
        // the marks, 0xD2; empty times are left unconverted.
        if (modo == EscritaDespertador::ProximoBCD)
            for (int j = 0; j < 4; j += 2)
                if (!vazio(t[j + 1])) {
                    t[j] = ParaBCD(t[j] & 0x3F);
                    t[j + 1] = uint8_t(ParaBCD(t[j + 1] & 0x3F) | (t[j + 1] & MarcasPeriodico));
                }
        std::copy_n(t, 4, p + 4 * k);
    }
    // F0 tables end with the last entry; the other families add the count of entries whose first
    // time is not empty.
    if (modo == EscritaDespertador::ProximoBCD)
        return 4 * n;
    p[4 * n] = contagem;
    return 4 * n + 1;
}

void poeCodigos(const ImagemProgramacao& im, size_t nEstados, size_t nSenhas, uint8_t* p) {
    nEstados = std::min(nEstados, size_t(MaxCodigosConta));
    nSenhas = std::min(nSenhas, size_t(MaxCodigosConta));
    // Passwords follow the states directly; with no states they start at the beginning of the
    // block, as the codes that carry passwords alone need.
    std::copy_n(im.EstadoCodigos.data(), nEstados, p);
    for (size_t i = 0; i < nSenhas; ++i)
        poe16(p + nEstados + 2 * i, im.SenhasCodigos[i]);
}

// Framed 39: seven (set 1, set 2) entries per extension; a changed extension's entries take
// its new categories and keep bit 6.
void poeTabelaCategorias(ImagemProgramacao& im, size_t n, uint8_t* p) {
    n = std::min(n, size_t(MaxPosicoesRamal));
    std::copy_n(im.TabelaCategorias.data(), 14 * n, p);
    for (size_t i = 0; i < n; ++i) {
        if (!(im.RamalAlterado[i] & CategoriasAlteradas))
            continue;
        for (size_t k = 0; k < 7; ++k)
            for (size_t s = 0; s < 2; ++s) {
                // Extension 2, entry 3, set 2 is at 28 + 6 + 1 = 35. A held 0x45 with new category
                // 0x12 becomes 0x52: bit 6 from the old byte, the low six bits from the new one.
                uint8_t& b = p[14 * i + 2 * k + s];
                b = uint8_t((b & 0x40) | (im.NovasCategorias[s][i] & 0x3F));
            }
    }
}

// Writes the full layout to p, which must have room for it, and returns its length. Zero is a
// valid result, a command without data; -1 means the family does not write this code.
long prepara(const Variante& v, uint8_t c, const QDateTime& agora, ImagemProgramacao& im, uint8_t* p) {
    const Familia f = FamiliaDe(v);
    const int m = v.modelo;
    const size_t tam = TamanhoDados(v, c);
    const auto& op = im.OpcoesBilhetagem;
    const QTime hora = agora.time();
    if (c == 0) {
        PreparaCalendario(m, agora, tam, p);
        return long(tam);
    }
    switch (f) {
    case Familia::Enquadrado: {
        const size_t n = size_t(SlotsEnquadrado(m));
        const size_t contas = size_t(GetMaxCodPart(m, true));
        switch (c) {
        case 1:
            // The image goes in first and the categories over it; the other way round the old
            // categories would overwrite the new ones.
            std::copy_n(im.ImagemBloco1.data(), tam, p);
            poeCategorias(im, 0, n, n, p);
            return long(tam);
        case 17:
            poeCodigos(im, contas, 0, p);
            return long(tam);
        case 139:
            poeCodigos(im, 0, contas, p);
            return long(tam);
        case 39:
            aplicaNovasCategorias(im, n);
            poeTabelaCategorias(im, n, p);
            return long(tam);
        case 27:
            return long(poeDespertadores(im, 0, n, EscritaDespertador::Enquadrado, hora, p));
        case 22:
            p[0] = poeOpcoes(op.ByteOpcoes, op.opcoes);
            return 1;
        case cmd::Efetiva:
            return 0;
        default:
            return -1;
        }
    }
    case Familia::F9:
    case Familia::F6: {
        const bool f9 = f == Familia::F9;
        const size_t e = f9 ? size_t(SlotsLegado(m)) : 64;
        const size_t contas = f9 ? 40 : 100;
        switch (c) {
        case 1:
            poeCategorias(im, 0, e, e, p);
            return long(tam);
        case 28:
            poeCodigos(im, contas, 0, p);
            return long(tam);
        case 161:
            poeCodigos(im, 0, contas, p);
            return long(tam);
        case 30:
            return long(poeDespertadores(im, 0, f9 ? e : 32, EscritaDespertador::Proximo, hora, p));
        case 31:
            if (f9)
                return -1;
            return long(poeDespertadores(im, 32, 32, EscritaDespertador::Proximo, hora, p));
        case 21:
            p[0] = uint8_t(poeOpcoes(op.ByteOpcoes, op.opcoes) & 0x7F);
            p[1] = op.ByteVizinho;
            return 2;
        default:
            return -1;
        }
    }
    case Familia::F3: {
        const size_t e = size_t(SlotsLegado(m));
        switch (c) {
        case 1:
            std::copy_n(im.ImagemBloco1.data(), tam, p);
            poeCategorias(im, 0, 3 * e, e, p);
            return long(tam);
        case 10:
            return long(poeDespertadores(im, 0, e, EscritaDespertador::Proximo, hora, p));
        case 6:
            std::copy_n(im.ImagemBloco2.data(), tam, p);
            // Built from the byte in the kept image, not from ByteOpcoes, so it matches the rest
            // of the block; bit 7 is then cleared and 0x08 set.
            p[23] = uint8_t((poeOpcoes(im.ImagemBloco2[23], op.opcoes) & 0x7F) | 0x08);
            return long(tam);
        default:
            return -1;
        }
    }
    case Familia::F0:
        switch (c) {
        case 1:
        case 2:
            aplicaNovasCategorias(im, 64);
            // Same order as in the framed block: image first, then this code's 64 categories over
            // its start.
            std::copy_n((c == 1 ? im.ImagemBloco1 : im.ImagemBloco2).data(), tam, p);
            std::copy_n(im.CategoriasRamal[c == 1 ? 0 : 1].data(), 64, p);
            return long(tam);
        case 20:
            poeCodigos(im, 100, (tam - 100) / 2, p);
            return long(tam);
        case 26:
            return long(poeDespertadores(im, 0, 32, EscritaDespertador::ProximoBCD, hora, p));
        case 27:
            return long(poeDespertadores(im, 32, 32, EscritaDespertador::ProximoBCD, hora, p));
        case 14:
            // Only three option bits are changed. The unanswered and identification bits are not
            // read for F0, so they go back as the image has them instead of being cleared.
            std::copy_n(im.ImagemBloco3.data(), tam, p);
            // Originada sits in byte 1 as it is read, not in byte 0.
            p[1] = comBit(p[1], BitOriginada, op.opcoes.Originada);
            p[1] = comBit(p[1], BitRecebida, op.opcoes.Recebida);
            p[1] = comBit(p[1], BitBloqueioBuffer, op.opcoes.BloqueioBufferCheio);
            return long(tam);
        default:
            return -1;
        }
    }
    return -1;
}

// Bytes a block must carry to be stored.
size_t necessario(const Variante& v, uint8_t c) {
    // The calendar has its own minimum, independent of the block length table.
    if (c == 0)
        return 7;
    return TamanhoDados(v, c);
}

} // namespace

bool InterpretaBloco(Variante& v, uint8_t codigo, std::span<const uint8_t> dados, const QDateTime& agora,
                     ImagemProgramacao& im) {
    // Checked before anything is stored, and with the model known so far: a calendar changes
    // v.modelo only after passing.
    if (dados.size() < necessario(v, codigo))
        return false;
    if (codigo != 0 && TamanhoDados(v, codigo) == 0)
        return true;
    if (codigo == 0) {
        v.modelo = InterpretaCalendario(dados, agora, v.modelo, im);
        return true;
    }
    // Wake-up codes are taken out here, so the family switches below have no case for them.
    if (const auto tab = tabelaDespertadores(v, codigo)) {
        leDespertadores(dados, *tab, true, im);
        return true;
    }
    const Familia f = FamiliaDe(v);
    if (f == Familia::Enquadrado)
        return interpretaEnquadrado(v.modelo, codigo, dados, im, v);
    return interpretaLegado(f, v.modelo, codigo, dados, im, v);
}

long PreparaBloco(const Variante& v, uint8_t codigo, const QDateTime& agora, ImagemProgramacao& im,
                  std::span<uint8_t> destino) {
    // Layouts are built whole and sent as far as the block's data length reaches (a legacy
    // length cut to one byte sends less).
    const size_t tam = TamanhoDados(v, codigo);
    if (destino.size() < tam)
        return -1;
    // Zeroed, so bytes that a layout does not set go out as 0. Building here also leaves the
    // destination untouched when the code is refused.
    std::array<uint8_t, 2048> rascunho{};
    const long n = prepara(v, codigo, agora, im, rascunho.data());
    if (n < 0)
        return -1;
    const size_t enviados = std::min(size_t(n), tam);
    std::copy_n(rascunho.data(), enviados, destino.data());
    // The bytes wait here so that a write that fails leaves the held tables as they were. There is
    // one slot: preparing another wake-up block replaces the one still waiting, so each is
    // confirmed before the next is prepared.
    if (tabelaDespertadores(v, codigo)) {
        im.DespertadoresEnviadosBloco = codigo;
        im.DespertadoresEnviadosTamanho = std::min(enviados, im.DespertadoresEnviados.size());
        std::copy_n(rascunho.data(), im.DespertadoresEnviadosTamanho, im.DespertadoresEnviados.data());
    }
    return long(enviados);
}

void ConfirmaBlocoEscrito(const Variante& v, uint8_t codigo, ImagemProgramacao& im) {
    const auto tab = tabelaDespertadores(v, codigo);
    if (!tab || im.DespertadoresEnviadosBloco != codigo)
        return;
    // No block is waiting any more; a second confirmation of the same code finds no match and does
    // nothing.
    im.DespertadoresEnviadosBloco = 255;
    leDespertadores(Dados(im.DespertadoresEnviados.data(), im.DespertadoresEnviadosTamanho), *tab, false, im);
}

bool InterpretaBloco(Comunicador& c, uint8_t codigo) {
    Variante v = VarianteDe(c.cfg);
    // Limited to the block's own length, so bytes of DadosBloco beyond it are not interpreted.
    const std::span<const uint8_t> dados(c.DadosBloco.data(),
                                         std::min(TamanhoDados(v, codigo), c.DadosBloco.size()));
    const bool ok = InterpretaBloco(v, codigo, dados, Agora(), c.imagem);
    if (!ok)
        return false;
    // Blocks handled after a calendar use the model it reported, because VarianteDe starts from
    // the configuration on each call.
    c.cfg.ModeloPABX = v.modelo;
    if (codigo == BlocosDe(v, Operacao::OpcoesBilhetagem).primeiro)
        c.cfg.OpcoesBilhetagem = c.imagem.OpcoesBilhetagem.opcoes;
    return true;
}

long PreparaBloco(Comunicador& c, uint8_t codigo) {
    const Variante v = VarianteDe(c.cfg);
    // Must precede the build, which takes the option bits from the image; without it, a choice
    // made in the configuration would not reach the exchange.
    if (codigo == BlocosDe(v, Operacao::OpcoesBilhetagem).primeiro)
        c.imagem.OpcoesBilhetagem.opcoes = c.cfg.OpcoesBilhetagem;
    return PreparaBloco(v, codigo, Agora(), c.imagem, c.DadosBloco);
}

void ConfirmaBlocoEscrito(Comunicador& c, uint8_t codigo) {
    ConfirmaBlocoEscrito(VarianteDe(c.cfg), codigo, c.imagem);
}

} // namespace kolvane
