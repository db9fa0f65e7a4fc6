#include "collector/link/programacao.h"
#include "collector/shell/gancho.h"
namespace kolvane {
bool ProgramaCalendario(Coletor&) {
    Gancho("ProgramaCalendario");
    return false;
}
void ProgramaRamalPendente(Coletor&) {
    Gancho("ProgramaRamalPendente");
}
bool ProgramaOpcoesBilhetagem(Coletor&) {
    Gancho("ProgramaOpcoesBilhetagem");
    return false;
}
void RegistraOpcoes(Coletor&) {
    Gancho("RegistraOpcoes");
}
bool RamalAguardaProgramacao(Coletor&) {
    return false;
}
void AvisaEstadoRamalPSI(Coletor&, const QString&, const QString&) {
    Gancho("AvisaEstadoRamalPSI");
}
void IniciaPSIAutomatico(Coletor&) {
    Gancho("IniciaPSIAutomatico");
}
} // namespace kolvane
