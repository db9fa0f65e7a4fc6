#pragma once
// `kolvane-admin retarifa`: prices the stored calls of the archive tables in a period again, with
// the tariff data as it is now and the collector's own engine. A dry run prints what would change;
// --aplicar writes the new values, one transaction per day and table, so a run that dies leaves
// whole days; a second run over the same data changes nothing.
#include <QTextStream>

namespace kolvane::admin {
struct Opcoes;
int retarifa(const Opcoes& o, QTextStream& saida, QTextStream& erros);
// The hidden worker of retarifa: the days of one part (--parte i/n), its summary on `saida`.
int retarifaParte(const Opcoes& o, QTextStream& saida, QTextStream& erros);
} // namespace kolvane::admin
