#pragma once
namespace kolvane {
class Coletor;
void LimpezaArquivosAntigos(Coletor& c);
void MarcasBackupAutomatico(Coletor& c);
void LancadorScripts(Coletor& c);
// Maintenance check at minutes 0 and 30; sets ContagemManutencao again.
void VerificaManutencao(Coletor& c);
}
