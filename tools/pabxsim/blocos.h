#pragma once
// Programming blocks as a factory-fresh exchange holds them (data bytes, no envelope).
//
// Numbering: two bytes per position, four digit nibbles (see codificaNumeroRamal); framed block 4
// (and 41), F9/F6 block 6, F0 block 5, F3 block 1 from offset 8 x capacity.
// Categories: one byte per position per set, 0x3F = every category allowed.
// Account codes: flags 0xBB = free slot; codes 0xED = no password.
// Wake-up: per position two 16-bit times, 0x60 0x60 = empty, then a count byte.
// Options: bit 6 originated, bit 0 received, bit 5 unanswered, bit 4 identification, bit 2
// block when the buffer is full (F3: byte 23; F0: byte 1, originated also in byte 0).
#include "tools/pabxsim/familia.h"

#include <QByteArray>

namespace pabxsim {

QByteArray blocoPadrao(Familia f, int modelo, int codigo, bool e1);
int codigoNumeracao(Familia f);
int inicioNumeracao(Familia f, int posicoes);
int decodificaNumeroRamal(uint8_t a, uint8_t b, Familia f);

} // namespace pabxsim
