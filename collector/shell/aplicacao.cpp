/*
 * Sets Qt's static application name, which needs no application object beforehand.
 */
#include "collector/shell/aplicacao.h"

#include <QCoreApplication>

namespace kolvane {

void IdentificaAplicacao() {
    QCoreApplication::setApplicationName(QStringLiteral("kolvane"));
}

} // namespace kolvane
