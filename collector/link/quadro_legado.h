#pragma once
// Legacy serial frame:
//   0   1  command code
//   1   1  checksum, high byte
//   2   1  checksum, low byte  (16-bit sum of the data bytes)
//   3   d  data
//   3+d 1  end byte 0x04
// The frame has no length: the reader knows it from the request (block answers) or from the
// record count at offset 3 (ticket blocks).
#include "collector/link/quadro_resultado.h"

#include <cstdint>
#include <QByteArray>
#include <span>

namespace kolvane {

constexpr uint8_t FimQuadroLegado = 0x04;
constexpr uint8_t ComandoRequisicaoLegada = 254;
constexpr uint8_t ComandoConfirmacao = 255;
constexpr uint8_t Ack = 6;
constexpr uint8_t Nak = 15;
constexpr size_t EnvelopeLegado = 4;

uint16_t SomaLegada(std::span<const uint8_t> dados);
// The checksum bytes (1, 2) equal the sum of the bytes between the header and the end byte.
bool SomaLegadaConfere(std::span<const uint8_t> quadro);

// Any legacy frame: code, checksum of the data, data, 0x04; empty when beyond 2048 bytes.
QByteArray MontaQuadroLegado(uint8_t codigo, std::span<const uint8_t> dados);
// FE 00 code code 04.
QByteArray MontaRequisicaoLegada(uint8_t codigo);
// FF 00 06 06 04 or FF 00 0F 0F 04.
QByteArray MontaConfirmacaoLegada(bool aceito);

// The answer to a block request of known total length: the checksum (bytes 1, 2) must equal
// the sum of the bytes between the header and the end byte. Data from offset 3.
ResultadoQuadro AnalisaRespostaLegada(std::span<const uint8_t> bytes, size_t esperado);

// Acknowledgement of a written block: byte 2 = 6 and the checksum equals the sum of the bytes
// between the header and the end byte.
bool ConfirmacaoLegadaPositiva(std::span<const uint8_t> resposta);

} // namespace kolvane
