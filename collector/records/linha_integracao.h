#pragma once
#include <QString>
namespace kolvane {
class Registrador;
class GradeLigacoes;
// The "BILHETE" ticket line for integration clients, built from a grid row.
QString LinhaIntegracao(Registrador& c, int linhaGrade);
// The same from a grid: 16 fields with `bilController`, else "BILHETE" and the 14 cells.
QString LinhaIntegracao(const GradeLigacoes& grade, int linhaGrade, bool bilController);
} // namespace kolvane
