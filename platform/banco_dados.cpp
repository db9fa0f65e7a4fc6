/*
 * Keeps two named Qt SQL connections per object, one for each Base, on SQLite files or PostgreSQL
 * schemas. conecta opens and prepares a connection, consulta reads through it, and writes go
 * through Transacao, which calls inicia and termina in pairs. The state sits in arrays indexed by
 * base: transaction depth, configured and closed flags, and the mark of a failed read. The
 * outermost level is a real BEGIN and deeper ones are savepoints, so a method that opens its own
 * Transacao also works inside another. conecta has to come first, because inicia refuses a base
 * that was never configured.
 */
#include "platform/banco_dados.h"

#include "platform/ini.h"
#include "platform/pasta_programa.h"

#include <QAtomicInt>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QTime>
#include <QUrl>
#include <QUrlQuery>

namespace kolvane {
namespace {
// Qt keeps connection names for the whole process, so every BancoDados draws its own number: the
// first uses kolvane0_DBDados, the second kolvane1_DBDados.
QAtomicInt contadorInstancias;

QString nomeBase(Base b) {
    return b == Base::Dados ? QStringLiteral("DBDados") : QStringLiteral("DBBilhetes");
}

bool ehUri(const QString& c) {
    const QString t = c.trimmed();
    return t.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           t.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

// One setting of the connection string, with its key in lower case. A repeated key gives two
// pairs, and the later one wins when conecta copies them into the fields of the connection.
struct ParConexao {
    QString chave;
    QString valor;
};

// libpq's keyword = value form: spaces around '=' allowed, values single-quoted with
// backslash escapes; or a postgresql:// URI.
bool leConninfo(const QString& texto, QList<ParConexao>* pares, QString* erro) {
    if (ehUri(texto)) {
        const QUrl url(texto.trimmed(), QUrl::StrictMode);
        if (!url.isValid()) {
            *erro = QStringLiteral("cadeia de conexão inválida");
            return false;
        }
        if (!url.host().isEmpty())
            pares->append({QStringLiteral("host"), url.host()});
        // port() is -1 when the URI names none; no pair is added then.
        if (url.port() > 0)
            pares->append({QStringLiteral("port"), QString::number(url.port())});
        if (!url.userName().isEmpty())
            pares->append({QStringLiteral("user"), url.userName()});
        // Kept as a pair only so the caller can say it is ignored, as for password=.
        if (!url.password().isEmpty())
            pares->append({QStringLiteral("password"), url.password()});
        // path() keeps its leading slash: "/dados" becomes the database name "dados". The query
        // items are appended last, so a host given there replaces the host of the main part in
        // conecta.
        const QString caminhoUrl = url.path().mid(1);
        if (!caminhoUrl.isEmpty())
            pares->append({QStringLiteral("dbname"), caminhoUrl});
        const auto itens = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
        for (const auto& i : itens)
            pares->append({i.first.toLower(), i.second});
        return true;
    }
    int i = 0;
    const int n = texto.size();
    auto pulaEspacos = [&] {
        while (i < n && texto.at(i).isSpace())
            ++i;
    };
    // Each turn reads one pair: "host = srv dbname='a b'" gives host with "srv", then dbname with
    // "a b". An empty or blank text gives no pairs and still succeeds.
    while (true) {
        pulaEspacos();
        if (i >= n)
            return true;
        const int inicio = i;
        while (i < n && !texto.at(i).isSpace() && texto.at(i) != QLatin1Char('='))
            ++i;
        const QString chave = texto.mid(inicio, i - inicio).toLower();
        pulaEspacos();
        // Fails on a value without a key ("=x") and on a word without '=' ("host srv"). Pairs read
        // before the mistake stay in the list, so the result must be checked before they are used.
        if (chave.isEmpty() || i >= n || texto.at(i) != QLatin1Char('=')) {
            *erro = QStringLiteral("cadeia de conexão inválida perto de \"%1\"").arg(chave);
            return false;
        }
        ++i;
        // Blanks after '=' are skipped too, so "host= port=5432" reads as host with the value
        // "port=5432". An empty value in the middle has to be written as ''.
        pulaEspacos();
        QString valor;
        if (i < n && texto.at(i) == QLatin1Char('\'')) {
            ++i;
            bool fechou = false;
            while (i < n) {
                const QChar c = texto.at(i++);
                // The character after a backslash is taken as it is, so an escaped quote does not
                // close the value.
                if (c == QLatin1Char('\\') && i < n) {
                    valor += texto.at(i++);
                } else if (c == QLatin1Char('\'')) {
                    fechou = true;
                    break;
                } else {
                    valor += c;
                }
            }
            if (!fechou) {
                *erro = QStringLiteral("cadeia de conexão inválida: aspas sem fim em \"%1\"").arg(chave);
                return false;
            }
        } else {
            // An unquoted value ends at the first blank that has no backslash before it. A
            // backslash at the very end has nothing to escape and is kept as a plain character.
            while (i < n && !texto.at(i).isSpace()) {
                const QChar c = texto.at(i++);
                if (c == QLatin1Char('\\') && i < n)
                    valor += texto.at(i++);
                else
                    valor += c;
            }
        }
        pares->append({chave, valor});
    }
}

// Writes a value in the quoted form that leConninfo reads. Backslashes are doubled before the
// quotes are escaped; in the other order the backslash added before a quote would be doubled as
// well, and the quote would end the value early.
QString citaValor(const QString& v) {
    QString r = v;
    r.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    r.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + r + QLatin1Char('\'');
}

// A schema name cannot be a bound parameter, so conecta puts it into the SQL as text and accepts
// just a plain identifier: a letter or underscore, then up to 62 letters, digits or underscores.
// That makes 63, the usual PostgreSQL limit.
bool ehIdentificador(const QString& nome) {
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    return ident.match(nome).hasMatch();
}

void defineErro(QString* erro, const QString& texto) {
    if (erro)
        *erro = texto;
}

// The result must not be empty: conecta tells by an empty text that its preparation statements
// worked.
QString textoErro(const QSqlError& e) {
    const QString t = e.text().trimmed();
    return t.isEmpty() ? QStringLiteral("erro desconhecido do banco de dados") : t;
}

bool rodaSimples(QSqlDatabase& db, const QString& sql, QString* erro) {
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        defineErro(erro, textoErro(q.lastError()));
        return false;
    }
    return true;
}
// Stops at the first failure, with its text in erro. Commands that ran before it are not undone
// here.
bool rodaTodos(QSqlDatabase& db, const QStringList& comandos, QString* erro) {
    for (const QString& c : comandos) {
        if (!rodaSimples(db, c, erro))
            return false;
    }
    return true;
}
} // namespace

ConfigBanco leConfigBanco(const QString& caminhoTarvelIni) {
    ArquivoIni ini(caminhoTarvelIni);
    ConfigBanco c;
    const QString tipo =
        ini.leTexto(QStringLiteral("BancoDados"), QStringLiteral("Tipo"), QStringLiteral("sqlite"));
    // Any Tipo other than "postgresql", a misspelt one included, selects SQLite.
    c.motor = tipo.trimmed().compare(QLatin1String("postgresql"), Qt::CaseInsensitive) == 0
                  ? MotorBanco::PostgreSQL
                  : MotorBanco::SQLite;
    c.conexao = ini.leTexto(QStringLiteral("BancoDados"), QStringLiteral("Conexao"));
    c.esquemaDados =
        ini.leTexto(QStringLiteral("BancoDados"), QStringLiteral("EsquemaDados"), c.esquemaDados).trimmed();
    c.esquemaBilhetes =
        ini.leTexto(QStringLiteral("BancoDados"), QStringLiteral("EsquemaBilhetes"), c.esquemaBilhetes)
            .trimmed();
    // The default given to leTexto serves a missing key; this second fallback serves a key that is
    // present but blank, so a schema name is not empty from here on.
    if (c.esquemaDados.isEmpty())
        c.esquemaDados = QStringLiteral("dados");
    if (c.esquemaBilhetes.isEmpty())
        c.esquemaBilhetes = QStringLiteral("bilhetes");
    return c;
}

QString conexaoSemSenha(const QString& conexao) {
    QString r = conexao;
    if (ehUri(r)) {
        // user:secret@host, and password=... among the query items.
        r.replace(QRegularExpression(QStringLiteral("^(\\s*[A-Za-z]+://[^:@/]*):[^@/]*@")),
                  QStringLiteral("\\1:***@"));
        r.replace(QRegularExpression(QStringLiteral("([?&](ssl)?password=)[^&]*"),
                                     QRegularExpression::CaseInsensitiveOption),
                  QStringLiteral("\\1***"));
        return r;
    }
    // The quoted alternative is tried first, so a value with blanks is masked whole: "password =
    // 'a b' host=srv" becomes "password=*** host=srv". The closing quote is optional, so that a
    // value with unfinished quotes is covered as well instead of just its first word.
    r.replace(
        QRegularExpression(QStringLiteral("(^|\\s)((ssl)?password)\\s*=\\s*('([^'\\\\]|\\\\.)*'?|\\S*)"),
                           QRegularExpression::CaseInsensitiveOption),
        QStringLiteral("\\1\\2=***"));
    return r;
}

BancoDados::BancoDados()
    : prefixo_(QStringLiteral("kolvane%1_").arg(contadorInstancias.fetchAndAddRelaxed(1))) {}

BancoDados::~BancoDados() {
    desconectaTodas();
}

QString BancoDados::nomeConexao(Base base) const {
    return prefixo_ + nomeBase(base);
}

// In lower case, as PostgreSQL folds unquoted names and as conecta creates and selects the schema.
// SQLite has no schema here and gives an empty string.
QString BancoDados::esquema(Base base) const {
    const ConfigBanco& c = cfgBase_[indice(base)];
    if (c.motor != MotorBanco::PostgreSQL)
        return {};
    return (base == Base::Dados ? c.esquemaDados : c.esquemaBilhetes).toLower();
}

// Also serves to replace a connection: the old one of this base is closed first, which drops its
// transaction. The settings are stored before anything can fail, so reconecta can repeat the
// attempt later. On failure no connection stays registered and erro starts with the name of the
// base.
bool BancoDados::conecta(Base base, const ConfigBanco& cfg, QString* erro) {
    cfg_ = cfg;
    cfgBase_[indice(base)] = cfg;
    configurada_[indice(base)] = true;
    desconecta(base);
    // Must follow desconecta, which marks the base as closed on purpose. With the flag cleared
    // even when the opening below fails, inicia may try a PostgreSQL base again later.
    fechada_[indice(base)] = false;
    const QString nome = nomeConexao(base);
    QString falha;
    {
        // This handle lives in its own block because removeDatabase, after the block, needs every
        // copy of the connection to be gone; Qt warns about a connection still in use otherwise.
        QSqlDatabase db;
        bool ok = true;
        if (cfg.motor == MotorBanco::SQLite) {
            const QString relativo = base == Base::Dados ? QStringLiteral("DADOS/dados.db")
                                                         : QStringLiteral("BILHETES/bilhetes.db");
            const QString arquivo = caminho(relativo);
            const QString pasta = QFileInfo(arquivo).absolutePath();
            if (!QDir().mkpath(pasta)) {
                falha = QStringLiteral("não foi possível criar a pasta %1").arg(pasta);
                ok = false;
            } else {
                db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nome);
                db.setDatabaseName(arquivo);
                // 15 lock retries 100 ms apart become a busy timeout.
                db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=1500"));
                if (!db.open()) {
                    falha = QStringLiteral("%1: %2").arg(arquivo, textoErro(db.lastError()));
                    ok = false;
                } else {
                    // SQLite opens lazily: these first statements are what finds a file that
                    // is not a database.
                    QSqlQuery q(db);
                    QString e;
                    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next()) {
                        e = textoErro(q.lastError());
                    } else if (q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) !=
                               0) {
                        e = QStringLiteral("o modo WAL não pôde ser ativado (%1)").arg(q.value(0).toString());
                    } else {
                        // With FULL, a commit in WAL mode waits for the log to reach the disk. The
                        // count makes SQLite read the schema, which completes the check of the
                        // file.
                        rodaTodos(db,
                                  {QStringLiteral("PRAGMA synchronous=FULL"),
                                   QStringLiteral("SELECT count(*) FROM sqlite_master")},
                                  &e);
                    }
                    q.finish();
                    if (!e.isEmpty()) {
                        falha =
                            QStringLiteral("%1 não pôde ser usado como banco de dados: %2").arg(arquivo, e);
                        ok = false;
                    }
                }
            }
        } else {
            const QString esq = base == Base::Dados ? cfg.esquemaDados : cfg.esquemaBilhetes;
            QList<ParConexao> pares;
            // The schema name and the connection string are checked before addDatabase, so a wrong
            // setting fails without registering a connection.
            if (!ehIdentificador(esq)) {
                falha = QStringLiteral("nome de esquema inválido: %1").arg(esq);
                ok = false;
            } else if (!leConninfo(cfg.conexao, &pares, &falha)) {
                ok = false;
            } else {
                db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
                // QPSQL takes the libpq keywords it knows as fields; the rest go to the options.
                QStringList opcoes;
                bool tinhaSenha = false;
                for (const ParConexao& p : pares) {
                    if (p.chave == QLatin1String("host"))
                        db.setHostName(p.valor);
                    else if (p.chave == QLatin1String("port"))
                        db.setPort(p.valor.toInt());
                    else if (p.chave == QLatin1String("dbname"))
                        db.setDatabaseName(p.valor);
                    else if (p.chave == QLatin1String("user"))
                        db.setUserName(p.valor);
                    else if (p.chave == QLatin1String("password"))
                        tinhaSenha = true; // passwords come from libpq's own means
                    else
                        opcoes << p.chave + QLatin1Char('=') + citaValor(p.valor);
                }
                // A key such as sslmode with the value require arrives here as sslmode='require'.
                // The pairs are joined by blanks, the separator libpq expects.
                db.setConnectOptions(opcoes.join(QLatin1Char(' ')));
                if (!db.open()) {
                    falha = textoErro(db.lastError());
                    if (tinhaSenha)
                        falha += QStringLiteral(" (a senha da cadeia de conexão é ignorada: use ~/.pgpass, "
                                                "PGPASSFILE ou PGSERVICE)");
                    ok = false;
                } else {
                    QString e;
                    // The schema name is a setting, not outside input, and is checked above.
                    const QString esqMin = esq.toLower();
                    // Returns false both for a missing schema and for a failed query; the text in
                    // falhaConsulta is what tells them apart.
                    auto existeEsquema = [&](QString* falhaConsulta) {
                        QSqlQuery q(db);
                        q.prepare(QStringLiteral("SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = ?"));
                        q.addBindValue(esqMin);
                        if (!q.exec()) {
                            *falhaConsulta = textoErro(q.lastError());
                            return false;
                        }
                        return q.next();
                    };
                    // The schema is looked up before it is created because PostgreSQL asks for the
                    // right to create even with IF NOT EXISTS. An account without that right can
                    // then still use an existing schema. CREATE is skipped when the look-up itself
                    // failed, since e is no longer empty.
                    if (!existeEsquema(&e) && e.isEmpty() &&
                        !rodaSimples(db, QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(esqMin), &e)) {
                        // Another collector may have created it at the same moment.
                        QString ignorado;
                        if (existeEsquema(&ignorado))
                            e.clear();
                        else
                            e = QStringLiteral("o esquema %1 não existe e não pôde ser criado: %2")
                                    .arg(esqMin, e);
                    }
                    // These settings belong to the session, so they are repeated at every
                    // connection. search_path lets statements name tables without the schema, and
                    // existeTabela depends on it through current_schema().
                    if (e.isEmpty())
                        rodaTodos(db,
                                  {QStringLiteral("SET search_path TO %1").arg(esqMin),
                                   QStringLiteral("SET synchronous_commit TO on"),
                                   QStringLiteral("SET client_min_messages TO warning"),
                                   QStringLiteral("SELECT 1")},
                                  &e);
                    if (!e.isEmpty()) {
                        falha = e;
                        ok = false;
                    }
                }
            }
        }
        if (!ok && db.isOpen())
            db.close();
        // The prepared connection stays registered under its name after this handle is gone; the
        // other methods find it there.
        if (ok)
            return true;
    }
    // A failure before addDatabase, such as a folder that could not be made, left nothing to
    // remove.
    if (QSqlDatabase::contains(nome))
        QSqlDatabase::removeDatabase(nome);
    defineErro(erro, QStringLiteral("%1: %2").arg(nomeBase(base), falha));
    return false;
}

