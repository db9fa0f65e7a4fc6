#pragma once
#include <cstdint>
namespace kolvane {
class Comunicador;
// Block selectors of the current model: the first code, or 255 when the model has no such
// block; each sets c.enlace.CodigoSeguinte to the follow-up code (0 when none). Call the selector
// before reading CodigoSeguinte: as two arguments of one call their order is unspecified.
uint8_t BlocoCalendario(Comunicador& c);
uint8_t BlocoCategorias(Comunicador& c);
uint8_t BlocoCodigos(Comunicador& c);
uint8_t BlocoDespertadores(Comunicador& c);
uint8_t BlocoOpcoes(Comunicador& c);
// Synchronous write of one operation: the first block, then the follow-up block only when the
// first succeeded (with the commit where the protocol asks for it). False when any write failed.
bool EscreveOperacao(Comunicador& c, uint8_t primeiro, uint8_t seguinte);
// Model 15: command 211 and its acknowledgement before any programming (framed and CTI only;
// true at once for every other case).
bool ParaTransmissao(Comunicador& c);
// Programming of the exchange (calendar, ticketing options, extensions).
bool ProgramaCalendario(Comunicador& c);
// Blocks RamalLimite in the exchange after the pause the exchange needs after a ticket block.
// ProgramaRamalPendente waits the pause itself (the CTI read handler). The general timer counts
// it in ticks instead, so that collection goes on meanwhile: PedeProgramacaoRamal takes
// RamalLimite into the waiting list, ContaPausaProgramacaoRamal counts one tick, and
// ReprogramaRamalDevido programs the first extension whose pause is over once
// ProgramacaoRamalDevida says the link is free for it. An extension named again while it waits
// is programmed once.
constexpr int PausaProgramacaoRamalMs = 200;
constexpr int TicksPausaProgramacaoRamal = PausaProgramacaoRamalMs / 50;
void ProgramaRamalPendente(Comunicador& c);
void ReprogramaRamal(Comunicador& c);
void PedeProgramacaoRamal(Comunicador& c);
void ContaPausaProgramacaoRamal(Comunicador& c);
bool ProgramacaoRamalDevida(const Comunicador& c);
void ReprogramaRamalDevido(Comunicador& c);
// No ticket answer is due or being stored and no transfer holds the link: a write sent now
// cannot cross a ticket block.
bool EnlaceLivreParaProgramar(const Comunicador& c);
bool ProgramaOpcoesBilhetagem(Comunicador& c);
// Log line of the ticketing options read from the exchange.
void RegistraOpcoes(Comunicador& c);
// An extension named by extension control waits to be reprogrammed.
bool RamalAguardaProgramacao(Comunicador& c);
} // namespace kolvane
