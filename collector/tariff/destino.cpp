#include "collector/tariff/destino.h"
#include "collector/shell/gancho.h"
namespace kolvane {
bool BuscaFilial(Coletor&, const QString&, CallRecord&) { Gancho("BuscaFilial"); return false; }
bool BuscaNomeAgenda(Coletor&, const QString&, int32_t*, QString*) { Gancho("BuscaNomeAgenda"); return false; }
}
