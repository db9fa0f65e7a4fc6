/*
 * Looks after LIGTMP, the table of the day's calls: creates it, checks it, repairs it and starts
 * it afresh when it holds no row for today. The full check hands today's rows back to its caller,
 * while the midnight check only counts them and clears the grid along with the table. Both note
 * the day in DiaVerificado, which decides when the next daily check is due. Calls waiting for the
 * database are put back only after any recreation, which would otherwise drop them again.
 */
#include "collector/records/ligtmp.h"

#include "collector/core/log_operacao.h"
#include "collector/records/armazenamento.h"
#include "collector/records/digestos.h"
#include "collector/records/registrador.h"
#include "platform/espera.h"
#include "platform/relogio.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace kolvane {
namespace {

// Must match the columns and order in DefinicaoLigTmp. A column added in only one of the two would
// fail the check each time, and the table would be dropped with today's rows.
const char* const kColunas[] = {"SEQUEN", "TRONCO", "RAMAL",  "NDISC",   "HORA",   "DURA",   "DATA",
                                "VALOR",  "TIPO",   "CODIGO", "DESTINO", "OPERA",  "CLASSE", "TEMDEST",
                                "CODAGE", "CODPRE", "OPDISC", "PULSOS",  "DATASIS"};

// The table as it stands has exactly our columns, in order.
bool colunasCorretas(Registrador& c) {
    const QSqlRecord rec = c.db.conexao(Base::Dados).record(QStringLiteral("LIGTMP"));
    QSqlRecord recMinusculo = rec;
    // PostgreSQL folds unquoted names to lower case, so the table may be found only under that
    // spelling.
    if (rec.isEmpty())
        recMinusculo = c.db.conexao(Base::Dados).record(QStringLiteral("ligtmp"));
    if (recMinusculo.count() != int(std::size(kColunas)))
        return false;
    for (int i = 0; i < recMinusculo.count(); ++i) {
        if (recMinusculo.fieldName(i).compare(QLatin1String(kColunas[i]), Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

bool verificacaoMotor(Registrador& c) {
    if (c.db.motor() != MotorBanco::SQLite)
        return true;
    QSqlQuery q = c.db.consulta(Base::Dados, QStringLiteral("PRAGMA quick_check(LIGTMP)"));
    if (!q.isActive() || !q.next())
        return false;
    // A sound table gives the single row "ok"; otherwise the rows describe problems.
    return q.value(0).toString() == QLatin1String("ok");
}

// Statements without values, run directly: PostgreSQL cannot prepare DDL, which
// BancoDados::executa always prepares. Still one transaction each, committed.
bool executaDireto(Registrador& c, const QString& sql, QString* erro) {
    QSqlDatabase db = c.db.conexao(Base::Dados);
    if (!db.isOpen() || !db.transaction()) {
        if (erro)
            *erro = db.isOpen() ? db.lastError().text() : QStringLiteral("banco de dados não conectado");
        return false;
    }
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        if (erro)
            *erro = q.lastError().text();
        // The statement is closed before the transaction ends, here and ahead of the commit, so it
        // holds nothing open.
        q.finish();
        db.rollback();
        return false;
    }
    q.finish();
    if (!db.commit()) {
        if (erro)
            *erro = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

// The outcome is not reported: the caller reads the table again, and that read decides.
void repara(Registrador& c) {
    executaDireto(c,
                  c.db.motor() == MotorBanco::SQLite ? QStringLiteral("REINDEX LIGTMP")
                                                     : QStringLiteral("REINDEX TABLE LIGTMP"),
                  nullptr);
}

// Both databases' digest tables made when missing and cut to the period they guard.
void cuidaDigestos(Registrador& c) {
    for (Base b : {Base::Dados, Base::Bilhetes}) {
        if (!c.db.conectado(b))
            continue;
        // Stays false while the creation fails, so the next check tries again; once true, only the
        // pruning is repeated.
        bool& pronto = c.reg.DigestosProntos[b == Base::Dados ? 0 : 1];
        if (!pronto)
            pronto = CriaDigestos(c.db, b);
        if (pronto)
            PodaDigestos(c.db, b, Agora().addDays(-DiasDigestos));
    }
}

} // namespace

// Only the floating-point type differs between the engines. Both statements tolerate what already
// exists, so running them again does no harm. The index serves the look-ups by DATASIS, which pick
// out today's rows.
QStringList DefinicaoLigTmp(Registrador& c) {
    const bool pg = c.db.motor() == MotorBanco::PostgreSQL;
    const QString real = pg ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("DOUBLE");
    return {QStringLiteral(
                "CREATE TABLE IF NOT EXISTS LIGTMP ("
                "SEQUEN BIGINT, TRONCO VARCHAR(2), RAMAL VARCHAR(5), NDISC VARCHAR(20), HORA TIMESTAMP, "
                "DURA VARCHAR(8), DATA DATE, VALOR %1, TIPO SMALLINT, CODIGO VARCHAR(2), "
                "DESTINO VARCHAR(25), OPERA VARCHAR(2), CLASSE VARCHAR(5), TEMDEST BOOLEAN, "
                "CODAGE INTEGER, CODPRE INTEGER, OPDISC INTEGER, PULSOS INTEGER, DATASIS DATE)")
                .arg(real),
            QStringLiteral("CREATE INDEX IF NOT EXISTS TMPDATA ON LIGTMP (DATASIS)")};
}

// Each statement is its own transaction, so a failed index leaves the table in place although the
// result is false.
bool CriaLigTmp(Registrador& c) {
    for (const QString& sql : DefinicaoLigTmp(c)) {
        QString erro;
        if (!executaDireto(c, sql, &erro)) {
            qWarning("não foi possível criar LIGTMP: %s", qPrintable(erro));
            return false;
        }
    }
    return true;
}

// Everything in the table is lost, so callers first make sure it has no row for today that can be
// read. When the drop fails, the creation at the end finds the emptied table and leaves it.
bool RecriaLigTmp(Registrador& c) {
    QString erro;
    if (!executaDireto(c, QStringLiteral("DROP TABLE IF EXISTS LIGTMP"), &erro)) {
        // Another program holding the table open keeps it from being dropped: empty it instead.
        qWarning("LIGTMP não pôde ser recriada (%s); esvaziando", qPrintable(erro));
        executaDireto(c, QStringLiteral("DELETE FROM LIGTMP"), nullptr);
    }
    ProcessaMensagens();
    // The numbering starts over with the empty table.
    c.reg.monitor.Sequencia = 0;
    return CriaLigTmp(c);
}

// True with an empty list means a day without calls; false means the read failed, and the list may
// then hold the rows read before the error.
bool LeLigTmpHoje(Registrador& c, std::vector<LinhaLigTmp>* linhas) {
    if (linhas)
        linhas->clear();
    QSqlQuery q = c.db.consulta(
        Base::Dados,
        QStringLiteral(
            "SELECT SEQUEN, TRONCO, RAMAL, NDISC, HORA, DURA, DATA, VALOR, TIPO, CODIGO, DESTINO, OPERA, "
            "CLASSE, CODAGE FROM LIGTMP WHERE DATASIS = ? ORDER BY SEQUEN"),
        {Hoje()});
    if (!q.isActive())
        return false;
    // Rows are walked even when no list is wanted, so that an error further on still shows.
    while (q.next()) {
        if (!linhas)
            continue;
        LinhaLigTmp l;
        l.sequen = q.value(0).toLongLong();
        l.tronco = q.value(1).toString();
        l.ramal = q.value(2).toString();
        l.ndisc = q.value(3).toString();
        l.hora = q.value(4).toDateTime();
        l.dura = q.value(5).toString();
        l.data = q.value(6).toDate();
        l.valor = q.value(7).toDouble();
        l.tipo = q.value(8).toInt();
        l.codigo = q.value(9).toString();
        l.destino = q.value(10).toString();
        l.opera = q.value(11).toString();
        l.classe = q.value(12).toString();
        l.codage = q.value(13).toInt();
        linhas->push_back(std::move(l));
    }
    // A read that stopped on an error (a damaged page) is a failed read, not a short day.
    return q.lastError().type() == QSqlError::NoError;
}

void VerificaLigTmp(Registrador& c) {
    EstadoMonitor& m = c.reg.monitor;
    VerificaLigTmp(c, &m.LinhasVerificadas);
    // Raised only once the rows are in place.
    m.VerificacaoPendente = true;
}

void VerificaLigTmp(Registrador& c, std::vector<LinhaLigTmp>* linhasHoje) {
    std::vector<LinhaLigTmp> lidas;
    // Stops at the first failure, so the rows are read only from a table whose columns and engine
    // check passed.
    auto le = [&] { return colunasCorretas(c) && verificacaoMotor(c) && LeLigTmpHoje(c, &lidas); };
    // A table that does not exist yet (a new folder) is simply created; only a damaged one is news.
    const bool existe = c.db.existeTabela(Base::Dados, QStringLiteral("LIGTMP"));
    bool ok = existe && le();
    if (!ok && existe) {
        LogOperacao(QStringLiteral("LIGTMP ilegível; reparando"));
        repara(c);
        ok = le();
        // Drops rows from a read that broke off midway, so an unreadable table counts as empty and
        // is recreated below.
        if (!ok)
            lidas.clear();
    }
    c.reg.monitor.DiaVerificado = Hoje();
    // Covers a missing table, one beyond repair and one that holds only earlier days. A table with
    // today's rows is kept, including any older ones in it.
    if (lidas.empty()) {
        RecriaLigTmp(c);
    }
    cuidaDigestos(c);
    // Calls that waited for the database during the last run belong in today's rows.
    if (RepoePendentesLigTmp(c).gravadas > 0 && !LeLigTmpHoje(c, &lidas))
        lidas.clear();
    if (linhasHoje)
        *linhasHoje = std::move(lidas);
}

void VerificacaoDiariaLigTmp(Registrador& c) {
    EstadoMonitor& m = c.reg.monitor;
    // Flag and day are settled before any early return, so the check runs once per day even when
    // the count fails.
    m.MeiaNoite = false;
    m.DiaVerificado = Hoje();
    cuidaDigestos(c);
    // Stays -1 when the count cannot be read, which keeps it apart from a true 0. A count of 12
    // keeps the table; only 0 recreates it.
    qint64 hoje = -1;
    {
        QSqlQuery q = c.db.consulta(
            Base::Dados, QStringLiteral("SELECT COUNT(*) FROM LIGTMP WHERE DATASIS = ?"), {Hoje()});
        if (q.isActive() && q.next())
            hoje = q.value(0).toLongLong();
    } // the query must be closed before the table can be dropped
    // A count that cannot be read leaves the table alone: recreating it could lose today's rows.
    if (hoje != 0)
        return;
    RecriaLigTmp(c);
    // The grid goes back to one empty row, in step with the emptied table.
    m.Grade.Limpa();
}

// Either the flag or a change of date starts the daily check: last checked on the 31st, it runs on
// the 1st. An invalid DiaVerificado, before the first check, does not count as a change.
void VerificaMeiaNoite(Registrador& c) {
    const EstadoMonitor& m = c.reg.monitor;
    if (m.MeiaNoite || (m.DiaVerificado.isValid() && m.DiaVerificado != Hoje()))
        VerificacaoDiariaLigTmp(c);
}

} // namespace kolvane
