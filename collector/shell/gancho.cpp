/*
 * Logs the given name as not built yet, at debug level.
 */
#include "collector/shell/gancho.h"

Q_LOGGING_CATEGORY(lcGancho, "kolvane.gancho")

namespace kolvane {
void Gancho(const char* nome) { qCDebug(lcGancho, "%s: not built yet", nome); }
}
