/*
 * Holds the start-up cleanup and the monthly backup mark, plus the two helpers through which
 * maintenance tasks report failures and start programs. The tasks work on the state in
 * c.manutencao: LimpezaFeita limits the cleanup to one pass, and FalhasRelatadas receives each
 * failure with a cause text as its key. Failures are reported and not returned to the caller,
 * except that IniciaProgramaManutencao also gives a bool.
 */
#include "collector/core/log_operacao.h"
#include "collector/core/relator_uma_vez.h"
#include "collector/maintenance/apoio_manutencao.h"
#include "collector/maintenance/manutencao.h"
#include "collector/maintenance/manutencao_subsistema.h"
#include "platform/pasta_programa.h"
#include "platform/programa_externo.h"
#include "platform/relogio.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace kolvane {

void RelataFalhaManutencao(Manutencao& c, const QString& causa, const QString& texto) {
    c.manutencao.FalhasRelatadas.relata(causa, texto, Prioridade::Erro, Causa::Chave);
}

bool IniciaProgramaManutencao(Manutencao& c, const QString& nome, const QStringList& argumentos) {
    const ProgramasManutencao& p = c.manutencao.Programas;
    // A function set here replaces the whole default path, including the missing-file test and the
    // failure report.
    if (p.Inicia)
        return p.Inicia(nome, argumentos);
    if (ExecutavelExterno(nome).isEmpty())
        return false; // a missing program is no failure
    if (IniciaProgramaExterno(nome, argumentos))
        return true;
    RelataFalhaManutencao(c, QStringLiteral("inicia ") + nome,
                          QStringLiteral("Não foi possível iniciar %1").arg(ExecutavelExterno(nome)));
    return false;
}

QString MesAnoManutencao(const QDate& d) {
    return d.toString(QStringLiteral("MMyyyy"));
}

void LimpaArquivosAntigos(Manutencao& c) {
    if (c.manutencao.LimpezaFeita)
        return;
    // Set before the loop, so a file that could not be deleted is not tried again in this run.
    c.manutencao.LimpezaFeita = true;
    // Just one month is targeted: on 10/5/2024 the text is "052023" and the log file is
    // DADOS/LOG-052023.DAT.
    const QString mes = MesAnoManutencao(Hoje().addYears(-1));
    for (const char* nome : {"RC16-", "RC32-", "LOG-", "RBK-"}) {
        const QString arquivo =
            caminho(QStringLiteral("DADOS/") + QLatin1String(nome) + mes + QStringLiteral(".DAT"));
        if (QFile::exists(arquivo) && !QFile::remove(arquivo))
            RelataFalhaManutencao(c, QStringLiteral("remove ") + arquivo,
                                  QStringLiteral("Não foi possível apagar %1").arg(arquivo));
    }
}

void MarcaBackupMensal(Manutencao& c) {
    if (!c.db.conectado(Base::Dados))
        return;
    // addMonths falls back to the last valid day, so 31/3/2024 becomes 29/2/2024 and still gives
    // "022024".
    const QString mes = MesAnoManutencao(Hoje().addMonths(-1));
    QSqlQuery q =
        c.db.consulta(Base::Dados, QStringLiteral("SELECT COUNT(*) FROM bckauto WHERE bck_mes = ?"), {mes});
    QString erro;
    if (!q.isActive()) {
        erro = q.lastError().text();
    } else if (q.next() && q.value(0).toLongLong() > 0) {
        // An existing row is left as it is, whatever its bck_realizar holds, so repeated calls add
        // no duplicate.
        return;
    } else {
        // Releases the SELECT before the INSERT runs on the same database.
        q.finish();
        if (c.db.executa(Base::Dados,
                         QStringLiteral("INSERT INTO bckauto (bck_mes, bck_realizar) VALUES (?, ?)"),
                         {mes, true}, &erro))
            return;
    }
    RelataFalhaManutencao(c, QStringLiteral("bckauto"),
                          QStringLiteral("Marca de backup %1 não gravada: %2").arg(mes, erro));
}

} // namespace kolvane
