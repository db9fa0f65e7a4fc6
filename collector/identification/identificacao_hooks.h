#pragma once
// What the rest of the collector calls of caller identification (identificacao.h holds the rest).
#include <QString>
namespace kolvane {
class Identificador;
// The [KOLVANE] settings, in the start-up sequence after the configuration.
void CarregaConfiguracaoIdentificacao(Identificador& c);
// Adds a number (and the grid row of its call) to the caller-identification queue; a number
// already waiting is not added again.
void EnfileiraIdentificacao(Identificador& c, const QString& numero, int linhaGrade);
// Refresh of the identification window for a grid row (grid click, each stored call).
void IdentificaLinhaGrade(Identificador& c, int linhaGrade);
void ContagensIdentificacao(Identificador& c); // fast-timer countdowns of the window
// Unloads the agenda library at shutdown.
void DescarregaBibliotecasIdentificacao(Identificador& c);
} // namespace kolvane