// Works after desconecta and after a failed conecta, since neither clears configurada_.
bool BancoDados::reconecta(Base base, QString* erro) {
    if (!configurada_[indice(base)]) {
        defineErro(erro, QStringLiteral("%1: nunca foi conectado").arg(nomeBase(base)));
        return false;
    }
    // A copy, because conecta writes to this same element of cfgBase_ while it still reads its
    // parameter.
    const ConfigBanco c = cfgBase_[indice(base)];
    return conecta(base, c, erro);
}

// An open transaction is not committed: closing the connection drops its work and the depth
// returns to 0. A Transacao still alive at that point gets an error from termina. geracao_
// advances at every call, even when there was no connection to close.
void BancoDados::desconecta(Base base) {
    const QString nome = nomeConexao(base);
    transacoes_[indice(base)] = 0;
    fechada_[indice(base)] = true;
    ++geracao_[indice(base)];
    if (!QSqlDatabase::contains(nome))
        return;
    {
        // The false argument keeps Qt from opening the connection just to hand it over. The block
        // ends the handle before removeDatabase.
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

// Reads the state of the local handle and does not ask the server, so a PostgreSQL session that
// was dropped can still count as connected. This is why inicia also deals with a BEGIN that fails.
bool BancoDados::conectado(Base base) const {
    const QString nome = nomeConexao(base);
    return QSqlDatabase::contains(nome) && QSqlDatabase::database(nome, false).isOpen();
}

QSqlDatabase BancoDados::conexao(Base base) const {
    return QSqlDatabase::database(nomeConexao(base), false);
}

// Dates and times are bound as text, so both engines receive the same form; other types pass
// unchanged. A time of 09:05:03.250 is bound as "09:05:03", and an invalid date or time becomes a
// null string, which is stored as NULL.
QVariant BancoDados::valorParametro(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            return QVariant(QMetaType::fromType<QString>());
        // The suite's programs read "yyyy-mm-dd hh:mm:ss"; a fraction would not parse there.
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        return d.isValid() ? QVariant(d.toString(QStringLiteral("yyyy-MM-dd")))
                           : QVariant(QMetaType::fromType<QString>());
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        if (!t.isValid())
            return QVariant(QMetaType::fromType<QString>());
        return t.toString(QStringLiteral("HH:mm:ss"));
    }
    default:
        return v;
    }
}

