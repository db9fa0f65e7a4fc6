#pragma once
namespace kolvane {
class Coletor;
// Window creation: loads ABILHETES.DAD and trims it to MaxBilComparacao lines.
void CarregaComparacao(Coletor& c);
// A ticket block has been copied into DadosBloco; returns true (the block is acknowledged).
bool ProcessaBlocoBilhetes(Coletor& c);
// General timer: consumes at most one line of FilaLinhas.
void ProcessaLinhaTexto(Coletor& c);
}
