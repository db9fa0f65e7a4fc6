#pragma once
#include <QString>
namespace kolvane {
class Coletor;
// The "BILHETE" ticket line for integration clients, built from a grid row.
QString LinhaIntegracao(Coletor& c, int linhaGrade);
}
