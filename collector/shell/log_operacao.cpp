/*
 * Appends time-stamped lines to a monthly log in DADOS.
 */
#include "collector/shell/log_operacao.h"

#include "platform/pasta_programa.h"
#include "platform/relogio.h"

#include <QDir>
#include <QFile>

namespace kolvane {

// One clock reading gives both file name and stamp, so they agree at a month's end. If the file
// cannot be opened, the line is dropped.
void LogOperacao(const QString& texto) {
    const QDateTime agora = Agora();
    const QString arquivo = caminho(QStringLiteral("DADOS/LOG-") + agora.toString(QStringLiteral("MMyyyy")) +
                                    QStringLiteral(".DAT"));
    QDir().mkpath(caminho(QStringLiteral("DADOS")));
    QFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    f.write((agora.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) + QStringLiteral(" -> ") + texto +
             QLatin1Char('\n'))
                .toUtf8());
}

} // namespace kolvane
