#pragma once
// The caller-identification subsystem: its window's engine and agenda over the grid it reads.
#include "collector/core/nucleo.h"
#include "collector/identification/estado_identificacao.h"
#include "collector/records/registros.h"
#include "collector/tariff/tarifador.h"

namespace kolvane {

class Identificador : public Subsistema {
public:
    Identificador(Nucleo& n, Registros& registros, Tarifador& tarifador)
        : Subsistema(n), reg(registros), tarifa(tarifador.tarifa), tarifador_(tarifador) {}

    operator Tarifador&() const { return tarifador_; }

    EstadoIdentificacao ident;
    Registros& reg;
    Tarifacao& tarifa;

private:
    Tarifador& tarifador_;
};

} // namespace kolvane
