#include "collector/tariff/carga_tarifacao.h"
#include "collector/shell/gancho.h"
namespace kolvane {
bool CarregaTarifacao(Coletor&) { Gancho("CarregaTarifacao"); return true; }
bool RecarregaTarifacao(Coletor&) { Gancho("RecarregaTarifacao"); return true; }
void LiberaTarifacao(Coletor&) { Gancho("LiberaTarifacao"); }
}
