#include "collector/link/programacao.h"
#include "collector/core/gancho.h"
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
} // namespace kolvane
