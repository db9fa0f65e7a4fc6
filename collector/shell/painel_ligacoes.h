#pragma once
// The calls-view protection of the main window: the panel PanelHideLig that stands in for the
// grid while the view password is set, and the "Ligações" button that puts it back.
#include <QString>

namespace kolvane {
class Coletor;

// The panel's "&Ok" (or Enter): the trimmed text against the view password. A mismatch shows
// "Senha para visualização está incorreta" and answers false; a match shows the grid and the
// "Ligações" button and offers the identification again.
bool DesbloqueiaLigacoes(Coletor& c, const QString& digitada);
// "Ligações": closes the identification window, takes the identification away, hides the grid
// and shows the panel.
void OcultaLigacoes(Coletor& c);

} // namespace kolvane
