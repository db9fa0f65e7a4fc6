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
    void esquece();

private:
    struct Preparada {
        QSqlQuery q;
        int geracao = -1;
    };
    std::unordered_map<QString, Preparada> base_[2];
};

} // namespace kolvane
