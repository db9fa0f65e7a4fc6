#pragma once
// FCS-16 of the framed serial protocol: CRC-16/X-25 (reflected CCITT polynomial 0x8408, register
// preset to 0xFFFF, result complemented, sent low byte first). A receiver runs the register over
// the whole frame, FCS included, and a sound frame leaves the constant residue 0xF0B8.
#include <cstddef>
#include <cstdint>
#include <span>

namespace kolvane {

constexpr uint16_t FcsInicial = 0xFFFF;
constexpr uint16_t FcsResiduoBom = 0xF0B8;

// Runs the register over the bytes, without the final complement.
uint16_t RegistroFcs(std::span<const uint8_t> bytes, uint16_t registro = FcsInicial);
// The FCS a sender appends (complemented register).
uint16_t CalculaFcs(std::span<const uint8_t> bytes);
// True when the register over the whole frame (FCS included) ends at the good residue.
bool FcsValido(std::span<const uint8_t> quadroComFcs);

} // namespace kolvane