// A failure shows in the returned query, which is then not active, as there is no error parameter.
// The rows can be walked once, forwards, and the query stands before the first, so next() comes
// before value().
QSqlQuery BancoDados::consulta(Base base, const QString& sql, const QVariantList& parametros) const {
    QSqlQuery q(conexao(base));
    q.setForwardOnly(true);
    bool ok;
    if (parametros.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        if (ok) {
            for (const QVariant& v : parametros)
                q.addBindValue(valorParametro(v));
            ok = q.exec();
        }
    }
    // Remembers the failure for termina, because the caller may take an inactive query for one
    // without rows.
    if (!ok && emTransacao(base))
        leituraFalhou_[indice(base)] = true;
    return q;
}

// Opens one level and must be matched by one termina when it succeeds. From depth 0 it sends
// BEGIN; from depth 1 it sends SAVEPOINT kolvane_p1 and the depth becomes 2. A failure does not
// raise the depth.
bool BancoDados::inicia(Base base, QString* erro) {
    int& n = transacoes_[indice(base)];
    // A server that was still down at the last reconnection left no connection: a PostgreSQL
    // base tries again at each new transaction, so the collector comes back by itself. A base
    // closed on purpose stays closed.
    const bool refaz = !conectado(base) && n == 0 && configurada_[indice(base)] && !fechada_[indice(base)] &&
                       cfgBase_[indice(base)].motor == MotorBanco::PostgreSQL;
    if (refaz)
        reconecta(base, nullptr);
    if (!conectado(base)) {
        defineErro(erro, QStringLiteral("%1: banco de dados não conectado").arg(nomeBase(base)));
        return false;
    }
    // No new connection is tried inside a transaction: the statements already run in it would be
    // lost while the caller went on.
    if (n > 0) {
        QSqlDatabase db = conexao(base);
        if (!rodaSimples(db, QStringLiteral("SAVEPOINT kolvane_p%1").arg(n), erro))
            return false;
        ++n;
        return true;
    }
    // Cleared at the outermost level alone, so that a read that fails in a nested level is still
    // known at the final COMMIT.
    leituraFalhou_[indice(base)] = false;
    // IMMEDIATE takes the write lock at once, so a busy database waits at BEGIN (with the
    // busy timeout) instead of failing half-way through the transaction.
    const QString sql =
        motor(base) == MotorBanco::SQLite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
    // Asks for the connection at each call, since reconecta replaces the one used by the first
    // try. erro can keep the text of the first failure even when the second try works, so the
    // return value decides.
    auto comeca = [&] {
        QSqlDatabase db = conexao(base);
        return rodaSimples(db, sql, erro);
    };
    // A server that restarted or dropped the session: nothing has begun yet, so one new
    // connection and a second try are safe.
    if (!comeca() && (motor(base) != MotorBanco::PostgreSQL || !reconecta(base, nullptr) || !comeca()))
        return false;
    n = 1;
    return true;
}

