#pragma once
// Replaying the recovery log (DADOS/RBK-mmyyyy.DAT): each line back into its archive table,
// idempotent through the digests, so a line replayed twice, or a call that reached its table
// when the exchange resent it, is not stored again.
#include "collector/core/call_record.h"
#include "platform/banco_dados.h"

#include <QString>

namespace kolvane {
class Registrador;

// The call a recovery-log line carries. The line holds no codage, codpre, pulsos nor category:
// they come back as 0 (so an incoming call's code text is two spaces unless it had an
// account code). False when the line is not one the store writes.
bool LeLinhaRecuperacao(const QString& linha, CallRecord* r, int* marcador = nullptr);
// The archive table of the call: LIGORI when outgoing, LIGNATE for "NATD", L_AATEND for
// "IDASS", LIGREC for the other incoming calls (the decoder's rule for those parties).
QString TabelaRecuperacao(const CallRecord& r);

enum class Reposicao { Gravada, JaGravada, Invalida, Falhou };
// One line into DBBilhetes: the row and the line's digest in one transaction. A line whose
// digest is there, or whose call is already in the table (same trunk, extension, number, start
// and duration), writes no row. *erro tells a failure.
// *cobrar: an outgoing call's row written now, or by an earlier replay whose charges were not
// made (a mark "P:" + the line's digest, committed with the row, says they are owed).
Reposicao RepoeLinhaRecuperacao(BancoDados& db, const QString& linha, QString* erro = nullptr,
                                bool* cobrar = nullptr);
// The same, then the credit and cabin charge of an outgoing call, once, in DBDados (when the
// collector's settings ask for them and DBDados is connected): a call stored from the recovery
// log counts as it would have when the collector stored it. A failed charge fails the line, and
// the next replay tries the charge again.
Reposicao RepoeLinhaRecuperacao(Registrador& c, const QString& linha, QString* erro = nullptr);

} // namespace kolvane
