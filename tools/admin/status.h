#pragma once
// `kolvane-admin status`: the collector's status file read as monitoring plugins answer: exit 0
// when collecting, 1 when the link is down, 2 when the collector is not running or its file is
// missing, stale or unreadable (3 for a bad command line).
#include "collector/core/arquivo_estado.h"

#include <functional>
#include <QDateTime>
#include <QString>
#include <QTextStream>

namespace kolvane::admin {

struct Opcoes;

struct SituacaoColetor {
    int codigo = 2;
    QString situacao; // "coletando", "enlace inativo", "parado", "desatualizado", "ilegível"
    QString detalhe;
    bool temEstado = false;
    EstadoColetor estado;
};

// A file older than this many write intervals counts as stale.
inline constexpr int IntervalosAteDesatualizar = 3;

// `vivo` tells whether a process id runs on this computer.
SituacaoColetor AvaliaEstado(const QString& arquivo, const QDateTime& agora,
                             const std::function<bool(qint64)>& vivo);
bool ProcessoVivo(qint64 pid);

int status(const Opcoes& o, QTextStream& saida, QTextStream& erros);

} // namespace kolvane::admin