// Closes the level opened last. The depth goes down before the statement is sent, so the level
// counts as ended even when that statement fails, and the caller must not end it again.
bool BancoDados::termina(Base base, bool confirmar, QString* erro) {
    QSqlDatabase db = conexao(base);
    int& n = transacoes_[indice(base)];
    // The depth is also 0 when the base was closed or reconnected in mid-transaction. The earlier
    // work went with the old session, so the call fails instead of sending COMMIT to the new one.
    if (n <= 0 || !db.isOpen()) {
        n = 0;
        defineErro(erro, QStringLiteral("%1: banco de dados não conectado").arg(nomeBase(base)));
        return false;
    }
    --n;
    if (n == 0) {
        if (confirmar) {
            // PostgreSQL answers COMMIT of an aborted transaction (a failed read inside it)
            // with a silent rollback, so such a read must fail the commit here.
            if (leituraFalhou_[indice(base)] && motor(base) == MotorBanco::PostgreSQL) {
                leituraFalhou_[indice(base)] = false;
                rodaSimples(db, QStringLiteral("ROLLBACK"), nullptr);
                defineErro(erro, QStringLiteral(
                                     "%1: a transação foi desfeita por uma leitura que falhou dentro dela")
                                     .arg(nomeBase(base)));
                return false;
            }
            if (rodaSimples(db, QStringLiteral("COMMIT"), erro))
                return true;
            // A COMMIT that fails can leave the transaction open, as SQLite does when the database
            // is busy. This ends it, so that the next BEGIN can work; erro keeps the cause from
            // the COMMIT.
            rodaSimples(db, QStringLiteral("ROLLBACK"), nullptr);
            return false;
        }
        return rodaSimples(db, QStringLiteral("ROLLBACK"), erro);
    }
    // n is already lowered, which gives back the name inicia used: going from depth 3 to 2 ends
    // kolvane_p2, set when the depth went from 2 to 3.
    const QString ponto = QStringLiteral("kolvane_p%1").arg(n);
    if (confirmar)
        return rodaSimples(db, QStringLiteral("RELEASE SAVEPOINT ") + ponto, erro);
    const bool ok = rodaSimples(db, QStringLiteral("ROLLBACK TO SAVEPOINT ") + ponto, erro);
    // ROLLBACK TO undoes the work but leaves the savepoint in place; it is released so that it
    // does not pile up under the next one of the same name.
    rodaSimples(db, QStringLiteral("RELEASE SAVEPOINT ") + ponto, nullptr);
    return ok;
}

