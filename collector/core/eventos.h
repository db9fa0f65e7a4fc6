#pragma once
// A database that refuses every call while it is gone: said once per outage (RelataUmaVez), with
// what went to the recovery log meanwhile when it is back.
#include "collector/core/log_operacao.h"
#include "platform/banco_dados.h"

#include <QString>

namespace kolvane {

// A write to `base` failed; the first failure of a run says the database is unavailable. When
// the call went to the recovery log instead, `arquivoRecuperacao` names it and the line is
// counted.
void GravacaoFalhou(Base base, const QString& tabela, const QString& erro,
                    const QString& arquivoRecuperacao = {});
// A write to `base` succeeded: after failures, says the database is back and how many recovery
// lines were written meanwhile.
void GravacaoFeita(Base base);
// Why `base` could not be connected (said by the caller already); kept for the status file.
void ConexaoFalhou(Base base, const QString& erro);
QString MotivoConexao(Base base);
// Why `base` refuses writes since its last failure; empty while it takes them.
QString MotivoIndisponivel(Base base);
// Recovery-log lines written since the program started.
qint64 LinhasRecuperacaoGravadas();

} // namespace kolvane
