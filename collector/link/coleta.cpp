#include "collector/link/coleta.h"
#include "collector/shell/gancho.h"
namespace kolvane {
bool SequenciaConexao(Coletor&) { Gancho("SequenciaConexao"); return false; }
void CicloColeta(Coletor&) { Gancho("CicloColeta"); }
void EnviaFimTransmissao(Coletor&) { Gancho("EnviaFimTransmissao"); }
}
