#include "collector/records/monitor.h"
#include "collector/shell/gancho.h"
namespace kolvane {
void CarregaListasSigilo(Coletor&) { Gancho("CarregaListasSigilo"); }
void RecarregaGrade(Coletor&) { Gancho("RecarregaGrade"); }
}
