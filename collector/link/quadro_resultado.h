#pragma once
// The answer of every frame parser: a status, how many bytes the caller drops, and where the
// command and data sit in the input. Parsers never keep state; the transport keeps the buffer.
#include <cstddef>
#include <cstdint>
#include <span>

namespace kolvane {

// Every receive and transmit buffer of the link holds 2048 bytes; longer frames are refused.
constexpr size_t TamanhoBufferQuadro = 2048;

enum class EstadoQuadro { Completo, Incompleto, Invalido };

enum class FalhaQuadro {
    Nenhuma,
    Inicio,      // the first byte cannot start a frame
    Tamanho,     // the length is impossible or longer than the buffer
    Verificacao, // FCS or checksum does not hold
    Comando,     // not the kind of frame asked for
};

struct ResultadoQuadro {
    EstadoQuadro estado = EstadoQuadro::Incompleto;
    // Complete: the frame's length. Invalid: bytes to drop before trying again (at least 1,
    // the delimited frame for a failed check). Incomplete: 0, wait for more bytes.
    size_t consumidos = 0;
    FalhaQuadro falha = FalhaQuadro::Nenhuma;
    // The frame's length as delimited, also when its check failed.
    size_t tamanhoQuadro = 0;
    uint8_t tipo = 0; // framed: 8 or 9; CTI: the message type; legacy: 0
    uint8_t comando = 0;
    size_t inicioDados = 0; // offset of the data (after the command) in the input
    size_t tamanhoDados = 0;

    bool completo() const { return estado == EstadoQuadro::Completo; }
    // The data part of a complete frame, as a view into the parsed input.
    std::span<const uint8_t> dados(std::span<const uint8_t> entrada) const {
        return entrada.subspan(inicioDados, tamanhoDados);
    }
};

// A refused frame; a failed check keeps the delimited length so the caller can trace it.
inline ResultadoQuadro QuadroInvalido(FalhaQuadro f, size_t consumidos) {
    ResultadoQuadro r;
    r.estado = EstadoQuadro::Invalido;
    r.falha = f;
    r.consumidos = consumidos;
    r.tamanhoQuadro = f == FalhaQuadro::Verificacao ? consumidos : 0;
    return r;
}

// The answer to a request of known length, `esperado` bytes in all: impossible below the envelope
// or above the buffer, incomplete until every byte is in, then as `verifica` judges it.
template <class Verifica>
ResultadoQuadro RespostaDeTamanho(std::span<const uint8_t> b, size_t esperado, size_t envelope,
                                  Verifica verifica) {
    if (esperado < envelope || esperado > TamanhoBufferQuadro)
        return QuadroInvalido(FalhaQuadro::Tamanho, b.size());
    if (b.size() < esperado)
        return {};
    return verifica(b, esperado);
}

} // namespace kolvane
