#pragma once
// The integration object: queues shared with its worker. Filled in by the integration work;
// until then lines appended to FilaEnvio are kept.
#include <QStringList>

namespace kolvane {

struct Integracao {
    QStringList FilaEnvio;
};

} // namespace kolvane
