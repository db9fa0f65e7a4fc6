#include "collector/maintenance/manutencao_hooks.h"
#include "collector/shell/coletor.h"
#include "collector/shell/gancho.h"
namespace kolvane {
void LimpezaArquivosAntigos(Coletor&) { Gancho("LimpezaArquivosAntigos"); }
void MarcasBackupAutomatico(Coletor&) { Gancho("MarcasBackupAutomatico"); }
void LancadorScripts(Coletor&) { Gancho("LancadorScripts"); }
void VerificaManutencao(Coletor& c) { c.est.ContagemManutencao = 20 * 60; Gancho("VerificaManutencao"); }
}
