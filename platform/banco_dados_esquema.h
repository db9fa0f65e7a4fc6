#pragma once
// Schema files and catalogues of the two databases: what kolvane-admin runs, and what tests
// use to compare the engines. Schema folder layout: <pasta>/sqlite, <pasta>/postgresql (files
// dados_*.sql run on DBDados, bilhetes_*.sql on DBBilhetes, in name order) and <pasta>/demo.
#include "platform/banco_dados.h"

#include <QString>
#include <QStringList>

namespace kolvane {

// The schema files of the engine under pastaEsquemas, in the order they run.
QStringList arquivosEsquema(const QString& pastaEsquemas, MotorBanco motor);
// The base a schema file runs on, by its name; false when the name is neither dados_ nor bilhetes_.
bool baseDoArquivo(const QString& arquivo, Base* base);
// Runs one script file on a base in one transaction; the error names the file and the statement.
bool executaArquivoSql(BancoDados& banco, Base base, const QString& arquivo, QString* erro);
// Runs every schema file of the connected engine (both bases must be connected).
bool aplicaEsquemas(BancoDados& banco, const QString& pastaEsquemas, QString* erro,
                    QStringList* executados = nullptr);

// Catalogue: table names (lower case, sorted) of the base, and the columns of one table in
// their order (lower case).
QStringList tabelasDaBase(const BancoDados& banco, Base base);
QStringList colunasDaTabela(const BancoDados& banco, Base base, const QString& tabela);

} // namespace kolvane