// Runs one statement as a unit of its own: a full transaction when none is open, a savepoint
// inside the caller's otherwise. On failure the destructor of t undoes it.
bool BancoDados::executa(Base base, const QString& sql, const QVariantList& parametros, QString* erro,
                         int* linhasAfetadas) {
    Transacao t(*this, base);
    if (!t.executa(sql, parametros, erro, linhasAfetadas))
        return false;
    return t.confirma(erro);
}

QStringList BancoDados::divideScript(const QString& script) {
    QStringList comandos;
    QString atual;
    bool emAspas = false;
    const int n = script.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = script.at(i);
        // Inside quotes, semicolons and dashes are plain text. A doubled quote closes the string
        // and opens it again at once, so it needs no case of its own.
        if (emAspas) {
            atual += c;
            if (c == QLatin1Char('\''))
                emAspas = false;
            continue;
        }
        if (c == QLatin1Char('\'')) {
            emAspas = true;
            atual += c;
        } else if (c == QLatin1Char('-') && i + 1 < n && script.at(i + 1) == QLatin1Char('-')) {
            // Stops on the line feed, which the ++i of the outer loop then steps over. One is
            // added by hand, so that the words before and after the comment do not run together.
            while (i < n && script.at(i) != QLatin1Char('\n'))
                ++i;
            atual += QLatin1Char('\n');
        } else if (c == QLatin1Char(';')) {
            // A ';' ends a statement only when nothing but blanks or a comment follows it.
            int j = i + 1;
            while (j < n && script.at(j) != QLatin1Char('\n') && script.at(j).isSpace())
                ++j;
            // For "a; b;" on one line the first ';' is followed by b and stays in the text, so one
            // command "a; b" comes out.
            const bool fimDeLinha =
                j >= n || script.at(j) == QLatin1Char('\n') ||
                (j + 1 < n && script.at(j) == QLatin1Char('-') && script.at(j + 1) == QLatin1Char('-'));
            if (fimDeLinha) {
                if (!atual.trimmed().isEmpty())
                    comandos << atual.trimmed();
                atual.clear();
            } else {
                atual += c;
            }
        } else {
            atual += c;
        }
    }
    // The last command needs no ';' at its end.
    if (!atual.trimmed().isEmpty())
        comandos << atual.trimmed();
    return comandos;
}

