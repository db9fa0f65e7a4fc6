#include "collector/records/linha_integracao.h"
#include "collector/shell/gancho.h"
namespace kolvane {
QString LinhaIntegracao(Coletor&, int) { Gancho("LinhaIntegracao"); return QString(); }
}
