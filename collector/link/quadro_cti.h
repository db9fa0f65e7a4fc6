#pragma once
// Message of the CTI interface server (TCP, no checksum):
//   0  1  start byte 0x55
//   1  2  length L = bytes that follow (type included), least significant byte first
//   3  1  type
//   4  .  payload (L - 1 bytes)
// Sent: 0x60 request (payload: command), 0x61 block (command, data length LE16, data),
// 0x71 login (3, three password characters), 0x72 keep-alive. Received: 0x09 data (command,
// data), 0x0B error (code), 0x0C and 0x11 extension line states, 0x18 acknowledgement.
#include "collector/link/quadro_resultado.h"

#include <array>
#include <cstdint>
#include <functional>
#include <QByteArray>
#include <span>
#include <vector>

namespace kolvane {

constexpr uint8_t InicioMensagemCTI = 0x55;
constexpr uint8_t TipoCTIDados = 0x09;
constexpr uint8_t TipoCTIErro = 0x0B;
constexpr uint8_t TipoCTIEstadoLinha = 0x0C;
constexpr uint8_t TipoCTIEstadoRamal = 0x11;
constexpr uint8_t TipoCTIConfirmacao = 0x18;
constexpr uint8_t TipoCTIRequisicao = 0x60;
constexpr uint8_t TipoCTIBloco = 0x61;
constexpr uint8_t TipoCTILogin = 0x71;
constexpr uint8_t TipoCTIKeepAlive = 0x72;
constexpr size_t EnvelopeCTI = 5; // start, length, type, command of a data message

// 55 02 00 60 code.
QByteArray MontaRequisicaoCTI(uint8_t codigo);
// 55 (d+4 LE16) 61 code (d LE16) data; empty when beyond 2048 bytes.
QByteArray MontaBlocoCTI(uint8_t codigo, std::span<const uint8_t> dados);
// 55 05 00 71 03 p1 p2 p3.
QByteArray MontaLoginCTI(const std::array<uint8_t, 3>& senha);
// A message as the trace may show it: a login's three password characters become "***".
QByteArray SemSenhaCTI(const QByteArray& mensagem);
// 55 01 00 72.
QByteArray MontaKeepAliveCTI();

// One message from the front of the stream. Bytes before 0x55 are Invalido/Inicio with every
// byte up to the next 0x55 consumed; a length of 0 or a message longer than the 2048-byte
// buffer is Invalido/Tamanho with 1 byte consumed. Complete: tipo, and for type 0x09 the
// command at offset 4 and the data from offset 5; for other types comando = 0 and the data is
// the whole payload from offset 4.
ResultadoQuadro AnalisaMensagemCTI(std::span<const uint8_t> bytes);

// One read event of the CTI socket: while `haDados()` and the buffer `rx` has room, `le(n)` adds
// at most n bytes (2000 a read, `rx` never past TamanhoBufferQuadro); every whole message at the
// front of `rx` goes to `trata` in order, stray bytes and impossible lengths dropped on the way,
// and an incomplete one stays for the next event.
void LeMensagensCTI(QByteArray& rx, const std::function<bool()>& haDados,
                    const std::function<QByteArray(qint64)>& le,
                    const std::function<void(const QByteArray&)>& trata);

} // namespace kolvane
