#pragma once
// The two timers as plain tick functions over the collector's state. The engine object's QTimers
// (motor.h) only call the Pulso* wrappers, which stand for "the timer is enabled"; tests call the
// ticks directly, once or a thousand times, without waiting.
namespace kolvane {
class Coletor;

// TimerGeral, every 50 ms.
void TickGeral(Coletor& c);
// Temporizador, every 20 ms.
void TickRapido(Coletor& c);
// The start-up sequence, run once the start-up countdown reaches 0 (and again after a
// configuration change that alters the link).
void SequenciaInicio(Coletor& c);

// What the QTimers call: the tick only while its timer is enabled.
void PulsoGeral(Coletor& c);
void PulsoRapido(Coletor& c);

// The idle handler: with a stop request pending and no task running it stops the fast timer and
// asks the window to close. The engine object calls it only from its outermost event loop.
void Ocioso(Coletor& c);

// Serves the request flags in their order, each only while no task runs; a text command that is
// running gets its next step instead of a new start.
void ServePedidos(Coletor& c);
} // namespace kolvane
