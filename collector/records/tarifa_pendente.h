#pragma once
// Calls stored while the tariff data could not be loaded: each is marked in
// DADOS/TARIFA-PEND.DAT (one JSON line: its archive table, the values that find its rows and
// what was stored), and priced in its archive table and in LIGTMP once the data loads. The rows
// themselves carry no sign of it: a class 8, value 0 row may be a call the exchange said not to
// charge.
#include "collector/core/call_record.h"

#include <QString>

namespace kolvane {

class Registrador;

QString ArquivoTarifaPendente();
// Marks `r`, of `kind`, before its stores; flushed to disk. A failure to write is said
// once per cause: the call is stored all the same, only its later pricing is lost.
void MarcaSemTarifa(Registrador& c, const CallRecord& r, CallKind kind);

// What a pricing of the marked calls did.
struct TarifacaoPendente {
    int tarifadas = 0;   // calls that got a price or class they did not have
    int inalteradas = 0; // the engine gives them what they hold (no tariff for them either)
    int ausentes = 0;    // neither row found (an archive row still in the recovery log, an old LIGTMP)
    int invalidas = 0;   // lines that were not ours, dropped
    bool falhou = false; // a database refused: every mark stays for the next try
    QString erro;
};
// Prices every marked call with the tariff data as loaded now, by the engine's own path, in its
// archive row and its LIGTMP row (each row only while it holds what was stored, so a second run
// changes nothing), then clears the marks.
TarifacaoPendente TarifaPendentes(Registrador& c);
// The main cycle's turn: once the tariff data is loaded and no LIGTMP row waits for DBDados; a
// refused try is repeated a minute later.
void CuidaTarifaPendente(Registrador& c);

} // namespace kolvane
