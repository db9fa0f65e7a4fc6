#pragma once
// Waits that keep the program alive: pending events (timers, serial and socket input) run
// while the caller waits, and a stop request ends the wait at once.
#include <functional>

namespace kolvane {

// Runs pending events once.
void ProcessaMensagens();

// How many ProcessaMensagens/Espera calls are running now: the idle handler runs only at 0, as
// it would from the outermost message loop.
int ProfundidadeEspera();

// Runs the event loop for up to `ms` milliseconds or until `pronto` returns true.
// Gives up at once when *pedidoEncerrar becomes true. Returns true only when `pronto` held.
bool Espera(int ms, const std::function<bool()>& pronto, const bool* pedidoEncerrar);

// As Espera, for a condition that only this thread's event handlers change (an answer on the
// serial port or a socket, a process that ended): the wait sleeps until the next event or its
// end and never looks in between.
bool EsperaEvento(int ms, const std::function<bool()>& pronto, const bool* pedidoEncerrar);

} // namespace kolvane
