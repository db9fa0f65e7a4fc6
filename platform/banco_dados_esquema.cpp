/*
 * Builds the tables of both databases from .sql files on disk and reads back which tables and
 * columns exist. The engine picks the folder, each file name's prefix picks the database, and each
 * script then runs through BancoDados in a transaction of its own. The databases must already be
 * connected, since nothing here opens a connection.
 */
#include "platform/banco_dados_esquema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace kolvane {

// Sorted by name, so the file names set the execution order: bilhetes_ files come before dados_
// files. A missing folder gives an empty list.
QStringList arquivosEsquema(const QString& pastaEsquemas, MotorBanco motor) {
    const QDir dir(pastaEsquemas +
                   (motor == MotorBanco::SQLite ? QStringLiteral("/sqlite") : QStringLiteral("/postgresql")));
    QStringList r;
    const QStringList nomes = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (const QString& n : nomes)
        r << dir.filePath(n);
    return r;
}

// The name is lowercased first, so "Dados_01.sql" maps to Base::Dados. On false, *base is left
// unassigned and must not be read.
bool baseDoArquivo(const QString& arquivo, Base* base) {
    const QString nome = QFileInfo(arquivo).fileName().toLower();
    if (nome.startsWith(QLatin1String("dados_")))
        *base = Base::Dados;
    else if (nome.startsWith(QLatin1String("bilhetes_")))
        *base = Base::Bilhetes;
    else
        return false;
    return true;
}

bool executaArquivoSql(BancoDados& banco, Base base, const QString& arquivo, QString* erro) {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) {
        if (erro)
            *erro = QStringLiteral("%1: %2").arg(arquivo, f.errorString());
        return false;
    }
    const QString texto = QString::fromUtf8(f.readAll());
    // Collected locally so that the file path can be put in front of the message.
    QString e;
    if (!banco.executaScript(base, texto, &e)) {
        if (erro)
            *erro = QStringLiteral("%1: %2").arg(arquivo, e);
        return false;
    }
    return true;
}

// Stops at the first failing file. Files before it stay committed, and *executados, filled only
// after a success, tells which ones.
bool aplicaEsquemas(BancoDados& banco, const QString& pastaEsquemas, QString* erro, QStringList* executados) {
    const QStringList arquivos = arquivosEsquema(pastaEsquemas, banco.motor(Base::Dados));
    if (arquivos.isEmpty()) {
        if (erro)
            *erro =
                QStringLiteral("nenhum arquivo de esquema em %1")
                    .arg(QDir(pastaEsquemas).absolutePath() + (banco.motor(Base::Dados) == MotorBanco::SQLite
                                                                   ? QStringLiteral("/sqlite")
                                                                   : QStringLiteral("/postgresql")));
        return false;
    }
    for (const QString& a : arquivos) {
        Base base;
        // Files with neither prefix are skipped without an error.
        if (!baseDoArquivo(a, &base))
            continue;
        if (!executaArquivoSql(banco, base, a, erro))
            return false;
        if (executados)
            *executados << a;
    }
    return true;
}

QStringList tabelasDaBase(const BancoDados& banco, Base base) {
    QSqlQuery q =
        banco.motor(base) == MotorBanco::SQLite
            ? banco.consulta(base,
                             QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type = 'table' "
                                            "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY 1"))
            : banco.consulta(base, QStringLiteral("SELECT lower(table_name) FROM information_schema.tables "
                                                  "WHERE table_schema = current_schema() ORDER BY 1"));
    QStringList r;
    while (q.next())
        r << q.value(0).toString();
    // Sorts again in Qt because a server's collation may order names differently.
    r.sort();
    return r;
}

// Keeps the table's column order. An unknown table gives an empty list, as does a failed query.
QStringList colunasDaTabela(const BancoDados& banco, Base base, const QString& tabela) {
    QSqlQuery q =
        banco.motor(base) == MotorBanco::SQLite
            ? banco.consulta(
                  base, QStringLiteral("SELECT lower(name) FROM pragma_table_info(?) ORDER BY cid"), {tabela})
            : banco.consulta(base,
                             QStringLiteral("SELECT lower(column_name) FROM information_schema.columns "
                                            "WHERE table_schema = current_schema() AND table_name = lower(?) "
                                            "ORDER BY ordinal_position"),
                             {tabela});
    QStringList r;
    while (q.next())
        r << q.value(0).toString();
    return r;
}

} // namespace kolvane
