#pragma once
class QWidget;
namespace kolvane {
class Coletor;
// The call grid of the main window, showing the day's calls of c.reg.
QWidget* CriaGradeLigacoes(Coletor& c, QWidget* pai);
// The call simulation window (simulation mode).
QWidget* CriaJanelaSimulacao(Coletor& c, QWidget* pai);
}
