#pragma once
// Storing a received programming block into the image and building a block to write from it,
// for every family. Layouts (offsets into the data part, n/e slot counts of comandos.h):
//   categories  framed 1: set 1 [0, n), set 2 [n, 2n), rest kept in ImagemBloco1
//               F3 1:     set 1 [0, e), set 2 [3e, 4e), numbers (2 bytes) from 8e
//               F9/F6 1:  set 1 [0, e|64), set 2 [e|64, 2e|128)
//               F0 1, 2:  one 64-byte set at 0 (code 1 set 1, code 2 set 2)
//   wake-up     4 bytes per extension (minutes, hours of the first time, then of the second),
//               then a count byte (not for F0); F6 30/31 and F0 26/27 carry 32 extensions each
//   accounts    state bytes (40 or 100) / passwords (80 or 200, LE16 each); F0 20 both: 100+200
//   options     framed 22 byte 0; F9/F6 21 byte 0 (byte 1 kept); F3 6 byte 23 (22 kept);
//               F0 14 byte 1 (byte 0 kept)
//   code 39     14 bytes per extension: seven entries of (set 1, set 2)
#include <cstddef>
#include <cstdint>
#include <QDateTime>
#include <span>

namespace kolvane {

class Comunicador;
struct ImagemProgramacao;
struct Variante;

// Stores the block of `codigo`. `v.modelo` takes the model the calendar reports. False only
// when the data is shorter than the block needs (nothing is stored then); a block that stores
// nothing (41, 30, ...) is accepted.
bool InterpretaBloco(Variante& v, uint8_t codigo, std::span<const uint8_t> dados, const QDateTime& agora,
                     ImagemProgramacao& im);

// Fills `destino` with the data to write for `codigo` and returns its length; -1 when the
// family does not write that code, or `destino` is too small. Changed extensions first take
// their new categories (CategoriasRamal changes).
long PreparaBloco(const Variante& v, uint8_t codigo, const QDateTime& agora, ImagemProgramacao& im,
                  std::span<uint8_t> destino);

// The exchange acknowledged the write of `codigo`: a wake-up table written is what the held
// tables now stand for, as a read would give it back. Other blocks need nothing.
void ConfirmaBlocoEscrito(const Variante& v, uint8_t codigo, ImagemProgramacao& im);

// The same over the collector: DadosBloco, ModeloPABX, ProtocoloNovo, ViaZUNI and the clock.
// The ticketing options read replace Configuracao::OpcoesBilhetagem, and a write of them takes
// Configuracao::OpcoesBilhetagem: the configuration holds the one set of options in force.
bool InterpretaBloco(Comunicador& c, uint8_t codigo);
long PreparaBloco(Comunicador& c, uint8_t codigo);
void ConfirmaBlocoEscrito(Comunicador& c, uint8_t codigo);

} // namespace kolvane
