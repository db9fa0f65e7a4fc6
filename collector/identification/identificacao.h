#pragma once
// Caller identification: the window that shows the agenda entry of the selected call, opening
// by itself from the queue, closing or minimising itself after a delay, and the hand-over of
// unknown numbers to the agenda module. Everything here runs on the main thread; the window is
// reached through c.ident.janela().
#include "collector/identification/estado_identificacao.h"

#include <functional>

namespace kolvane {
class Identificador;

// [KOLVANE] keys of the identification (start-up, after the configuration).
ConfigIdentificacao LeConfigIdentificacao();

// The identification action: tag 1 asked by the user, tag 2 automatic from the queue.
void AcaoIdentificacao(Identificador& c, int tag);
// TimerIDAss, once a second: opens the window for the first queued call.
void TickIDAss(Identificador& c);
// Refresh for a grid row (the selected one): labels, values, the agenda look-up.
void AtualizaIdentificacao(Identificador& c, int linhaGrade);
// The countdown, one 20 ms tick.
void PassoContagemIdentificacao(Identificador& c);
// Restarts the countdown after the window showed information.
void ReiniciaContagem(Identificador& c);
// The window was closed by the user: hidden, countdown stopped, menu unticked.
void FechaIdentificacao(Identificador& c);

// "&Agendar": the number shown goes to the agenda module for registration; a registered name is
// written back into the grid and LIGTMP. The busy flag is set for its duration.
void RegistraNaAgenda(Identificador& c);
// "&Agenda" of the main window: shows the agenda on the selected call's entry.
void AbreAgenda(Identificador& c);
// Loads AGENDA.DLL when not yet loaded; false when there is none.
bool CarregaAgenda(Identificador& c);
void DescarregaAgenda(Identificador& c);

// The settings dialog ("&Configurar" of the window): `dialogo` edits a copy of the settings and
// the delay field's text and answers whether "&Ok" was chosen. Busy while it runs.
void ConfiguraIdentificacao(
    Identificador& c, const std::function<bool(ConfigIdentificacao& valores, QString& atraso)>& dialogo);
// "&Ok" of the settings dialog: with ControleIDA other than 0 the delay comes from the field (empty
// or not a number counts as 0, and a delay of 0 turns ControleIDA to 0); the seven keys are written.
void AplicaConfigIdentificacao(Identificador& c, ConfigIdentificacao valores, const QString& atraso);

// The busy flag IdentificacaoOcupada for the lifetime of the guard, whatever happens inside.
class Ocupada {
public:
    explicit Ocupada(Identificador& c);
    ~Ocupada();
    Ocupada(const Ocupada&) = delete;
    Ocupada& operator=(const Ocupada&) = delete;

private:
    Identificador& c_;
    bool antes_;
};

} // namespace kolvane
