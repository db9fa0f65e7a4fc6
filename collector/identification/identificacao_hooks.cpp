#include "collector/identification/identificacao_hooks.h"
#include "collector/core/gancho.h"
namespace kolvane {
void CarregaConfiguracaoIdentificacao(Coletor&) {
    Gancho("CarregaConfiguracaoIdentificacao");
}
void EnfileiraIdentificacao(Coletor&, const QString&, int) {
    Gancho("EnfileiraIdentificacao");
}
void IdentificaLinhaGrade(Coletor&, int) {
    Gancho("IdentificaLinhaGrade");
}
void ContagensIdentificacao(Coletor&) {}
void DescarregaBibliotecasIdentificacao(Coletor&) {
    Gancho("DescarregaBibliotecasIdentificacao");
}
} // namespace kolvane
