#pragma once
// What the rest of the collector calls of caller identification (identificacao.h holds the rest).
#include <QString>
namespace kolvane {
class Coletor;
// The [KOLVANE] settings, in the start-up sequence after the configuration.
void CarregaConfiguracaoIdentificacao(Coletor& c);
// Adds a number (and the grid row of its call) to the caller-identification queue; a number
// already waiting is not added again.
void EnfileiraIdentificacao(Coletor& c, const QString& numero, int linhaGrade);
// Refresh of the identification window for a grid row (grid click, each stored call).
void IdentificaLinhaGrade(Coletor& c, int linhaGrade);
void ContagensIdentificacao(Coletor& c); // fast-timer countdowns of the window
// Unloads the agenda library at shutdown.
void DescarregaBibliotecasIdentificacao(Coletor& c);
} // namespace kolvane
