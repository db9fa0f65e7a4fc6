#pragma once
namespace kolvane {
class Coletor;
// Secrecy lists and the sub-system extension list.
void CarregaListasSigilo(Coletor& c);
// Reloads the day's calls from LIGTMP into the grid.
void RecarregaGrade(Coletor& c);
}
