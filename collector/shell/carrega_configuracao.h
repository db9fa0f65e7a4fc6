/*
 * Declares the TARVEL.INI accessor and settings functions taking Coletor by reference, so a
 * forward declaration suffices.
 */
#pragma once
#include "platform/ini.h"
namespace kolvane {
class Coletor;
// TARVEL.INI of the program folder.
ArquivoIni Tarvel();
bool CarregaConfiguracao(Coletor& c);
void GravaModelo(Coletor& c);
void GravaE1(Coletor& c);
void LeOpcoesBilhetagem(Coletor& c);
void GravaOpcoesBilhetagem(Coletor& c);
}
