#include "collector/records/pipeline.h"
#include "collector/shell/gancho.h"
namespace kolvane {
void CarregaComparacao(Coletor&) { Gancho("CarregaComparacao"); }
bool ProcessaBlocoBilhetes(Coletor&) { Gancho("ProcessaBlocoBilhetes"); return true; }
void ProcessaLinhaTexto(Coletor&) { Gancho("ProcessaLinhaTexto"); }
}
