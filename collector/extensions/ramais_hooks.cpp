/*
 * Passes each of these extension-control calls to Gancho under the function's own name, without
 * forwarding the arguments.
 */
#include "collector/extensions/ramais_hooks.h"
#include "collector/core/coletor.h"
#include "collector/core/gancho.h"
namespace kolvane {
void AtualizaCreditoRamal(Coletor&) { Gancho("AtualizaCreditoRamal"); }
void CobraCabine(Coletor&) { Gancho("CobraCabine"); }
// The request flag is cleared before the hook runs, so a request raised during the hook stays
// pending for the next round.
void ControleAutomaticoRamais(Coletor& c) { c.est.PedidoControleRamais = false; Gancho("ControleAutomaticoRamais"); }
void DescarregaBibliotecasRamais(Coletor&) { Gancho("DescarregaBibliotecasRamais"); }
bool CategoriasDoRamal(Coletor&, const QString&, int, bool) {
    Gancho("CategoriasDoRamal");
    return false;
}
void DespertadorDoRamal(Coletor&, const QString&, int, const uint8_t*) { Gancho("DespertadorDoRamal"); }
void GravaTarefasRamais(Coletor&) { Gancho("GravaTarefasRamais"); }
void AvisaEstadoRamalPSI(Coletor&, const QString&, const QString&) { Gancho("AvisaEstadoRamalPSI"); }
void IniciaPSIAutomatico(Coletor&) { Gancho("IniciaPSIAutomatico"); }
}
