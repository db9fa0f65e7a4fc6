#pragma once
// The integration subsystem: the front desk's server and protocol, the integration object with
// its worker, account codes, the ticket-line spool and the notification server's text commands,
// over the shared parts and the subsystems it drives (the link, the records, extension control).
#include "collector/core/nucleo.h"
#include "collector/extensions/gestor_ramais.h"
#include "collector/integration/integracao.h"
#include "collector/link/comunicador.h"
#include "collector/records/registrador.h"
#include "collector/tariff/tarifador.h"

namespace kolvane {

class Integrador : public Subsistema {
public:
    Integrador(Nucleo& n, Comunicador& comunicador, Registrador& registrador, GestorRamais& gestor,
               Tarifador& tarifador)
        : Subsistema(n), enlace(comunicador.enlace), imagem(comunicador.imagem),
          DadosBloco(comunicador.DadosBloco), reg(registrador.reg), ramais(gestor.ramais),
          tarifa(tarifador.tarifa), comunicador_(comunicador), registrador_(registrador), gestor_(gestor),
          tarifador_(tarifador) {}

    operator Comunicador&() const { return comunicador_; }
    operator Registrador&() const { return registrador_; }
    operator GestorRamais&() const { return gestor_; }
    operator Tarifador&() const { return tarifador_; }

    Integracao integracao;
    Enlace& enlace;
    ImagemProgramacao& imagem;
    std::array<uint8_t, 2048>& DadosBloco;
    Registros& reg;
    EstadoRamais& ramais;
    Tarifacao& tarifa;

private:
    Comunicador& comunicador_;
    Registrador& registrador_;
    GestorRamais& gestor_;
    Tarifador& tarifador_;
};

} // namespace kolvane
