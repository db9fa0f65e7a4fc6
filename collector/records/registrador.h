#pragma once
// The call-records subsystem: the pipeline's state over the shared parts, the tariff that prices
// its calls and the link whose blocks it stores. What it asks of the subsystems above it (a call's
// charge, the integration queue, identification) goes through the hooks in Registros.
#include "collector/core/nucleo.h"
#include "collector/link/comunicador.h"
#include "collector/records/registros.h"
#include "collector/tariff/tarifador.h"

namespace kolvane {

class Registrador : public Subsistema {
public:
    Registrador(Nucleo& n, Tarifador& tarifador, Comunicador& comunicador)
        : Subsistema(n), tarifa(tarifador.tarifa), enlace(comunicador.enlace), imagem(comunicador.imagem),
          tarifador_(tarifador), comunicador_(comunicador) {}

    operator Tarifador&() const { return tarifador_; }
    operator Comunicador&() const { return comunicador_; }

    Registros reg;
    Tarifacao& tarifa;
    Enlace& enlace;
    ImagemProgramacao& imagem;

private:
    Tarifador& tarifador_;
    Comunicador& comunicador_;
};

} // namespace kolvane
