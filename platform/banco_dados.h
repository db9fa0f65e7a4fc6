#pragma once
// The database module: two named connections, DBDados and DBBilhetes, on SQLite (one file
// each) or on PostgreSQL (two schemas of one database). Every value is a bound parameter and
// every change runs in its own transaction, committed with a forced flush.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace kolvane {

enum class MotorBanco { SQLite, PostgreSQL };

struct ConfigBanco {
    MotorBanco motor = MotorBanco::SQLite;
    QString conexao;                       // libpq connection string, never with a password
    QString esquemaDados = QStringLiteral("dados");
    QString esquemaBilhetes = QStringLiteral("bilhetes");
};

// Reads section [BancoDados] of the given TARVEL.INI.
ConfigBanco leConfigBanco(const QString& caminhoTarvelIni);
// The connection string with any password=... removed, for logs.
QString conexaoSemSenha(const QString& conexao);

enum class Base { Dados, Bilhetes };

class BancoDados {
public:
    BancoDados();
    ~BancoDados();
    BancoDados(const BancoDados&) = delete;
    BancoDados& operator=(const BancoDados&) = delete;

    // Connects one database; SQLite files live at DADOS/dados.db and BILHETES/bilhetes.db
    // under the program folder. Returns false and fills *erro on failure.
    bool conecta(Base base, const ConfigBanco& cfg, QString* erro = nullptr);
    void desconecta(Base base);
    void desconectaTodas();
    bool conectado(Base base) const;
    MotorBanco motor() const { return cfg_.motor; }

    QSqlDatabase conexao(Base base) const;
    QString nomeConexao(Base base) const;

    // A read; the query is positioned before the first row. On error q.lastError() tells.
    QSqlQuery consulta(Base base, const QString& sql, const QVariantList& parametros = {}) const;
    // One change in its own transaction. Returns false (and *erro) when it did not commit.
    bool executa(Base base, const QString& sql, const QVariantList& parametros = {}, QString* erro = nullptr,
                 int* linhasAfetadas = nullptr);
    // Runs a script of statements separated by ';' at line ends (schema files).
    bool executaScript(Base base, const QString& script, QString* erro = nullptr);

private:
    QString prefixo_;
    ConfigBanco cfg_;
};

} // namespace kolvane
