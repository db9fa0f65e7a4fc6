#pragma once
// Framed serial protocol. Layout, multi-byte fields least significant byte first:
//   0  1  start byte 0xFF
//   1  2  length = data length + 2 (the frame has length + 5 bytes)
//   3  1  type: 8 request without data, 9 frame with data
//   4  1  command code
//   5  d  data
//   5+d 2 FCS-16 over offsets 0 .. 4+d (crc16.h), low byte first
#include "collector/link/quadro_resultado.h"

#include <cstdint>
#include <QByteArray>
#include <span>

namespace kolvane {

constexpr uint8_t InicioQuadroNovo = 0xFF;
constexpr uint8_t TipoNovoRequisicao = 8;
constexpr uint8_t TipoNovoDados = 9;
constexpr size_t EnvelopeNovo = 7; // start, length, type, command, FCS

// FF 02 00 08 code FCS (7 bytes). Also the shape of commands 208 and 211.
QByteArray MontaRequisicaoNova(uint8_t codigo);
// Type 9 frame carrying the data; empty when it would not fit the 2048-byte buffer.
QByteArray MontaBlocoNovo(uint8_t codigo, std::span<const uint8_t> dados);
// FF 03 00 09 FF 06|0F FCS (8 bytes).
QByteArray MontaConfirmacaoNova(bool aceito);

// The answer to a block request of known total length: only the FCS over `esperado` bytes is
// tested (the exchange's framing is not re-checked). Fewer bytes: incomplete, nothing parsed.
ResultadoQuadro AnalisaRespostaNova(std::span<const uint8_t> bytes, size_t esperado);

// Ticket frames are delimited by the reception state machine (recepcao_serial.h), the one
// parser of what the exchange sends unasked.

// The exchange's positive answer to a written block: byte 4 = 0xFF and byte 5 = 6 (its FCS is
// not tested).
bool ConfirmacaoNovaPositiva(std::span<const uint8_t> resposta);

} // namespace kolvane
