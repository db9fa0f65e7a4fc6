#include "collector/records/insercoes_preparadas.h"

#include <QSqlError>

namespace kolvane {

bool InsercoesPreparadas::executa(BancoDados& db, Base base, const QString& sql, const QVariantList& valores,
                                  QString* erro, int* linhasAfetadas) {
    Preparada& p = base_[base == Base::Dados ? 0 : 1][sql];
    if (p.geracao != db.geracao(base)) {
        p.q = QSqlQuery(db.conexao(base));
        p.geracao = -1;
        if (!p.q.prepare(sql)) {
            if (erro)
                *erro = p.q.lastError().text();
            return false;
        }
        p.geracao = db.geracao(base);
    }
    for (int i = 0; i < valores.size(); ++i)
        p.q.bindValue(i, BancoDados::valorParametro(valores[i]));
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

void InsercoesPreparadas::esquece() {
    base_[0].clear();
    base_[1].clear();
}

} // namespace kolvane
