#pragma once
// `kolvane-admin status`: the collector's status file read as monitoring plugins answer: exit 0
// when collecting, 1 when the link is down or something keeps the collector from its whole work
// (a database refusing calls, the tariff data not loaded, a server not listening, a full disk),
// 2 when the collector is not running or its file or folder is missing, stale or unreadable (3
// for a bad command line).
#include "collector/core/arquivo_estado.h"

#include <functional>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QTextStream>

namespace kolvane::admin {

struct Opcoes;

struct SituacaoColetor {
    int codigo = 2;
    // "coletando", "coletando com falhas", "enlace inativo", "parado", "desatualizado", "ilegível"
    QString situacao;
    QString detalhe;
    QMap<QString, QString> falhas; // the file's, and a full disk seen by the reader
    bool temEstado = false;
    EstadoColetor estado;
};

// A file older than this many write intervals counts as stale.
inline constexpr int IntervalosAteDesatualizar = 3;

// Less free space than this on the status file's disk counts as a full disk: the collector's next
// writes (the status file, a journal, a recovery line) would not fit.
inline constexpr qint64 EspacoMinimo = 1024 * 1024;
// Bytes an unprivileged user may still write under `pasta`; -1 when it cannot be told.
qint64 EspacoLivre(const QString& pasta);

// `vivo` tells whether a process id runs on this computer.
SituacaoColetor AvaliaEstado(const QString& arquivo, const QDateTime& agora,
                             const std::function<bool(qint64)>& vivo);
bool ProcessoVivo(qint64 pid);
// The situation as `status --json` and the web console give it (without the folder).
QJsonObject SituacaoEmJson(const SituacaoColetor& s);

int status(const Opcoes& o, QTextStream& saida, QTextStream& erros);

} // namespace kolvane::admin