// Runs the commands as one unit: the return at the first failure lets t undo those before it. The
// error gives the position, counted from 1, and up to 200 characters of the command.
bool BancoDados::executaScript(Base base, const QString& script, QString* erro) {
    const QStringList comandos = divideScript(script);
    Transacao t(*this, base);
    for (int i = 0; i < comandos.size(); ++i) {
        QString e;
        if (!t.executa(comandos.at(i), {}, &e)) {
            defineErro(erro, QStringLiteral("comando %1 (%2): %3")
                                 .arg(i + 1)
                                 .arg(comandos.at(i).simplified().left(200), e));
            return false;
        }
    }
    return t.confirma(erro);
}

// Ignores case. False also covers a query that failed, for instance without a connection, so it
// does not prove that the table is missing.
bool BancoDados::existeTabela(Base base, const QString& nome) const {
    QSqlQuery q =
        motor(base) == MotorBanco::SQLite
            ? consulta(base,
                       QStringLiteral(
                           "SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)"),
                       {nome})
            : consulta(base,
                       QStringLiteral("SELECT 1 FROM information_schema.tables "
                                      "WHERE table_schema = current_schema() AND table_name = lower(?)"),
                       {nome});
    return q.isActive() && q.next();
}

// Must be called before another insert on the same connection, which would replace the value.
// Where nothing was inserted, SQLite answers 0 and PostgreSQL gives an invalid QVariant.
QVariant BancoDados::ultimoId(Base base) const {
    if (motor(base) == MotorBanco::SQLite) {
        QSqlQuery q = consulta(base, QStringLiteral("SELECT last_insert_rowid()"));
        return q.next() ? q.value(0) : QVariant();
    }
    // lastval() fails when no key was drawn in this session; inside a transaction a savepoint
    // keeps that failure from aborting it.
    auto* self = const_cast<BancoDados*>(this);
    const bool guarda = emTransacao(base);
    if (guarda && !self->inicia(base, nullptr))
        return {};
    QVariant r;
    bool ok = false;
    // Saved before the read, because consulta sets the mark when lastval() fails. Putting the old
    // value back keeps a failure of an earlier read.
    const bool falhaAntes = leituraFalhou_[indice(base)];
    {
        // The block ends q before termina closes the savepoint; the value is already copied to r.
        QSqlQuery q = consulta(base, QStringLiteral("SELECT lastval()"));
        ok = q.isActive();
        if (ok && q.next())
            r = q.value(0);
    }
    if (guarda)
        self->termina(base, ok, nullptr);
    leituraFalhou_[indice(base)] = falhaAntes; // the savepoint undid this read's failure
    return r;
}

