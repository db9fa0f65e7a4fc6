/*
 * Builds the TARVEL.INI accessor from the program folder's path; the other functions only pass
 * their own name to Gancho and leave the Coletor untouched.
 */
#include "collector/shell/carrega_configuracao.h"
#include "collector/shell/coletor.h"
#include "collector/shell/gancho.h"
#include "platform/pasta_programa.h"
namespace kolvane {
ArquivoIni Tarvel() { return ArquivoIni(caminho(QStringLiteral("TARVEL.INI"))); }
// The result is true whatever the INI holds.
bool CarregaConfiguracao(Coletor&) { Gancho("CarregaConfiguracao"); return true; }
void GravaModelo(Coletor&) { Gancho("GravaModelo"); }
void GravaE1(Coletor&) { Gancho("GravaE1"); }
void LeOpcoesBilhetagem(Coletor&) { Gancho("LeOpcoesBilhetagem"); }
void GravaOpcoesBilhetagem(Coletor&) { Gancho("GravaOpcoesBilhetagem"); }
}
