#include "collector/records/exportacao.h"
#include "collector/shell/gancho.h"
namespace kolvane {
void GravaArquivosIntegracao(Coletor&, CallKind) { Gancho("GravaArquivosIntegracao"); }
}
