#pragma once
#include <QString>
namespace kolvane {
class Coletor;
void CarregaConfiguracaoIdentificacao(Coletor& c);
// Adds a number (and the grid row of its call) to the caller-identification queue.
void EnfileiraIdentificacao(Coletor& c, const QString& numero, int linhaGrade);
// The identification window's action for a grid click.
void IdentificaLinhaGrade(Coletor& c, int linhaGrade);
void ContagensIdentificacao(Coletor& c); // fast-timer countdowns of the window
// Unloads the agenda library at shutdown.
void DescarregaBibliotecasIdentificacao(Coletor& c);
} // namespace kolvane
