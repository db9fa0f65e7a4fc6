#pragma once
#include "collector/records/call_record.h"
namespace kolvane {
class Coletor;
// Text export files for other programs, for the call in c.reg.Registro.
void GravaArquivosIntegracao(Coletor& c, CallKind kind);
}
