#pragma once
// The database module: two named connections, DBDados and DBBilhetes, on SQLite (one file
// each) or on PostgreSQL (two schemas of one database). Every value is a bound parameter and
// every change runs in its own transaction, committed with a forced flush.
//
// Values: a QDateTime is bound as the text "yyyy-MM-dd HH:mm:ss" (local wall-clock time, as
// the suite stores it), a QDate as "yyyy-MM-dd", a QTime as "HH:mm:ss", on both engines, so a
// stored moment reads back the same whatever the server's time zone. Booleans are bound as
// bool; in SQL text write TRUE/FALSE, which both engines accept.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace kolvane {

enum class MotorBanco { SQLite, PostgreSQL };

struct ConfigBanco {
    MotorBanco motor = MotorBanco::SQLite;
    QString conexao; // libpq connection string, never with a password
    QString esquemaDados = QStringLiteral("dados");
    QString esquemaBilhetes = QStringLiteral("bilhetes");
};

// Reads section [BancoDados] of the given TARVEL.INI.
ConfigBanco leConfigBanco(const QString& caminhoTarvelIni);
// The connection string with any password=... (or a URI's password) masked, for logs.
QString conexaoSemSenha(const QString& conexao);

enum class Base { Dados, Bilhetes };

class BancoDados {
public:
    BancoDados();
    ~BancoDados();
    BancoDados(const BancoDados&) = delete;
    BancoDados& operator=(const BancoDados&) = delete;

    // Connects one database; SQLite files live at DADOS/dados.db and BILHETES/bilhetes.db
    // under the program folder. The connection is proved with a first query, so a file that
    // is not a database or a missing server fails here. Returns false and fills *erro.
    bool conecta(Base base, const ConfigBanco& cfg, QString* erro = nullptr);
    // Closes and opens again with the settings of the last conecta of that base.
    bool reconecta(Base base, QString* erro = nullptr);
    void desconecta(Base base);
    void desconectaTodas();
    bool conectado(Base base) const;
    MotorBanco motor() const { return cfg_.motor; }
    MotorBanco motor(Base base) const { return cfgBase_[indice(base)].motor; }
    // The PostgreSQL schema of the base (empty on SQLite).
    QString esquema(Base base) const;

    QSqlDatabase conexao(Base base) const;
    QString nomeConexao(Base base) const;

    // A read; the query is positioned before the first row. On error q.lastError() tells, and
    // inside an open transaction the transaction will not commit (PostgreSQL has aborted it).
    QSqlQuery consulta(Base base, const QString& sql, const QVariantList& parametros = {}) const;
    // One change in its own transaction. Returns false (and *erro) when it did not commit.
    // Inside an open Transacao of the same base it joins that transaction instead.
    bool executa(Base base, const QString& sql, const QVariantList& parametros = {}, QString* erro = nullptr,
                 int* linhasAfetadas = nullptr);
    // Runs a script of statements separated by ';' at line ends (schema files) in one
    // transaction; on error nothing of it stays, and *erro names the statement.
    bool executaScript(Base base, const QString& script, QString* erro = nullptr);
    // The statements of a script: '--' comment lines dropped, split at ';' ending a line.
    static QStringList divideScript(const QString& script);

    // Whether a table exists (in the base's schema on PostgreSQL); names are case-insensitive.
    bool existeTabela(Base base, const QString& nome) const;
    // The key the database gave the last row inserted on this connection, or an invalid value.
    QVariant ultimoId(Base base) const;
    bool emTransacao(Base base) const { return transacoes_[indice(base)] > 0; }
    // Changes whenever the base's connection is closed or replaced (a reconnection): a query
    // prepared under an older number belongs to a connection that is gone.
    int geracao(Base base) const { return geracao_[indice(base)]; }

    // The value as it is bound on this engine (dates and times as text, see above).
    static QVariant valorParametro(const QVariant& v);

private:
    friend class Transacao;
    static int indice(Base b) { return b == Base::Dados ? 0 : 1; }
    bool inicia(Base base, QString* erro);
    bool termina(Base base, bool confirmar, QString* erro);

    QString prefixo_;
    ConfigBanco cfg_;
    ConfigBanco cfgBase_[2];
    bool configurada_[2] = {false, false};
    bool fechada_[2] = {false, false}; // closed on purpose by desconecta, not lost
    int geracao_[2] = {0, 0};
    int transacoes_[2] = {0, 0};
    mutable bool leituraFalhou_[2] = {false, false}; // a read failed inside the open transaction
};

// Several statements in one transaction: begun on construction, undone on destruction unless
// confirmed. After a failed executa every further statement is refused and confirma undoes all.
class Transacao {
public:
    Transacao(BancoDados& banco, Base base);
    ~Transacao();
    Transacao(const Transacao&) = delete;
    Transacao& operator=(const Transacao&) = delete;

    // True while the transaction is open and nothing has failed.
    bool ativa() const { return aberta_ && !falhou_; }
    QString erro() const { return erro_; }

    bool executa(const QString& sql, const QVariantList& parametros = {}, QString* erro = nullptr,
                 int* linhasAfetadas = nullptr);
    // A statement under its own guard (a savepoint): its failure undoes only this statement
    // and the transaction goes on.
    bool tenta(const QString& sql, const QVariantList& parametros = {}, QString* erro = nullptr,
               int* linhasAfetadas = nullptr);
    QSqlQuery consulta(const QString& sql, const QVariantList& parametros = {}) const;
    // Commits with a forced flush; false (everything undone) when a statement failed or the
    // commit did not succeed.
    bool confirma(QString* erro = nullptr);
    void desfaz();

private:
    bool roda(const QString& sql, const QVariantList& parametros, QString* erro, int* linhasAfetadas);
    // A call on a closed transaction: its first error, or that it is closed.
    bool recusa(QString* erro) const;
    // Marks the transaction failed with `e`; every later call and the commit refuse.
    bool falha(const QString& e, QString* erro);

    BancoDados& banco_;
    Base base_;
    bool aberta_ = false;
    bool falhou_ = false;
    QString erro_;
    int pontos_ = 0;
};

} // namespace kolvane
