// The rate of durable single-call inserts into LIGORI on PostgreSQL, first on an empty archive,
// then with --linhas rows already stored (two years of calls), for the plain table and for the
// monthly partitions of `kolvane-admin init --particoes-mensais`. Prints each rate and its ratio
// to the empty archive's in the same run.
//   bench_arquivo [--linhas N] [--insercoes M] [--pg CONNINFO]
#include "platform/banco_dados.h"

#include <cstdio>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace kolvane;

namespace {

// qint64 holds row counts past the 32-bit limit. With the KOLVANE_TEST_PG variable unset `pg`
// stays empty, and main takes that as a reason to skip the run.
struct Opcoes {
    qint64 linhas = 1000000;
    int insercoes = 1000;
    QString pg = qEnvironmentVariable("KOLVANE_TEST_PG");
};

// Calls per second of `n` inserts, each its own durable transaction, as the collector stores a call.
double taxa(BancoDados& db, int n, QDate dia) {
    // The placeholders take ramal, ndisc, hora and data in this order. ramal cycles through 200 to
    // 259 and ndisc is different for each i of a call.
    const QString sql =
        QStringLiteral("INSERT INTO LIGORI (tronco, ramal, ndisc, hora, dura, data, valor, tipo, "
                       "codigo, opera) VALUES ('01', ?, ?, ?, '00:02:10', ?, 0.42, 2, '', '21')");
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i) {
        // Times advance 7 s per insert and the offset wraps at one day: i = 12343 gives 86401 %
        // 86400 = 1 s after the start of `dia`.
        const QDateTime hora = dia.startOfDay().addSecs(i * 7 % 86400);
        // One failed insert abandons the measurement with a rate of 0, instead of a rate over the
        // rows stored so far.
        if (!db.executa(Base::Bilhetes, sql,
                        {QString::number(200 + i % 60), QStringLiteral("48%1").arg(32200000 + i), hora, dia}))
            return 0;
    }
    return n / (t.nsecsElapsed() / 1e9);
}

