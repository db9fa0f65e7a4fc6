#pragma once
namespace kolvane {
class Coletor;
// Programming of the exchange (calendar, ticketing options, extensions); later work.
bool ProgramaCalendario(Coletor& c);
void ProgramaRamalPendente(Coletor& c);
bool ProgramaOpcoesBilhetagem(Coletor& c);
// Log line of the ticketing options read from the exchange.
void RegistraOpcoes(Coletor& c);
// An extension named by extension control waits to be reprogrammed.
bool RamalAguardaProgramacao(Coletor& c);
} // namespace kolvane
