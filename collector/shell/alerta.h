#pragma once
namespace kolvane {
class Coletor;
// The link alert of type 1..8: logs, shows the dialog with its 10 s automatic answer, acts.
void AlertaComunicacao(Coletor& c, int tipo, int codigo = 0);
}
