#include "collector/link/programacao.h"
#include "collector/core/gancho.h"
namespace kolvane {
uint8_t BlocoCalendario(Coletor&) { return 255; }
uint8_t BlocoCategorias(Coletor&) { return 255; }
uint8_t BlocoCodigos(Coletor&) { return 255; }
uint8_t BlocoDespertadores(Coletor&) { return 255; }
uint8_t BlocoOpcoes(Coletor&) { return 255; }
bool EscreveOperacao(Coletor&, uint8_t, uint8_t) {
    Gancho("EscreveOperacao");
    return false;
}
bool ParaTransmissao(Coletor&) {
    Gancho("ParaTransmissao");
    return false;
}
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
