#pragma once
// The tariff subsystem: its held tables and plan libraries over the shared parts.
#include "collector/core/nucleo.h"
#include "collector/tariff/tarifacao.h"

namespace kolvane {

class Tarifador : public Subsistema {
public:
    explicit Tarifador(Nucleo& n) : Subsistema(n) {}
    Tarifacao tarifa;
};

} // namespace kolvane
