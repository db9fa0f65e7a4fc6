#include "collector/records/ligtmp.h"
#include "collector/shell/gancho.h"
namespace kolvane {
void VerificaLigTmp(Coletor&) { Gancho("VerificaLigTmp"); }
}
