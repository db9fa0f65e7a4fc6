#pragma once
// Extension numbers as they travel: two bytes, either a special pair (FF xx) or four digit
// nibbles in transmission order (high, low of the first byte, then of the second), where
// nibble 10 is the digit 0 and nibble 0 is no digit.
#include <cstddef>
#include <cstdint>
#include <QString>
#include <span>

namespace kolvane {

class Comunicador;
struct ImagemProgramacao;
struct Variante;

// `numeracaoEnquadrada`: the pair comes from the framed numbering block (code 4), where codes
// 3 and 4 read FF F1/F2 as 81/82. F0 puts a digit 2 in front of the decoded digits.
uint16_t DecodificaRamal(uint8_t primeiro, uint8_t segundo, const Variante& v, bool numeracaoEnquadrada);

// Nibble form of a number of up to four digits, digits right-aligned (for writers of
// numbering blocks; special numbers are not produced).
void CodificaRamal(uint16_t numero, uint8_t* destino);

// Decodes `quantidade` pairs into NumerosRamais[0..]. With `numeracaoEnquadrada` it also
// clears RamalQuatroDigitos and sets it when a first byte other than 0xFF has bits 7 and 5
// set. Reads at most the pairs the span holds.
void DecodificaNumeracao(std::span<const uint8_t> dados, size_t quantidade, const Variante& v,
                         bool numeracaoEnquadrada, ImagemProgramacao& im);

// Extension number text of a 0-based position: codes 14 and 15 three digits with leading
// zeros ("0" in front with RamalQuatroDigitos), other codes the plain number; empty at 96 or
// beyond.
QString StRamal(const ImagemProgramacao& im, int modelo, int indice);
QString StRamal(const Comunicador& c, int indice);

} // namespace kolvane
