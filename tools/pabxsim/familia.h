#pragma once
// Model families of the exchange and the data length of every block the collector reads or
// writes, as the exchange side must produce them.
#include <QByteArray>

namespace pabxsim {

enum class Protocolo {
    Enquadrado, // framed serial (CRC-16/X-25), also what the CTI server carries
    Legado,     // legacy serial with an additive checksum
    Passivo,    // the printing (Arvo) exchanges: lines sent unasked
};

enum class Familia { F0, F3, F6, F9, Enquadrada, Arvo };

Familia familiaDe(Protocolo protocolo, int modelo);
const char* nomeFamilia(Familia f);

// Data length of block `codigo` without envelope; -1 when the exchange has no such block.
// Framed codes outside the collector's own table take the answer length a bridged client expects.
int tamanhoDados(Familia f, int modelo, int codigo);

// Command code of the ticket request and of the ticket answer.
int codigoBilhetes(Familia f, int modelo);
int tamanhoBilheteDe(Familia f, int modelo); // 14 and 15 keep 32-byte tickets on the legacy line
int maximoPorBloco(int tamanhoBilhete);      // 7 of 32 bytes, 15 of 16

// Number of extension positions the numbering blocks carry.
int posicoesRamais(Familia f, int modelo);

// The calendar's model byte: 14 reports as 20 and 15 as 21.
int modeloNoCalendario(int modelo);

// Two-byte extension numbers: four digit nibbles, nibble 10 is the digit 0, 0 no digit.
// F0 numbers travel without their leading "2".
QByteArray codificaNumeroRamal(int numero, Familia f);

} // namespace pabxsim
