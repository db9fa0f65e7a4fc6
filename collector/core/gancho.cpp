#include "collector/core/gancho.h"

// Quiet unless asked for: QT_LOGGING_RULES="kolvane.gancho.debug=true".
Q_LOGGING_CATEGORY(lcGancho, "kolvane.gancho", QtInfoMsg)

namespace kolvane {
void Gancho(const char* nome) { qCDebug(lcGancho, "%s: not built yet", nome); }
}
