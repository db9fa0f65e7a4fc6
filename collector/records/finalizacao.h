#pragma once
// Finishing of a decoded call: carrier, number forms, branch and tariff look-ups, charging
// rules and the agenda name, in the order each ticket shape needs.
#include "collector/records/call_record.h"
#include "collector/records/normalizacao.h"

namespace kolvane {

class Coletor;

TabelasTronco TabelasDe(const Coletor& c);
Localidade LocalidadeDe(const Coletor& c);

// c.reg.Registro from the byte decoder (kinds 0..3); returns the kind, Discarded for a trunk
// outside 1..46.
CallKind FinalizaBilheteBinario(Coletor& c, CallKind kind);
// Charging rules of a priced byte ticket; true when it was made "Chamada não tarifada".
bool RegrasCobranca(CallRecord& r, CallKind kind, bool calculaRec, bool calculaRecCobrar);
// c.reg.Registro from a valid text line.
void FinalizaBilheteTexto(Coletor& c, bool entrada);

} // namespace kolvane
