#pragma once
// What an unattended collector says about itself, watched from the general timer: the link
// coming up (with the model) and going down (with the alert that said why), each reconnection
// attempt, and every hour the calls stored. The lines go to the operation log and to standard
// error with their journal priority.

namespace kolvane {
class Coletor;

// Every general-timer tick, before the collection step.
void AcompanhaEventos(Coletor& c);
// At the end of the session, before the databases close: the calls stored by this run and today.
void ResumoEventos(Coletor& c);
} // namespace kolvane
