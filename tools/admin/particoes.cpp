/*
 * Builds PostgreSQL archive tables split by month, taking their names and columns from the schema
 * files instead of a list of its own. Both public steps start at tabelasDosEsquemas, which picks
 * the files of Base::Bilhetes and passes their text to tabelasPorData. criaTabelasParticionadas
 * makes each parent with its default partition; criaParticoesMensais then hangs the months on
 * those parents and reads that default partition, so it has to come second. Work is committed
 * table by table or month by month, and what already exists is skipped, so a run that stopped
 * halfway can be repeated.
 */
#include "tools/admin/particoes.h"

#include "platform/banco_dados_esquema.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>

namespace kolvane::admin {
namespace {

// Names the default partition in both steps, which must agree on it. Monthly names end in six
// digits, so the two kinds cannot clash.
const QString sufixoOutros = QStringLiteral("_outros");

// 'p' partitioned, 'r' plain, empty when the schema has no such table.
QString tipoTabela(const BancoDados& banco, const QString& nome) {
    // PostgreSQL stores unquoted names in lower case, and the CREATE statements here do not quote
    // theirs; without lower() a name with capitals would look absent.
    QSqlQuery q =
        banco.consulta(Base::Bilhetes,
                       QStringLiteral("SELECT c.relkind FROM pg_class c JOIN pg_namespace n "
                                      "ON n.oid = c.relnamespace WHERE n.nspname = current_schema() "
                                      "AND c.relname = lower(?)"),
                       {nome});
    return q.next() ? q.value(0).toString() : QString();
}

QList<TabelaArquivo> tabelasDosEsquemas(const QString& pastaEsquemas, QString* erro) {
    QList<TabelaArquivo> r;
    for (const QString& a : arquivosEsquema(pastaEsquemas, MotorBanco::PostgreSQL)) {
        Base base;
        if (!baseDoArquivo(a, &base) || base != Base::Bilhetes)
            continue;
        QFile f(a);
        if (!f.open(QIODevice::ReadOnly)) {
            *erro = QStringLiteral("não foi possível ler %1: %2").arg(a, f.errorString());
            // Tables gathered from earlier files are dropped too, because the callers recognise a
            // failure by the empty list alone.
            return {};
        }
        r += tabelasPorData(QString::fromUtf8(f.readAll()));
    }
    // Keeps the rule the callers lean on: an empty result comes with *erro filled.
    if (r.isEmpty())
        *erro =
            QStringLiteral("nenhuma tabela de arquivo com a coluna data em %1/postgresql").arg(pastaEsquemas);
    return r;
}

// ISO dates such as 2024-03-01 read the same under any date style of the server.
QString iso(QDate d) {
    return d.toString(Qt::ISODate);
}

} // namespace

QList<TabelaArquivo> tabelasPorData(const QString& script) {
    // The column list may span lines and hold its own parentheses, as in NUMERIC(10,2), so the
    // greedy group runs to the last one. A statement with a clause after that parenthesis does not
    // match and is left out.
    static const QRegularExpression criacao(
        QStringLiteral("^CREATE TABLE IF NOT EXISTS ([A-Za-z_][A-Za-z0-9_]*)\\s*\\((.*)\\)$"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    // The name must stand alone and its type must be DATE: "data DATE" matches, while "data_fim
    // DATE", "subdata DATE" and "data TIMESTAMP" do not.
    static const QRegularExpression colunaData(QStringLiteral("(^|[,(\\s])data\\s+DATE\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    QList<TabelaArquivo> r;
    for (const QString& comando : BancoDados::divideScript(script)) {
        const QRegularExpressionMatch m = criacao.match(comando);
        if (m.hasMatch() && colunaData.match(m.captured(2)).hasMatch())
            r << TabelaArquivo{m.captured(1), m.captured(2).trimmed()};
    }
    return r;
}

QString nomeParticao(const QString& tabela, QDate mes) {
    return tabela + QLatin1Char('_') + mes.toString(QStringLiteral("yyyyMM"));
}

bool criaTabelasParticionadas(BancoDados& banco, const QString& pastaEsquemas, QTextStream& saida,
                              QString* erro) {
    const QList<TabelaArquivo> tabelas = tabelasDosEsquemas(pastaEsquemas, erro);
    if (tabelas.isEmpty())
        return false;
    for (const TabelaArquivo& t : tabelas) {
        const QString tipo = tipoTabela(banco, t.nome);
        // Already partitioned, so a repeated run passes over it.
        if (tipo == QLatin1String("p"))
            continue;
        if (!tipo.isEmpty()) {
            // Moving a live archive is a job for its administrator, with the reports stopped.
            *erro = QStringLiteral("a tabela %1 já existe sem partições; --particoes-mensais só cria tabelas "
                                   "novas (numa base vazia)")
                        .arg(t.nome);
            return false;
        }
        // Parent and default partition are committed together, so no parent is left without a
        // place for rows outside the months. Tables finished earlier in the loop stay if a later
        // one fails.
        Transacao tr(banco, Base::Bilhetes);
        // PostgreSQL demands the partition column in each primary key or unique constraint of a
        // partitioned table, so one declared in t.colunas without data fails here.
        tr.executa(QStringLiteral("CREATE TABLE %1 (%2) PARTITION BY RANGE (data)").arg(t.nome, t.colunas));
        tr.executa(QStringLiteral("CREATE TABLE %1%2 PARTITION OF %1 DEFAULT").arg(t.nome, sufixoOutros));
        QString e;
        if (!tr.confirma(&e)) {
            *erro = QStringLiteral("%1: %2").arg(t.nome, e);
            return false;
        }
        saida << "Particionada por mês: " << t.nome << "\n";
    }
    return true;
}

bool criaParticoesMensais(BancoDados& banco, const QString& pastaEsquemas, QDate primeiro, int meses,
                          QTextStream& saida, QString* erro) {
    const QList<TabelaArquivo> tabelas = tabelasDosEsquemas(pastaEsquemas, erro);
    if (tabelas.isEmpty())
        return false;
    // Starting on day 1 makes the months meet exactly and keeps addMonths from shortening a day
    // such as the 31st.
    primeiro = QDate(primeiro.year(), primeiro.month(), 1);
    int criadas = 0, movidas = 0;
    for (const TabelaArquivo& t : tabelas) {
        for (int i = 0; i < meses; ++i) {
            // Starting from 2024-11-20, i = 2 gives de 2025-01-01 and ate 2025-02-01, and a name
            // ending in _202501.
            const QDate de = primeiro.addMonths(i), ate = de.addMonths(1);
            const QString nome = nomeParticao(t.nome, de);
            // A partition is itself a plain table ('r'), so the test is for any kind at all, not
            // for 'p'.
            if (!tipoTabela(banco, nome).isEmpty())
                continue;
            const QString outros = t.nome + sufixoOutros;
            // Half open like PostgreSQL's own FROM and TO bounds, so these are exactly the rows
            // the new partition accepts.
            const QString faixa = QStringLiteral("data >= '%1' AND data < '%2'").arg(iso(de), iso(ate));
            QSqlQuery q = banco.consulta(
                Base::Bilhetes, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(outros, faixa));
            const qint64 linhas = q.next() ? q.value(0).toLongLong() : 0;
            const QString cria =
                QStringLiteral("CREATE TABLE %1 PARTITION OF %2 FOR VALUES FROM ('%3') TO ('%4')")
                    .arg(nome, t.nome, iso(de), iso(ate));
            Transacao tr(banco, Base::Bilhetes);
            if (linhas == 0) {
                tr.executa(cria);
            } else {
                // The default partition holds rows of this month (written before it existed):
                // they move into the new partition in the same transaction.
                tr.executa(QStringLiteral("ALTER TABLE %1 DETACH PARTITION %2").arg(t.nome, outros));
                // While the default partition is attached and holds rows of the month, PostgreSQL
                // refuses to create the month's partition; that is why it was detached first.
                tr.executa(cria);
                tr.executa(
                    QStringLiteral("INSERT INTO %1 SELECT * FROM %2 WHERE %3").arg(nome, outros, faixa));
                // Has to come before the ATTACH, which checks the default partition and fails on
                // rows that belong to another one.
                tr.executa(QStringLiteral("DELETE FROM %1 WHERE %2").arg(outros, faixa));
                tr.executa(QStringLiteral("ALTER TABLE %1 ATTACH PARTITION %2 DEFAULT").arg(t.nome, outros));
            }
            QString e;
            if (!tr.confirma(&e)) {
                *erro = QStringLiteral("%1: %2").arg(nome, e);
                return false;
            }
            // Counted only after the commit, so the totals hold finished work. Two tables over
            // three months with one partition already there give 5.
            ++criadas;
            movidas += int(linhas);
        }
    }
    saida << "Partições mensais criadas: " << criadas << " (de "
          << primeiro.toString(QStringLiteral("MM/yyyy")) << ", " << meses
          << " meses); linhas movidas da partição padrão: " << movidas << "\n";
    return true;
}

} // namespace kolvane::admin
