/*
 * Holds the process-wide program folder and resolves file names against it. A program picks the
 * folder with resolvePastaPrograma() and stores it with definePastaPrograma(); caminho() and
 * ComandoLocalidade() use whatever is stored at the time of the call.
 */
#include "platform/pasta_programa.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <sys/stat.h>

namespace kolvane {
namespace {
// Until definePastaPrograma() runs, this is the working directory at program start.
QString pastaAtual = QDir::currentPath();
}

void ProtegeArquivosNovos() {
    // umask() can only be read by setting it, hence two calls. The OR only adds bits: 022 becomes
    // 027, and 077 stays.
    const mode_t atual = ::umask(0);
    ::umask(atual | 027);
}

QString ComandoLocalidade() {
    QString pasta = pastaAtual;
    // Quoted for a shell when the folder name needs it.
    if (pasta.contains(QRegularExpression(QStringLiteral("[^A-Za-z0-9_./-]"))))
        pasta =
            QLatin1Char('\'') + pasta.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
    return QStringLiteral("kolvane-admin localidade --home ") + pasta;
}

QString resolvePastaPrograma(const QString& argumentoHome, const QString& pastaExecutavel) {
    QString escolhida = argumentoHome;
    if (escolhida.isEmpty())
        escolhida = qEnvironmentVariable("KOLVANE_HOME");
    if (escolhida.isEmpty())
        escolhida = pastaExecutavel;
    return QDir::cleanPath(QFileInfo(escolhida).absoluteFilePath());
}

void definePastaPrograma(const QString& pasta) {
    pastaAtual = QDir::cleanPath(QFileInfo(pasta).absoluteFilePath());
}
QString pastaPrograma() {
    return pastaAtual;
}

QString caminho(const QString& relativo) {
    QString r = relativo;
    r.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isAbsolutePath(r))
        return r;
    return pastaAtual + QLatin1Char('/') + r;
}

bool PastaAceitaArquivos(const QString& pasta, QString* erro) {
    // Creating a real file tests what permission bits alone would miss, such as a read-only mount.
    // It is removed when f goes out of scope.
    QTemporaryFile f(pasta + QStringLiteral("/.kolvane-XXXXXX"));
    if (f.open())
        return true;
    *erro = f.errorString();
    return false;
}

qint64 ContaLinhasTexto(const QString& arquivo) {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    qint64 n = 0;
    // A last line without a break counts too: "a\n\nb" gives 2.
    while (!f.atEnd())
        if (!f.readLine().trimmed().isEmpty())
            ++n;
    return n;
}

} // namespace kolvane
