#pragma once
// LIGTMP rows that could not be written while DBDados was down, kept in DADOS/LIGTMP-PEND.DAT
// (one JSON line each: the row's 19 values and its digest) until the database takes them. The
// archive row of the same call went to its table or to the recovery log; without this file the
// day's table, which other programs read, would miss every call of the outage.
#include <QString>
#include <QVariantList>

namespace kolvane {

QString ArquivoPendentesLigTmp();
// One line of the file. A text ticket has no digest of its own: the row's values give one, so
// a line replayed twice is still recognised.
// `credito` and `cabine`: the call's archive row is stored, so the write of the row also counts
// the extension's credit and charges its cabin.
QString LinhaPendenteLigTmp(const QVariantList& valores, const QString& digesto, bool credito = false,
                            bool cabine = false);
// Back to the 19 typed values and the digest; false for a line that is not one of ours (a line
// torn by a crash in the middle of its write: that call was never acknowledged, and comes again).
bool LeLinhaPendenteLigTmp(const QString& linha, QVariantList* valores, QString* digesto,
                           bool* credito = nullptr, bool* cabine = nullptr);
// Appends one line and flushes it to disk; false, with the reason, when the file could not be
// written (said once per cause on the operation log and standard error).
bool GuardaPendenteLigTmp(const QString& linha, QString* erro = nullptr);

} // namespace kolvane
