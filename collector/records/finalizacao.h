#pragma once
// Finishing of a decoded call: carrier, number forms, branch and tariff look-ups, charging
// rules and the agenda name, in the order each ticket shape needs.
#include "collector/core/call_record.h"
#include "collector/records/normalizacao.h"

namespace kolvane {

class Registrador;

TabelasTronco TabelasDe(const Registrador& c);
Localidade LocalidadeDe(const Registrador& c);

// A call from the byte decoder (kinds 0..3): its kind, Discarded for a trunk outside 1..46, and
// whether it was priced without the tariff data (marked before its stores, priced once it loads).
struct ChamadaFinalizada {
    CallKind kind;
    bool semTarifa = false;
};
ChamadaFinalizada FinalizaBilheteBinario(Registrador& c, CallRecord& r, CallKind kind);
// Charging rules of a priced byte ticket; true when it was made "Chamada não tarifada".
bool RegrasCobranca(CallRecord& r, CallKind kind, bool calculaRec, bool calculaRecCobrar);
// A call from a valid text line; true when it was priced without the tariff data.
bool FinalizaBilheteTexto(Registrador& c, CallRecord& r, bool entrada);

// A call as its stored row keeps it, to be priced again.
struct LigacaoGuardada {
    CallKind kind = CallKind::Originated;
    QString tronco, ramal, ndisc, hora, dura, opera; // hora: hh:mm:ss
    QDate data;
    uint8_t categoria = 0; // of an incoming call: the charging rules read it
};
// What the pricing gives a stored call: the archive's columns and, for LIGTMP, class and destination.
struct PrecoLigacao {
    double valor = 0; // two decimals
    int tipo = 8;     // as the archive keeps it (without the 50 of incoming calls)
    int codpre = 0;
    int pulsos = 0;
    QString classe;
    QString destino;
};
// Branch look-up, tariff engine and charging rules of the finishing, on the call's own date; the
// call in progress is left alone. `kolvane-admin retarifa` and the pricing of
// calls stored while the tariff data could not load both come here.
PrecoLigacao PrecificaGuardada(Registrador& c, const LigacaoGuardada& l);

} // namespace kolvane
