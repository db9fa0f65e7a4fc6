#include "platform/programa_externo.h"

#include "platform/pasta_programa.h"

#include <QFileInfo>
#include <QProcess>

namespace kolvane {

QString ExecutavelExterno(const QString& nomeWindows) {
    const QString nome =
        QFileInfo(QString(nomeWindows).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    if (nome.isEmpty())
        return {};
    QStringList candidatos{nome};
    QString minusculo = nome.toLower();
    if (minusculo.endsWith(QLatin1String(".exe")))
        minusculo.chop(4);
    candidatos << minusculo;
    for (const QString& c : candidatos) {
        const QFileInfo f(caminho(c));
        if (f.isFile() && f.isExecutable())
            return f.absoluteFilePath();
    }
    return {};
}

bool IniciaProgramaExterno(const QString& nomeWindows, const QStringList& argumentos) {
    const QString exe = ExecutavelExterno(nomeWindows);
    if (exe.isEmpty())
        return false;
    return QProcess::startDetached(exe, argumentos, pastaPrograma());
}

} // namespace kolvane
