#pragma once
// A start-up or cycle step whose behaviour arrives with later work: it writes one debug line
// and does nothing else.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcGancho)

namespace kolvane {
void Gancho(const char* nome);
}
