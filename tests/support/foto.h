#pragma once
// Where a test saves a picture of a window: docs/ of the source tree when KOLVANE_FOTOS=1 (the
// pictures the README shows, refreshed by `make fotos`), else a scratch folder, so that an
// ordinary test run leaves the checkout as it was.
#include <QDir>
#include <QString>

namespace kolvane::teste {

inline QString destinoFoto(const QString& nome) {
    const QString pasta = qEnvironmentVariable("KOLVANE_FOTOS") == QLatin1String("1")
                              ? QStringLiteral(KOLVANE_SOURCE_DIR "/docs")
                              : QDir::tempPath() + QStringLiteral("/kolvane-fotos");
    QDir().mkpath(pasta);
    return pasta + QLatin1Char('/') + nome;
}

} // namespace kolvane::teste