// A failed start does not throw. Its text stays in erro_, and a later confirma refuses with it, so
// the caller may go on and check the results of the calls.
Transacao::Transacao(BancoDados& banco, Base base) : banco_(banco), base_(base) {
    aberta_ = banco_.inicia(base_, &erro_);
    falhou_ = !aberta_;
}

// Without a confirma the work is undone, which is what lets callers simply return on an error.
Transacao::~Transacao() {
    if (aberta_)
        desfaz();
}

// Sends one statement and leaves the state of the transaction alone; executa and tenta decide what
// a failure means. linhasAfetadas is written on success and keeps its old value on failure.
bool Transacao::roda(const QString& sql, const QVariantList& parametros, QString* erro, int* linhasAfetadas) {
    QSqlQuery q(banco_.conexao(base_));
    bool ok;
    if (parametros.isEmpty()) {
        // PostgreSQL cannot PREPARE a schema statement; with nothing to bind there is no need.
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        if (ok) {
            for (const QVariant& v : parametros)
                q.addBindValue(BancoDados::valorParametro(v));
            ok = q.exec();
        }
    }
    if (!ok) {
        defineErro(erro, textoErro(q.lastError()));
        return false;
    }
    if (linhasAfetadas)
        *linhasAfetadas = q.numRowsAffected();
    return true;
}

