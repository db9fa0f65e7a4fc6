/*
 * Picks the archive table of a call kind in one switch, whose default also gives values outside
 * the enum an empty name.
 */
#include "collector/core/call_record.h"

namespace kolvane {

QString TabelaArquivo(CallKind kind) {
    switch (kind) {
    case CallKind::Originated:
        return QStringLiteral("LIGORI");
    case CallKind::Received:
        return QStringLiteral("LIGREC");
    case CallKind::Unanswered:
        return QStringLiteral("LIGNATE");
    case CallKind::Identification:
        return QStringLiteral("L_AATEND");
    default:
        return QString();
    }
}

} // namespace kolvane
