#include "collector/tariff/custo.h"
#include "collector/shell/gancho.h"
namespace kolvane {
double TarifaLigacao(Coletor&, CallRecord&) { Gancho("TarifaLigacao"); return 0.0; }
}
