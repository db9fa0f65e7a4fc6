#pragma once
// The collector as a service: READY once the start-up sequence has run, the watchdog's keep-alive
// from the general timer (a main loop stuck longer than the unit's period gets the process
// restarted), and the status file, written every minute, at every change of link state, within a
// second of calls being stored, and at the end of the session.
// Outside a service manager only the status file is written.
#include "collector/core/arquivo_estado.h"

namespace kolvane {
class Coletor;

// End of the start-up sequence (it may run again after a configuration change).
void ServicoPronto(Coletor& c);
// Every general-timer tick.
void AcompanhaServico(Coletor& c);
// The end of the session, before the databases close: the file says the link is down and keeps
// the day's figures.
void ServicoEncerrado(Coletor& c);

// The collector's state now: link, model, the day's calls from LIGTMP, the recovery log, the
// integration queue and the last alert.
EstadoColetor EstadoAtual(Coletor& c);
} // namespace kolvane
