#pragma once
// The tariff engine: loaded data, plans and their price libraries.
#include <QString>

namespace kolvane {

struct Tarifacao {
    bool PlanosExistem = false;
    QString NomeDestino;
};

} // namespace kolvane
