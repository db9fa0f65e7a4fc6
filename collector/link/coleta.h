#pragma once
namespace kolvane {
class Coletor;
bool SequenciaConexao(Coletor& c);
// One collection step of the general timer.
void CicloColeta(Coletor& c);
// Stop-transmission command (211) sent to model 15 before closing.
void EnviaFimTransmissao(Coletor& c);
}
