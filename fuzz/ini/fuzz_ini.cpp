// Arbitrary bytes as TARVEL.INI: every read must hold up, and a write must keep the file
// readable with the written value in place.
#include "platform/ini.h"

#include <cstdint>
#include <cstdlib>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    static QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("TARVEL.INI"));
    {
        QFile f(arquivo);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(dados), qint64(tamanho));
    }
    kolvane::ArquivoIni ini(arquivo);
    for (const QString& s : ini.leSecoes())
        for (const QString& k : ini.leChaves(s))
            (void)ini.leInteiro(s, k, 0);
    (void)ini.leBooleano(QStringLiteral("Parametros Gerais"), QStringLiteral("ELocal"), false);
    if (ini.escreveTexto(QStringLiteral("Comunicacao"), QStringLiteral("IPServidor"),
                         QStringLiteral("10.0.0.1")) &&
        ini.leTexto(QStringLiteral("Comunicacao"), QStringLiteral("IPServidor")) != QLatin1String("10.0.0.1"))
        std::abort();
    return 0;
}