bool Transacao::recusa(QString* erro) const {
    defineErro(erro, erro_.isEmpty() ? QStringLiteral("transação encerrada") : erro_);
    return false;
}

// Marks the transaction as failed for good: a later confirma rolls back and reports this text
// instead of committing.
bool Transacao::falha(const QString& e, QString* erro) {
    falhou_ = true;
    erro_ = e;
    defineErro(erro, e);
    return false;
}

// A failure here ends the usefulness of the whole transaction; tenta is the form for a statement
// that may fail.
bool Transacao::executa(const QString& sql, const QVariantList& parametros, QString* erro,
                        int* linhasAfetadas) {
    if (!ativa())
        return recusa(erro);
    QString e;
    if (!roda(sql, parametros, &e, linhasAfetadas))
        return falha(e, erro);
    return true;
}

// Runs the statement inside a savepoint of its own, so a failure undoes that statement alone and
// the transaction can still be confirmed. Returns false in that case, with the cause in erro.
bool Transacao::tenta(const QString& sql, const QVariantList& parametros, QString* erro,
                      int* linhasAfetadas) {
    if (!ativa())
        return recusa(erro);
    QString e;
    if (!banco_.inicia(base_, &e))
        return falha(e, erro);
    const bool ok = roda(sql, parametros, &e, linhasAfetadas);
    QString eFim;
    if (!banco_.termina(base_, ok, &eFim)) {
        // The savepoint itself failed: the transaction is no longer sound.
        falhou_ = true;
        erro_ = eFim;
    }
    if (!ok)
        defineErro(erro, e);
    // A statement that ran but whose savepoint could not be released counts as failed too.
    return ok && !falhou_;
}

// Has no savepoint: on PostgreSQL a read that fails here makes the later confirma fail.
QSqlQuery Transacao::consulta(const QString& sql, const QVariantList& parametros) const {
    return banco_.consulta(base_, sql, parametros);
}

bool Transacao::confirma(QString* erro) {
    if (!aberta_)
        return recusa(erro);
    // A transaction that failed earlier is rolled back here, even if the caller ignored the result
    // of executa.
    if (falhou_) {
        desfaz();
        defineErro(erro, erro_);
        return false;
    }
    // Cleared before termina, which ends the level whether or not the COMMIT works. If it stayed
    // set, the destructor would call termina again and could undo the level of an outer Transacao.
    aberta_ = false;
    QString e;
    if (!banco_.termina(base_, true, &e))
        return falha(e, erro);
    return true;
}

// Does nothing once the transaction has ended, so it can be called before the destructor calls it
// again. A failure of the rollback is not reported.
void Transacao::desfaz() {
    if (!aberta_)
        return;
    aberta_ = false;
    banco_.termina(base_, false, nullptr);
}

} // namespace kolvane
