/*
 * Clears the pending integration request and reports the call to Gancho.
 */
#include "collector/integration/integracao_hooks.h"
#include "collector/core/coletor.h"
#include "collector/core/gancho.h"
namespace kolvane {
void ServeIntegracaoTexto(Coletor& c) { c.est.PedidoIntegracao = false; Gancho("ServeIntegracaoTexto"); }
}
