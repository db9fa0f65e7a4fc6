/*
 * Tries three paths in order and returns the first that is a regular file, in canonical form, so
 * the ".." parts and symbolic links are resolved.
 */
#include "collector/core/ajuda.h"

#include "platform/pasta_programa.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace kolvane {

QString PaginaAjuda(int topico) {
    const QString bin = QCoreApplication::applicationDirPath();
    for (const QString& p : {caminho(QStringLiteral("AJUDA/%1.html").arg(topico)),
                             bin + QStringLiteral("/../share/doc/kolvane/README.md"),
                             bin + QStringLiteral("/../../README.md")}) {
        if (QFileInfo(p).isFile())
            return QFileInfo(p).canonicalFilePath();
    }
    return {};
}

} // namespace kolvane