// Builds its own pair of schemas, times inserts, fills the table, times the same inserts again and
// drops the schemas. `vazio` is written before the fill and `cheio` after it, so both hold results
// only when this returns true.
bool mede(const Opcoes& o, bool particoes, double* vazio, double* cheio) {
    QTemporaryDir pasta;
    // The process id keeps simultaneous runs apart and the suffix keeps the two table kinds apart:
    // process 4242 uses bench_arq_4242_t and bench_arq_4242_t_d for the plain table.
    const QString esquema =
        QStringLiteral("bench_arq_%1_%2").arg(QCoreApplication::applicationPid()).arg(particoes ? "p" : "t");
    QFile ini(pasta.filePath(QStringLiteral("TARVEL.INI")));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    // The connection and schema names must match those put in `cfg` below, or the inserts would
    // not reach the tables that init created. The two-argument arg() substitutes in one pass, so a
    // percent sequence inside the connection string is left alone.
    ini.write(
        QStringLiteral("[BancoDados]\nTipo=postgresql\nConexao=%1\nEsquemaDados=%2_d\nEsquemaBilhetes=%2\n")
            .arg(o.pg, esquema)
            .toUtf8());
    // Closing flushes the buffered text, which the separate kolvane-admin process has to read.
    ini.close();
    const QDate hoje = QDate::currentDate(), inicio = hoje.addMonths(-24);
    QStringList args{QStringLiteral("init"), QStringLiteral("--home"), pasta.path()};
    // Starting 24 months back, 26 months reach one past the current month: from 03/2024 they run
    // to 04/2026, so the filled rows and today's inserts have a partition.
    if (particoes)
        args << QStringLiteral("--particoes-mensais") << QStringLiteral("--desde")
             << inicio.toString(QStringLiteral("MM/yyyy")) << QStringLiteral("--meses")
             << QStringLiteral("26");
    QProcess admin;
    admin.setProcessChannelMode(QProcess::MergedChannels);
    admin.start(QCoreApplication::applicationDirPath() + QStringLiteral("/kolvane-admin"), args);
    // waitForFinished is also false when the program could not be started or ran past 120 s. The
    // merged channels put its normal and error output in the message.
    if (!admin.waitForFinished(120000) || admin.exitCode() != 0) {
        std::fprintf(stderr, "bench_arquivo: kolvane-admin init: %s\n", admin.readAll().constData());
        return false;
    }
    ConfigBanco cfg;
    cfg.motor = MotorBanco::PostgreSQL;
    cfg.conexao = o.pg;
    cfg.esquemaDados = esquema + QStringLiteral("_d");
    cfg.esquemaBilhetes = esquema;
    BancoDados db;
    QString erro;
    if (!db.conecta(Base::Bilhetes, cfg, &erro)) {
        std::fprintf(stderr, "bench_arquivo: %s\n", qPrintable(erro));
        return false;
    }
    // The warm-up rows stay in the table, so by default the "empty" rate starts with 100 rows
    // stored.
    taxa(db, o.insercoes / 10, hoje); // warm-up
    *vazio = taxa(db, o.insercoes, hoje);
    // The fill is one INSERT ... SELECT built on the server, which avoids a durable commit for
    // each row.
    QElapsedTimer t;
    t.start();
    // Two years of calls spread over the months, as a central site's archive holds them.
    const bool cheia = db.executa(
        Base::Bilhetes,
        QStringLiteral(
            "INSERT INTO LIGORI (tronco, ramal, ndisc, hora, dura, data, valor, tipo, codigo, opera) "
            "SELECT '01', (200 + i % 60)::text, '48' || (32200000 + i % 5000000)::text, h, '00:01:30', "
            "h::date, 0.35, 2, '', '21' FROM (SELECT i, timestamp '%1' + (i % %2) * interval '1 second' "
            "AS h FROM generate_series(1, %3) i) g")
            .arg(inicio.startOfDay().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
            .arg(qint64(inicio.daysTo(hoje)) * 86400)
            .arg(o.linhas),
        {}, &erro);
    if (!cheia) {
        std::fprintf(stderr, "bench_arquivo: %s\n", qPrintable(erro));
        return false;
    }
    // Refreshes the planner statistics after the bulk load, before inserts are timed. `t` is still
    // running, so this counts in the seconds printed.
    db.executa(Base::Bilhetes, QStringLiteral("ANALYZE LIGORI"));
    std::printf("  %s: %lld rows stored in %.1f s\n", particoes ? "monthly partitions" : "plain table   ",
                o.linhas, t.nsecsElapsed() / 1e9);
    taxa(db, o.insercoes / 10, hoje);
    *cheio = taxa(db, o.insercoes, hoje);
    QSqlQuery(db.conexao(Base::Bilhetes))
        .exec(QStringLiteral("DROP SCHEMA %1 CASCADE; DROP SCHEMA IF EXISTS %1_d CASCADE").arg(esquema));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Opcoes o;
    const QStringList a = app.arguments();
    // Options are read in pairs: a last option without its value is ignored, and an unknown one is
    // skipped together with the argument after it.
    for (int i = 1; i + 1 < a.size(); i += 2) {
        if (a[i] == QLatin1String("--linhas"))
            o.linhas = a[i + 1].toLongLong();
        else if (a[i] == QLatin1String("--insercoes"))
            o.insercoes = std::max(10, a[i + 1].toInt());
        else if (a[i] == QLatin1String("--pg"))
            o.pg = a[i + 1];
    }
    // Having no server is a skip and not a failure, hence exit code 0.
    if (o.pg.isEmpty()) {
        std::printf("bench_arquivo: no PostgreSQL (KOLVANE_TEST_PG or --pg); skipped\n");
        return 0;
    }
    double vt = 0, ct = 0, vp = 0, cp = 0;
    if (!mede(o, false, &vt, &ct) || !mede(o, true, &vp, &cp))
        return 1;
    std::printf("archive inserts/s, empty -> %lld rows: plain %.0f -> %.0f (ratio %.2f), "
                "monthly partitions %.0f -> %.0f (ratio %.2f); partitions/plain when full %.2f\n",
                o.linhas, vt, ct, ct / vt, vp, cp, cp / vp, cp / ct);
    return 0;
}
