#pragma once
// State of the call grid, the export files and the lists the monitor loads. Owned by the
// monitor and storage work; the pipeline only reaches it through Registros::monitor.

namespace kolvane {

struct EstadoMonitor {};

} // namespace kolvane
