#include "collector/records/armazenamento.h"
#include "collector/shell/gancho.h"
namespace kolvane {
void ArmazenaArquivo(Coletor&, const QString&, bool) { Gancho("ArmazenaArquivo"); }
int ArmazenaLigTmp(Coletor&, bool) { Gancho("ArmazenaLigTmp"); return -1; }
}
