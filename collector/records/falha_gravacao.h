#pragma once
// Writes of the pipeline's own files (the recent-ticket memory, the accepted-ticket list, the raw
// archive) that failed: the duplicate protection and the archive depend on them, so a failure is
// reported in the operation log and on standard error, once, until a write of that file works
// again; a failure after that is a new cause and is reported again.
#include <QString>

namespace kolvane {

// The outcome of one write of `arquivo` (its path); `motivo` says why it failed.
void ResultadoGravacao(const QString& arquivo, bool ok, const QString& motivo = {});

} // namespace kolvane
