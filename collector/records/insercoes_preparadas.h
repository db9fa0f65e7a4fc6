#pragma once
// The store's statements prepared once per connection and kept: a block of calls runs the same
// few statements again and again, and parsing them each time cost more than running them. A
// reconnection (the base's generation changed) prepares them again on the new connection.
#include "platform/banco_dados.h"

#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <unordered_map>

namespace kolvane {

class InsercoesPreparadas {
public:
    InsercoesPreparadas() = default;
    // A copy starts empty: the statements belong to the connections they were prepared on.
    InsercoesPreparadas(const InsercoesPreparadas&) {}
    InsercoesPreparadas& operator=(const InsercoesPreparadas& outra) {
        if (this != &outra)
            esquece();
        return *this;
    }
    // Runs `sql` with `valores` on the base's connection (inside its open transaction, when there
    // is one). False, with the reason, when it could not be prepared or did not run.
    bool executa(BancoDados& db, Base base, const QString& sql, const QVariantList& valores, QString* erro,
                 int* linhasAfetadas = nullptr);
    // The read `sql` with `valores`, positioned before its first row, or null when it could not
    // be prepared or did not run (the caller asks BancoDados::consulta then, which also marks the
    // open transaction failed). The caller reads it through a Leitura, which resets it.
    QSqlQuery* consulta(BancoDados& db, Base base, const QString& sql, const QVariantList& valores);
    void esquece();

    // Resets a prepared read at the end of the scope: a statement left open would hold SQLite's
    // table.
    class Leitura {
    public:
        explicit Leitura(QSqlQuery* q) : q_(q) {}
        ~Leitura() {
            if (q_)
                q_->finish();
        }
        Leitura(const Leitura&) = delete;
        Leitura& operator=(const Leitura&) = delete;

    private:
        QSqlQuery* q_;
    };

private:
    struct Preparada {
        QSqlQuery q;
        int geracao = -1;
    };
    // The statement prepared on the base's current connection, or null (*erro tells).
    Preparada* preparada(BancoDados& db, Base base, const QString& sql, bool leitura, QString* erro);
    std::unordered_map<QString, Preparada> base_[2];
};

} // namespace kolvane
