/*
 * Passes each maintenance entry point to Gancho under its own name; VerificaManutencao first sets
 * ContagemManutencao back to 1200.
 */
#include "collector/maintenance/manutencao_hooks.h"
#include "collector/core/coletor.h"
#include "collector/core/gancho.h"
namespace kolvane {
void LimpezaArquivosAntigos(Coletor&) { Gancho("LimpezaArquivosAntigos"); }
void MarcasBackupAutomatico(Coletor&) { Gancho("MarcasBackupAutomatico"); }
void LancadorScripts(Coletor&) { Gancho("LancadorScripts"); }
void VerificaManutencao(Coletor& c) { c.est.ContagemManutencao = 20 * 60; Gancho("VerificaManutencao"); }
}
