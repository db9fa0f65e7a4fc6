#pragma once
// The frames of the protocol in use: framed serial, CTI message or legacy.
#include "collector/link/comandos.h"
#include "collector/link/quadro_resultado.h"

#include <cstdint>
#include <QByteArray>
#include <span>

namespace kolvane {

// Request of a block without data (EnviaComando).
QByteArray EnviaComando(const Variante& v, uint8_t codigo);
// Frame carrying `dados` for `codigo` (MontaBloco); the caller passes TamanhoDados bytes.
QByteArray MontaBloco(const Variante& v, uint8_t codigo, std::span<const uint8_t> dados);
// Acknowledgement (true) or rejection of a ticket block: serial links only, empty over CTI.
QByteArray MontaConfirmacao(const Variante& v, bool aceito);
// The answer to a block request with `esperado` bytes in all (TamanhoDados with envelope):
// FCS (framed serial) or checksum (legacy); over CTI, a 0x09 message of that command.
ResultadoQuadro AnalisaResposta(const Variante& v, uint8_t codigo, std::span<const uint8_t> bytes,
                                size_t esperado);
// Positive acknowledgement of a written block (over CTI: a 0x18 message).
bool ConfirmacaoPositiva(const Variante& v, std::span<const uint8_t> resposta);

} // namespace kolvane
