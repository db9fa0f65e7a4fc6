#pragma once
#include <cstdint>
namespace kolvane {
class Coletor;
struct Configuracao;
// Window creation: loads ABILHETES.DAD and trims it to MaxBilComparacao lines.
void CarregaComparacao(Coletor& c);
// A ticket block has been copied into DadosBloco; returns true (the block is acknowledged).
bool ProcessaBlocoBilhetes(Coletor& c);
// General timer: consumes at most one line of FilaLinhas.
void ProcessaLinhaTexto(Coletor& c);

// Ticket size of the model in use: 32 or 16 bytes.
int TamanhoBilhete(const Configuracao& cfg);
// Before a ticket is priced: another program may have set [Comunicacao] Carrega.
void VerificaRecargaTarifacao(Coletor& c);
// Age window of a decoded binary ticket; an accepted ticket becomes the last accepted moment.
bool BilheteRecenteSuficiente(Coletor& c);
} // namespace kolvane
