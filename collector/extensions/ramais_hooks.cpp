#include "collector/extensions/ramais_hooks.h"
#include "collector/shell/coletor.h"
#include "collector/shell/gancho.h"
namespace kolvane {
void AtualizaCreditoRamal(Coletor&) { Gancho("AtualizaCreditoRamal"); }
void CobraCabine(Coletor&) { Gancho("CobraCabine"); }
void ControleAutomaticoRamais(Coletor& c) { c.est.PedidoControleRamais = false; Gancho("ControleAutomaticoRamais"); }
void DescarregaBibliotecasRamais(Coletor&) { Gancho("DescarregaBibliotecasRamais"); }
}
