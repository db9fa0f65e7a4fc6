/*
 * Opens the help page of a topic through the desktop and ties buttons and menu items to it. Both
 * LigaAjuda forms end in AbreAjuda, which looks the page up again at each click.
 */
#include "collector/core/ui/abre_ajuda.h"

#include "collector/core/ajuda.h"
#include "collector/core/log_operacao.h"
#include "collector/core/relator_uma_vez.h"

#include <QAbstractButton>
#include <QAction>
#include <QDesktopServices>
#include <QUrl>

namespace kolvane {

bool AbreAjuda(int topico) {
    const QString pagina = PaginaAjuda(topico);
    if (!pagina.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(pagina)))
        return true;
    // The key is fixed and Causa::Chave ignores the text, so one open "ajuda" cause silences later
    // failures for other topics too.
    RelataUmaVez(QStringLiteral("ajuda"),
                 pagina.isEmpty() ? QStringLiteral("Ajuda: nenhuma página de ajuda foi encontrada")
                                  : QStringLiteral("Ajuda: a área de trabalho não abriu ") + pagina +
                                        QStringLiteral(" (defina um programa para esse tipo de arquivo)"),
                 Prioridade::Aviso, Causa::Chave);
    return false;
}

void LigaAjuda(QAbstractButton* botao, int topico) {
    // Decided once, when the button is tied; a page that appears later does not enable it.
    botao->setEnabled(!PaginaAjuda(topico).isEmpty());
    QObject::connect(botao, &QAbstractButton::clicked, botao, [topico] { AbreAjuda(topico); });
}

void LigaAjuda(QAction* acao, int topico) {
    acao->setEnabled(!PaginaAjuda(topico).isEmpty());
    QObject::connect(acao, &QAction::triggered, acao, [topico] { AbreAjuda(topico); });
}

} // namespace kolvane
