/*
 * Finds a program by its Windows name among the files directly in the program folder and starts it
 * detached.
 */
#include "platform/programa_externo.h"

#include "platform/pasta_programa.h"

#include <QFileInfo>
#include <QProcess>

namespace kolvane {

namespace {
// Drops the folders of a Windows path, which Qt would not split at '\\' here:
// "C:\\SUITE\\Prog.EXE" gives "Prog.EXE".
QString nomeArquivo(const QString& nomeWindows) {
    return QFileInfo(QString(nomeWindows).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
}
} // namespace

QString NomeLinuxExterno(const QString& nomeWindows) {
    QString minusculo = nomeArquivo(nomeWindows).toLower();
    if (minusculo.endsWith(QLatin1String(".exe")))
        minusculo.chop(4);
    return minusculo;
}

QString ExecutavelExterno(const QString& nomeWindows) {
    const QString nome = nomeArquivo(nomeWindows);
    if (nome.isEmpty())
        return {};
    // The name as given wins over its Linux form, "prog" for "Prog.EXE".
    const QStringList candidatos{nome, NomeLinuxExterno(nome)};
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
    // True means only that the program started; nobody waits for it or sees its exit code.
    return QProcess::startDetached(exe, argumentos, pastaPrograma());
}

} // namespace kolvane
