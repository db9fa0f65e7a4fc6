/*
 * Hands Gancho only the function's name; the collector, type and code are ignored.
 */
#include "collector/shell/alerta.h"
#include "collector/shell/gancho.h"
namespace kolvane {
void AlertaComunicacao(Coletor&, int, int) { Gancho("AlertaComunicacao"); }
}
