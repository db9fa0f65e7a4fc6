#pragma once
// Byte tickets of the ticket block. 32-byte layout (codes 6, 7, 9..15 and the framed protocol):
//   0      bit 7 incoming, bits 0-6 trunk        16-17  start second counter (LE)
//   1      party byte                            18,19,20 start second, minute, hour
//   2-15   28 digit nibbles, high nibble first   21,22,23 day, month, year in century
//   24-25  end second counter (LE)               26     category (16 and more: 0)
// 16-byte layout (Brenta 1..3):
//   0 trunk/incoming, 1 party, 2-8 13 digit nibbles (bytes 2..7, high nibble of 8),
//   8 low nibble month, 9 day, 10-12 start h:m:s, 13-15 end h:m:s; no year (DataBilhete16).
// Time and date bytes are plain binary, not BCD.
#include "collector/core/call_record.h"
#include "collector/link/imagem_programacao.h"

#include <cstdint>
#include <QDate>
#include <QString>

namespace kolvane {

struct ParametrosBilhete {
    int ModeloPABX = 0;
    const ImagemProgramacao* imagem = nullptr; // NumerosRamais, EstadoCodigos, RamalQuatroDigitos
    QString AcessoDireto;
    QDate hoje;
};

struct BilheteDecodificado {
    CallKind kind = CallKind::Discarded;
    bool numeroPresente = false;
};

// Fills `r` (cleared first) from one ticket of `tamanho` 16 or 32 bytes. Pure: the bytes are
// not changed. The kind is before finishing (the trunk check may still discard it).
BilheteDecodificado DecodificaBilhete(const uint8_t* bilhete, int tamanho, const ParametrosBilhete& p,
                                      CallRecord& r);

// Digits of `nibbles` nibbles from `bytes`, high nibble first: 1..9 themselves, 10 the digit 0,
// 0 and 11..15 no digit. *presente tells whether any nibble was not 0.
QString DigitosNibbles(const uint8_t* bytes, int nibbles, bool* presente);
// Date of a call; impossible dates give `hoje`. Years up to 90 are 20yy, others 19yy.
QDate DataLigacao(int dia, int mes, int ano, const QDate& hoje);
// Date of a 16-byte ticket, which carries no year: the latest date of that day and month not
// after tomorrow (one day of tolerance for an exchange clock ahead); impossible dates give `hoje`.
QDate DataBilhete16(int dia, int mes, const QDate& hoje);
// The extension as shown: Jalde (codes 14, 15) three digits, "0" in front with four-digit
// numbering, at most 5 characters; other models plain decimal.
QString TextoRamal(unsigned ramalnum, int modelo, bool quatroDigitos);
// Seconds as hh:mm:ss (hours at least two digits).
QString TextoDuracao(int64_t segundos);

} // namespace kolvane
