#include "platform/banco_dados.h"

#include "platform/ini.h"
#include "platform/pasta_programa.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>

namespace kolvane {
namespace {
QAtomicInt contadorInstancias;

QString nomeBase(Base b) { return b == Base::Dados ? QStringLiteral("DBDados") : QStringLiteral("DBBilhetes"); }
} // namespace

ConfigBanco leConfigBanco(const QString& caminhoTarvelIni) {
    ArquivoIni ini(caminhoTarvelIni);
    ConfigBanco c;
    const QString tipo = ini.leTexto(QStringLiteral("BancoDados"), QStringLiteral("Tipo"), QStringLiteral("sqlite"));
    c.motor = tipo.trimmed().compare(QLatin1String("postgresql"), Qt::CaseInsensitive) == 0 ? MotorBanco::PostgreSQL
                                                                                            : MotorBanco::SQLite;
    c.conexao = ini.leTexto(QStringLiteral("BancoDados"), QStringLiteral("Conexao"));
    c.esquemaDados = ini.leTexto(QStringLiteral("BancoDados"), QStringLiteral("EsquemaDados"), c.esquemaDados);
    c.esquemaBilhetes =
        ini.leTexto(QStringLiteral("BancoDados"), QStringLiteral("EsquemaBilhetes"), c.esquemaBilhetes);
    return c;
}

QString conexaoSemSenha(const QString& conexao) {
    QString r = conexao;
    r.replace(QRegularExpression(QStringLiteral("password\\s*=\\s*('([^'\\\\]|\\\\.)*'|\\S*)"),
                                 QRegularExpression::CaseInsensitiveOption),
              QStringLiteral("password=***"));
    return r;
}

BancoDados::BancoDados() : prefixo_(QStringLiteral("kolvane%1_").arg(contadorInstancias.fetchAndAddRelaxed(1))) {}

BancoDados::~BancoDados() { desconectaTodas(); }

QString BancoDados::nomeConexao(Base base) const { return prefixo_ + nomeBase(base); }

bool BancoDados::conecta(Base base, const ConfigBanco& cfg, QString* erro) {
    cfg_ = cfg;
    desconecta(base);
    const QString nome = nomeConexao(base);
    QSqlDatabase db;
    if (cfg.motor == MotorBanco::SQLite) {
        const QString arquivo = base == Base::Dados ? caminho(QStringLiteral("DADOS/dados.db"))
                                                    : caminho(QStringLiteral("BILHETES/bilhetes.db"));
        QDir().mkpath(QFileInfo(arquivo).absolutePath());
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nome);
        db.setDatabaseName(arquivo);
        // 15 lock retries 100 ms apart become a busy timeout.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=1500"));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
        // QPSQL takes the libpq keywords it knows as fields; the rest go to the options.
        QStringList opcoes;
        const QStringList partes = cfg.conexao.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        for (const QString& p : partes) {
            const int eq = p.indexOf(QLatin1Char('='));
            if (eq <= 0)
                continue;
            const QString k = p.left(eq).toLower();
            QString v = p.mid(eq + 1);
            if (v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')) && v.size() >= 2)
                v = v.mid(1, v.size() - 2);
            if (k == QLatin1String("host"))
                db.setHostName(v);
            else if (k == QLatin1String("port"))
                db.setPort(v.toInt());
            else if (k == QLatin1String("dbname"))
                db.setDatabaseName(v);
            else if (k == QLatin1String("user"))
                db.setUserName(v);
            else if (k == QLatin1String("password"))
                continue; // passwords come from libpq's own means
            else
                opcoes << k + QLatin1Char('=') + v;
        }
        db.setConnectOptions(opcoes.join(QLatin1Char(';')));
    }
    if (!db.open()) {
        if (erro)
            *erro = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(nome);
        return false;
    }
    QSqlQuery q(db);
    if (cfg.motor == MotorBanco::SQLite) {
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    } else {
        const QString esquema = base == Base::Dados ? cfg.esquemaDados : cfg.esquemaBilhetes;
        // The schema name is a setting, not outside input, but it still must be a plain identifier.
        static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        if (!ident.match(esquema).hasMatch()) {
            if (erro)
                *erro = QStringLiteral("nome de esquema inválido: %1").arg(esquema);
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(nome);
            return false;
        }
        q.exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(esquema));
        q.exec(QStringLiteral("SET search_path TO %1").arg(esquema));
        q.exec(QStringLiteral("SET synchronous_commit TO on"));
    }
    return true;
}

void BancoDados::desconecta(Base base) {
    const QString nome = nomeConexao(base);
    if (!QSqlDatabase::contains(nome))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(nome, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(nome);
}

void BancoDados::desconectaTodas() {
    desconecta(Base::Dados);
    desconecta(Base::Bilhetes);
}

bool BancoDados::conectado(Base base) const {
    const QString nome = nomeConexao(base);
    return QSqlDatabase::contains(nome) && QSqlDatabase::database(nome, false).isOpen();
}

QSqlDatabase BancoDados::conexao(Base base) const { return QSqlDatabase::database(nomeConexao(base), false); }

QSqlQuery BancoDados::consulta(Base base, const QString& sql, const QVariantList& parametros) const {
    QSqlQuery q(conexao(base));
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return q;
    for (const QVariant& v : parametros)
        q.addBindValue(v);
    q.exec();
    return q;
}

bool BancoDados::executa(Base base, const QString& sql, const QVariantList& parametros, QString* erro,
                         int* linhasAfetadas) {
    QSqlDatabase db = conexao(base);
    if (!db.isOpen()) {
        if (erro)
            *erro = QStringLiteral("banco de dados não conectado");
        return false;
    }
    if (!db.transaction()) {
        if (erro)
            *erro = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant& v : parametros)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok) {
        if (erro)
            *erro = q.lastError().text();
        q.finish();
        db.rollback();
        return false;
    }
    if (linhasAfetadas)
        *linhasAfetadas = q.numRowsAffected();
    q.finish();
    if (!db.commit()) {
        if (erro)
            *erro = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

bool BancoDados::executaScript(Base base, const QString& script, QString* erro) {
    QSqlDatabase db = conexao(base);
    QString semComentarios;
    for (const QString& l : script.split(QLatin1Char('\n'))) {
        if (!l.trimmed().startsWith(QLatin1String("--")))
            semComentarios += l + QLatin1Char('\n');
    }
    const QStringList comandos = semComentarios.split(QRegularExpression(QStringLiteral(";\\s*\\n")), Qt::SkipEmptyParts);
    for (const QString& c : comandos) {
        if (c.trimmed().isEmpty())
            continue;
        QSqlQuery q(db);
        if (!q.exec(c)) {
            if (erro)
                *erro = q.lastError().text() + QStringLiteral(" em: ") + c.trimmed().left(200);
            return false;
        }
    }
    return true;
}

} // namespace kolvane
