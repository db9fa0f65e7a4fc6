#pragma once
// Help buttons and menu items: enabled when there is a page for their topic, which the desktop's
// handler for the file opens.
class QAbstractButton;
class QAction;

namespace kolvane {
void LigaAjuda(QAbstractButton* botao, int topico);
void LigaAjuda(QAction* acao, int topico);
// Opens the topic's page; false (logged once) when there is none or the desktop could not open it.
bool AbreAjuda(int topico);
} // namespace kolvane
