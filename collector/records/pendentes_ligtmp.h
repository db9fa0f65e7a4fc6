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
QString LinhaPendenteLigTmp(const QVariantList& valores, const QString& digesto);
// Back to the 19 typed values and the digest; false for a line that is not one of ours (a line
// torn by a crash in the middle of its write: that call was never acknowledged, and comes again).
bool LeLinhaPendenteLigTmp(const QString& linha, QVariantList* valores, QString* digesto);
// Appends one line and flushes it to disk; false when the file could not be written.
bool GuardaPendenteLigTmp(const QString& linha);

} // namespace kolvane
