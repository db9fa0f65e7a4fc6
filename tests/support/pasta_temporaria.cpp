/*
 * Swaps the process-wide program folder and clock for the lifetime of one object, and gives file
 * access relative to that folder.
 */
#include "support/pasta_temporaria.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kolvane::teste {

// The previous folder is read in the initialiser, before the body replaces it, so the destructor
// can put it back.
PastaTemporaria::PastaTemporaria() : anterior_(pastaPrograma()) {
    definePastaPrograma(dir_.path());
    instalaRelogio(&relogio);
}

PastaTemporaria::~PastaTemporaria() {
    instalaRelogio(nullptr);
    definePastaPrograma(anterior_);
}

QString PastaTemporaria::caminho(const QString& relativo) const {
    return relativo.isEmpty() ? dir_.path() : dir_.path() + QLatin1Char('/') + relativo;
}

void PastaTemporaria::escreve(const QString& relativo, const QByteArray& conteudo) const {
    const QString p = caminho(relativo);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (f.open(QIODevice::WriteOnly))
        f.write(conteudo);
}

QByteArray PastaTemporaria::le(const QString& relativo) const {
    // A missing file reads as empty bytes, the same as an empty one.
    QFile f(caminho(relativo));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString conexaoPostgresTeste() {
    return qEnvironmentVariable("KOLVANE_TEST_PG");
}

} // namespace kolvane::teste
