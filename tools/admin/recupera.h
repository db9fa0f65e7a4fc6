#pragma once
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace kolvane::admin {
// Replays the recovery-log files (every DADOS/RBK-*.DAT when `arquivos` is empty) into the
// archive tables of the folder's DBBilhetes. Exit code: 0 when no line failed.
int recupera(const QString& home, const QStringList& arquivos, QTextStream& saida, QTextStream& erros);
} // namespace kolvane::admin
