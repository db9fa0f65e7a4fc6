/*
 * Computes the FCS bit by bit, low bit first, carrying the register from byte to byte.
 */
#include "collector/link/crc16.h"

namespace kolvane {

uint16_t RegistroFcs(std::span<const uint8_t> bytes, uint16_t registro) {
    for (uint8_t b : bytes) {
        registro ^= b;
        for (int i = 0; i < 8; ++i)
            registro = (registro & 1) ? uint16_t((registro >> 1) ^ 0x8408) : uint16_t(registro >> 1);
    }
    return registro;
}

uint16_t CalculaFcs(std::span<const uint8_t> bytes) {
    return uint16_t(~RegistroFcs(bytes));
}

bool FcsValido(std::span<const uint8_t> quadroComFcs) {
    // Two bytes are the least that can hold an FCS.
    return quadroComFcs.size() >= 2 && RegistroFcs(quadroComFcs) == FcsResiduoBom;
}

} // namespace kolvane
