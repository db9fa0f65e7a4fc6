#pragma once
namespace kolvane {
class Coletor;
// Programming of the exchange (calendar, ticketing options, extensions); later work.
bool ProgramaCalendario(Coletor& c);
void ProgramaRamalPendente(Coletor& c);
bool ProgramaOpcoesBilhetagem(Coletor& c);
}
