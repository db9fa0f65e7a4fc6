#pragma once
// Monthly range partitions of the shared archive tables on PostgreSQL: a central site's archive
// grows by millions of rows a month, and a report of one month then reads one partition. The
// tables keep their names, so the collector's inserts and the reports' queries are unchanged.
#include "platform/banco_dados.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace kolvane::admin {

// An archive table as its schema file declares it: the name and the column list between the
// parentheses of its CREATE TABLE.
struct TabelaArquivo {
    QString nome;
    QString colunas;
};

// The tables of the schema text that have a `data` column (the ones partitioned by month).
QList<TabelaArquivo> tabelasPorData(const QString& script);

// The partition of `mes` (any day of it): NOME_aaaamm.
QString nomeParticao(const QString& tabela, QDate mes);

// Before the schema files run: each archive table that does not exist yet is created
// partitioned by `data`, with a default partition for any row outside the monthly ones. An
// existing table that is not partitioned is left as it is and named in *erro (false).
bool criaTabelasParticionadas(BancoDados& banco, const QString& pastaEsquemas, QTextStream& saida,
                              QString* erro);

// After them: the partitions of `meses` months from `primeiro` that are missing, each in its own
// transaction; rows of that month already in the default partition move into it.
bool criaParticoesMensais(BancoDados& banco, const QString& pastaEsquemas, QDate primeiro, int meses,
                          QTextStream& saida, QString* erro);

} // namespace kolvane::admin
