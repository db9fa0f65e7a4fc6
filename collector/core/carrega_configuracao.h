#pragma once
#include "platform/ini.h"

#include <QStringList>

namespace kolvane {
class Nucleo;
// TARVEL.INI of the program folder.
ArquivoIni Tarvel();
bool CarregaConfiguracao(Nucleo& c);
void GravaModelo(Nucleo& c);
void GravaE1(bool possuiE1);
void LeOpcoesBilhetagem(Nucleo& c);
void GravaOpcoesBilhetagem(Nucleo& c);

// The computer's own IPv4 addresses (loopback left out), in interface order.
QStringList EnderecosProprios();

// Settings read before anything else: at program entry and by the unattended switch.
struct OpcoesInicio {
    bool ELocal = false;
    bool SemOperador = false;
    CodificacaoTexto Codificacao = CodificacaoTexto::Utf8;
};
// [Parametros Gerais] ELocal, [KOLVANE] SemOperador and Codificacao ("UTF-8" or "ISO-8859-1").
OpcoesInicio LeOpcoesInicio();
} // namespace kolvane
