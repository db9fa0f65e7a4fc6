#pragma once
// The extension-control subsystem: credit limits, the service post's cabins and the modules of
// the suite, over the shared parts, the link it programs the exchange through and the records
// whose calls it charges.
#include "collector/core/nucleo.h"
#include "collector/extensions/estado_ramais.h"
#include "collector/link/comunicador.h"
#include "collector/records/registrador.h"
#include "collector/tariff/tarifador.h"

namespace kolvane {

class GestorRamais : public Subsistema {
public:
    GestorRamais(Nucleo& n, Comunicador& comunicador, Registrador& registrador, Tarifador& tarifador)
        : Subsistema(n), enlace(comunicador.enlace), imagem(comunicador.imagem), reg(registrador.reg),
          tarifa(tarifador.tarifa), comunicador_(comunicador), registrador_(registrador),
          tarifador_(tarifador) {}

    operator Comunicador&() const { return comunicador_; }
    operator Registrador&() const { return registrador_; }
    operator Tarifador&() const { return tarifador_; }

    EstadoRamais ramais;
    Enlace& enlace;
    ImagemProgramacao& imagem;
    Registros& reg;
    Tarifacao& tarifa;

private:
    Comunicador& comunicador_;
    Registrador& registrador_;
    Tarifador& tarifador_;
};

} // namespace kolvane
