/*
 * Each file path is its own failure cause: a good write ends it, a failed one reports it.
 */
#include "collector/records/falha_gravacao.h"

#include "collector/core/relator_uma_vez.h"

#include <QFileInfo>

namespace kolvane {

void ResultadoGravacao(const QString& arquivo, bool ok, const QString& motivo) {
    // Uses the full path, so equal file names in two folders stay separate.
    const QString chave = QStringLiteral("gravacao:") + arquivo;
    if (ok) {
        TerminaCausa(chave);
        return;
    }
    QString texto = QStringLiteral("Não foi possível gravar ") + QFileInfo(arquivo).fileName();
    if (!motivo.isEmpty())
        texto += QStringLiteral(" (") + motivo + QLatin1Char(')');
    RelataUmaVez(chave, texto, Prioridade::Erro, Causa::Chave);
}

} // namespace kolvane
