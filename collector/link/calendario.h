#pragma once
// Calendar block (code 0):
//   0 model identifier   1 seconds   2 minutes   3 hours   4 day   5 month   6 year in century
//   7 day of the week (1 Sunday .. 7 Saturday)   8 zero (only where the data length is 9)
// Fields 1 to 6 are BCD.
#include <cstddef>
#include <cstdint>
#include <QDateTime>
#include <span>

namespace kolvane {

struct ImagemProgramacao;

// The model code an identifier stands for: 20 is 14, 21 is 15, 0 to 15 are themselves; -1
// for anything else (the current model is kept).
int ModeloDoIdentificador(uint8_t identificador);

// Stores DataHoraPABX, DiferencaRelogio (seconds) and CalendarioInvalido (a bad date or time:
// difference 300 s) and returns the reported model code, or `modeloAtual` when the
// identifier is unknown. Needs 7 bytes; fewer leave everything unchanged and return -1.
int InterpretaCalendario(std::span<const uint8_t> dados, const QDateTime& agora, int modeloAtual,
                         ImagemProgramacao& im);

// Writes the calendar of `agora` with the model byte; `tamanho` is 8 or 9 (byte 8 = 0).
void PreparaCalendario(int modelo, const QDateTime& agora, size_t tamanho, uint8_t* destino);

uint8_t ParaBCD(int valor);
// -1 when a nibble is above 9.
int DeBCD(uint8_t bcd);

} // namespace kolvane
