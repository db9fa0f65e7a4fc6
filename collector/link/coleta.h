#pragma once
// Connection sequence and ticket collection cycle of exchanges that answer requests.
#include <QString>
namespace kolvane {
class Comunicador;
// Reads the fixed series of blocks (calendar first: the model it reports governs the rest);
// sets EnlaceAtivo and returns it.
bool SequenciaConexao(Comunicador& c);
// Reads one step's block and its follow-up; steps 1 to 7.
bool PegaBlocoPABX(Comunicador& c, int passo);
// One collection step of the general timer.
void CicloColeta(Comunicador& c);
// The general timer's step for a passive line (the Arvo models): while the port is closed, the
// countdown the link alert set reopens it when it reaches 0 (every 60 s until it opens).
void CicloPassivo(Comunicador& c);
// Sends the ticket request and starts the answer countdown.
void SolicitaBilhetes(Comunicador& c);
// "hh:nn:ss" of a number of general-timer ticks.
QString TempoRestante(int ticks, int ticksPorSegundo);
} // namespace kolvane
