#pragma once
// The housekeeping subsystem: its once-per-cause reports and program seam over the shared parts.
#include "collector/core/nucleo.h"
#include "collector/maintenance/estado_manutencao.h"
#include "collector/records/registros.h"
#include "collector/tariff/tarifador.h"

namespace kolvane {

class Manutencao : public Subsistema {
public:
    Manutencao(Nucleo& n, Registros& registros, Tarifador& tarifador)
        : Subsistema(n), reg(registros), tarifa(tarifador.tarifa), tarifador_(tarifador) {}

    operator Tarifador&() const { return tarifador_; }

    EstadoManutencao manutencao;
    Registros& reg;
    Tarifacao& tarifa;

private:
    Tarifador& tarifador_;
};

} // namespace kolvane
