/*
 * Keeps one prepared query per database and SQL text, stamped with the connection generation it
 * was prepared on. Reads and writes both fetch it through the same step, which prepares it again
 * when the stamp no longer matches; a failed run sets the stamp to -1 to force that.
 */
#include "collector/records/insercoes_preparadas.h"

#include <QSqlError>

namespace kolvane {

InsercoesPreparadas::Preparada* InsercoesPreparadas::preparada(BancoDados& db, Base base, const QString& sql,
                                                               bool leitura, QString* erro) {
    Preparada& p = base_[base == Base::Dados ? 0 : 1][sql];
    if (p.geracao != db.geracao(base)) {
        // A query stays tied to the connection it was made on, so a new one replaces it.
        p.q = QSqlQuery(db.conexao(base));
        p.q.setForwardOnly(leitura);
        p.geracao = -1;
        if (!p.q.prepare(sql)) {
            if (erro)
                *erro = p.q.lastError().text();
            return nullptr;
        }
        p.geracao = db.geracao(base);
    }
    return &p;
}

QSqlQuery* InsercoesPreparadas::consulta(BancoDados& db, Base base, const QString& sql,
                                         const QVariantList& valores) {
    Preparada* p = preparada(db, base, sql, true, nullptr);
    if (!p)
        return nullptr;
    for (int i = 0; i < valores.size(); ++i)
        p->q.bindValue(i, BancoDados::valorParametro(valores[i]));
    // Left open on success, for the caller to read and then finish.
    if (p->q.exec())
        return &p->q;
    p->q.finish();
    p->geracao = -1;
    return nullptr;
}

bool InsercoesPreparadas::executa(BancoDados& db, Base base, const QString& sql, const QVariantList& valores,
                                  QString* erro, int* linhasAfetadas) {
    Preparada* pp = preparada(db, base, sql, false, erro);
    if (!pp)
        return false;
    Preparada& p = *pp;
    for (int i = 0; i < valores.size(); ++i)
        p.q.bindValue(i, BancoDados::valorParametro(valores[i]));
    // The error text and row count are taken before finish() resets the query.
    const bool ok = p.q.exec();
    if (!ok && erro)
        *erro = p.q.lastError().text();
    if (ok && linhasAfetadas)
        *linhasAfetadas = p.q.numRowsAffected();
    // Reset at once: a statement left open would hold SQLite's table (the daily DROP of LIGTMP).
    p.q.finish();
    if (!ok)
        p.geracao = -1; // a statement the server lost (a dropped session) is prepared again
    return ok;
}

// Pointers returned by consulta are invalid after this.
void InsercoesPreparadas::esquece() {
    base_[0].clear();
    base_[1].clear();
}

} // namespace kolvane
