#pragma once
// The collector's image of the exchange's programming. Decoded and encoded by the frame
// protocol, changed by programming, integration and extension control.
#include <QDateTime>
#include <array>
#include <cstdint>

namespace kolvane {

struct ImagemProgramacao {
    std::array<uint16_t, 96> NumerosRamais{};
    std::array<uint8_t, 96> CategoriasRamal{};
    std::array<uint8_t, 96> NovasCategorias{};
    std::array<bool, 96> RamalAlterado{};
    std::array<uint8_t, 100> EstadoCodigos{};
    bool RamalQuatroDigitos = false;
    bool PossuiE1 = false;
    QDateTime DataHoraPABX;
    bool CalendarioInvalido = false;
};

} // namespace kolvane
