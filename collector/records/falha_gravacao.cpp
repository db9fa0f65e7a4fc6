#include "collector/records/falha_gravacao.h"

#include "collector/core/log_operacao.h"

#include <QFileInfo>
#include <QSet>

#include <cstdio>

namespace kolvane {

void ResultadoGravacao(const QString& arquivo, bool ok, const QString& motivo) {
    static QSet<QString> emFalha;
    if (ok) {
        emFalha.remove(arquivo);
        return;
    }
    if (emFalha.contains(arquivo))
        return;
    emFalha.insert(arquivo);
    QString texto = QStringLiteral("Não foi possível gravar ") + QFileInfo(arquivo).fileName();
    if (!motivo.isEmpty())
        texto += QStringLiteral(" (") + motivo + QLatin1Char(')');
    LogOperacao(texto);
    std::fprintf(stderr, "kolvane: %s: %s\n", qPrintable(arquivo), qPrintable(motivo.isEmpty() ? texto : motivo));
}

} // namespace kolvane
