// Re-rating benchmark: a month of 100,000 stored calls (--chamadas N: N calls over N / 27,400
// days, 30 to 365) priced again by `kolvane-admin retarifa` (dry run, --aplicar, and a second
// --aplicar that changes nothing), on SQLite and (with KOLVANE_TEST_PG) PostgreSQL. Prints the
// rows per second, the ratio of --aplicar to one bare UPDATE of the same rows measured in the same
// run, and the time extrapolated to 10,000,000 calls against the minute the aim allows.
#include "platform/banco_dados.h"
#include "platform/pasta_programa.h"

#include <algorithm>
#include <cstdio>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace kolvane;

namespace {

// Both kolvane-admin and PLANOEX.so are looked up beside the benchmark's own executable, so they
// must be built into the same directory.
QString bin(const char* nome) {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(nome);
}

// main sets it before the first mede() and keeps it at 1 or more, because the day arithmetic and
// the rates divide by it.
qint64 chamadas = 100000;

// Blocks until kolvane-admin ends and returns its exit code, or -1 if it crashed; saida receives
// standard output alone.
int admin(const QStringList& a, QString* saida = nullptr) {
    QProcess p;
    p.setStandardErrorFile(QProcess::nullDevice()); // the progress lines
    p.start(bin("kolvane-admin"), a);
    // -1 lifts QProcess's default limit of 30 seconds, which a run over millions of calls could
    // exceed.
    p.waitForFinished(-1);
    if (saida)
        *saida = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// One complete pass on one engine; an empty pg selects SQLite. A step that fails in the set-up
// prints its reason and returns, so main can still go on to the other engine.
void mede(const char* nome, const QString& pg) {
    QTemporaryDir pasta;
    // For profiling one run of the command by hand.
    if (qEnvironmentVariableIsSet("KOLVANE_BENCH_GUARDA")) {
        pasta.setAutoRemove(false);
        fprintf(stderr, "pasta: %s\n", qPrintable(pasta.path()));
    }
    QString ini =
        QStringLiteral("[Parametros Gerais]\nELocal=1\n[Localidade]\nOperadora=21\nCodigoCidade=16721\n"
                       "DDD=048\nArea=482\n");
    // These schema names must stay the same as those in the DROP statements below, or rows of an
    // earlier run would remain.
    if (!pg.isEmpty())
        ini += QStringLiteral("[BancoDados]\nTipo=postgresql\nConexao=%1\nEsquemaDados=bench_retarifa_dados\n"
                              "EsquemaBilhetes=bench_retarifa_bilhetes\n")
                   .arg(pg);
    QFile f(pasta.filePath(QStringLiteral("TARVEL.INI")));
    f.open(QIODevice::WriteOnly);
    f.write(ini.toUtf8());
    f.close();
    definePastaPrograma(pasta.path());
    const ConfigBanco cfg = leConfigBanco(pasta.filePath(QStringLiteral("TARVEL.INI")));
    BancoDados db;
    if (!db.conecta(Base::Dados, cfg) || !db.conecta(Base::Bilhetes, cfg)) {
        printf("%s: sem conexão\n", nome);
        return;
    }
    if (!pg.isEmpty()) {
        QSqlQuery q(db.conexao(Base::Dados));
        // DROP ... CASCADE raises notices about the objects it takes along; this level keeps them
        // out of the output.
        q.exec(QStringLiteral("SET client_min_messages TO warning"));
        q.exec(QStringLiteral("DROP SCHEMA IF EXISTS bench_retarifa_dados CASCADE"));
        q.exec(QStringLiteral("DROP SCHEMA IF EXISTS bench_retarifa_bilhetes CASCADE"));
        db.desconectaTodas();
    }
    QString s;
    if (admin({QStringLiteral("demo"), QStringLiteral("--home"), pasta.path()}, &s) != 0) {
        printf("%s: demo falhou: %s\n", nome, qPrintable(s));
        return;
    }
    QFile::copy(bin("PLANOEX.so"), pasta.filePath(QStringLiteral("PLANOEX.so")));
    db.conecta(Base::Dados, cfg);
    db.conecta(Base::Bilhetes, cfg);
    // Integer division, then the clamp: 100,000 calls give 3, raised to 30 days; 2,000,000 give
    // 72; 10,000,000 give 364.
    const int dias = int(std::clamp<qint64>(chamadas / 27400, 30, 365));
    const QDate primeiro(2026, 1, 1), ultimo = primeiro.addDays(dias - 1);
    {
        QSqlDatabase b = db.conexao(Base::Bilhetes);
        // One transaction for the whole fill; otherwise each INSERT would commit on its own.
        b.transaction();
        // Many rows per statement: a round trip per row would make the set-up the longest part.
        constexpr int PorComando = 200;
        QString sql =
            QStringLiteral("INSERT INTO LIGORI (tronco, ramal, ndisc, hora, dura, data, valor, tipo, "
                           "codigo, opera, codage, codpre, opdisc, pulsos) VALUES ");
        // Five placeholders a row, so a full statement takes 1,000 values, bound row by row in
        // column order: ramal, ndisc, hora, dura, data.
        for (int k = 0; k < PorComando; ++k)
            sql += QStringLiteral("%1('01', ?, ?, ?, ?, ?, 9.99, 1, '  ', '21', 0, 0, 0, 0)")
                       .arg(k ? QStringLiteral(",") : QString());
        QSqlQuery ins(b);
        ins.prepare(sql);
        // The fixed seed gives both engines, and repeated runs with the same N, identical numbers
        // and durations.
        QRandomGenerator g(100000);
        const QStringList prefixos{"04832", "04833", "0489999", "04134", "0011305", "04732", "01130"};
        for (qint64 i = 0; i < chamadas;) {
            // With 450 calls this makes two statements of 200 rows and then 50 of a single row.
            const qint64 fim = std::min(chamadas, i + PorComando);
            if (fim - i < PorComando) { // the tail, one row at a time
                ins.prepare(
                    QStringLiteral("INSERT INTO LIGORI (tronco, ramal, ndisc, hora, dura, data, valor, "
                                   "tipo, codigo, opera, codage, codpre, opdisc, pulsos) VALUES ('01', "
                                   "?, ?, ?, ?, ?, 9.99, 1, '  ', '21', 0, 0, 0, 0)"));
            }
            const qint64 n = fim - i < PorComando ? 1 : PorComando;
            // i advances here and not in the outer loop. It also picks the day: of 100,000 calls
            // over 30 days, row 50,000 falls on day offset 15, 16 January.
            for (qint64 k = 0; k < n; ++k, ++i) {
                // In the order a site stores them: day by day.
                const QDate dia = primeiro.addDays(int(i * dias / chamadas));
                ins.addBindValue(QString::number(200 + i % 50));
                // Five random digits padded with zeros, so 7 after 04832 becomes 0483200007.
                ins.addBindValue(prefixos[int(g.bounded(prefixos.size()))] +
                                 QStringLiteral("%1").arg(g.bounded(100000), 5, 10, QLatin1Char('0')));
                // Hours run from 8 to 17 and minutes from 0 to 59: row 125 gets 13:05.
                ins.addBindValue(BancoDados::valorParametro(QDateTime(dia, QTime(8 + i % 10, i % 60))));
                ins.addBindValue(QStringLiteral("00:%1:%2")
                                     .arg(g.bounded(60), 2, 10, QLatin1Char('0'))
                                     .arg(g.bounded(60), 2, 10, QLatin1Char('0')));
                ins.addBindValue(BancoDados::valorParametro(dia));
            }
            // exec() also sends the next addBindValue() back to the first placeholder, so the same
            // prepared statement serves the following batch.
            if (!ins.exec()) {
                printf("%s: inserção falhou: %s\n", nome, qPrintable(ins.lastError().text()));
                return;
            }
        }
        b.commit();
    }
    // This process keeps no connection open while kolvane-admin works on the same database in the
    // timed runs.
    db.desconectaTodas();
    const QStringList periodo{QStringLiteral("retarifa"),
                              QStringLiteral("--home"),
                              pasta.path(),
                              QStringLiteral("--de"),
                              primeiro.toString(QStringLiteral("dd/MM/yyyy")),
                              QStringLiteral("--ate"),
                              ultimo.toString(QStringLiteral("dd/MM/yyyy"))};
    double segundosAplicar = 0;
    // The order matters: the dry run must precede the first --aplicar, and the last run repeats it
    // on rows already re-rated.
    for (const auto& [rotulo, extra] :
         {std::pair{"simulação", QStringList{}},
          std::pair{"--aplicar", QStringList{QStringLiteral("--aplicar")}},
          std::pair{"--aplicar de novo", QStringList{QStringLiteral("--aplicar")}}}) {
        // The time includes starting the kolvane-admin process and its exit, not just the pricing.
        QElapsedTimer t;
        t.start();
        const int r = admin(periodo + extra, &s);
        const double seg = double(t.elapsed()) / 1000.0;
        const int i = int(s.indexOf(QString::fromUtf8("Ligações lidas")));
        // The repeated run has a different label, so its time doesn't replace the one used in the
        // final ratio.
        if (QLatin1String(rotulo) == QLatin1String("--aplicar"))
            segundosAplicar = seg;
        // For example, 100,000 calls in 2 s are 50,000 rows/s, 200 s for 10,000,000 and a ratio of
        // 0.30; 1 or more meets the aim.
        printf("%s: %s em %.2f s (%.0f linhas/s; 10.000.000 em %.0f s, razão a 60 s = %.2f) código %d; %s\n",
               nome, rotulo, seg, double(chamadas) / seg, seg * 1e7 / double(chamadas),
               60.0 / (seg * 1e7 / double(chamadas)), r,
               qPrintable(s.mid(i, s.indexOf(QLatin1Char('\n'), i) - i)));
    }
    // The bound: one bare UPDATE of the same rows, in one transaction, with no pricing nor reading.
    db.conecta(Base::Bilhetes, cfg);
    {
        QSqlDatabase b = db.conexao(Base::Bilhetes);
        QElapsedTimer t;
        t.start();
        // The commit below falls inside the measured time too, since writing the changes out is
        // part of the cost.
        b.transaction();
        QSqlQuery q(b);
        const bool certo =
            q.exec(QStringLiteral("UPDATE LIGORI SET valor = 1.25, tipo = 9, codpre = 1, pulsos = 1 "
                                  "WHERE data >= '%1' AND data <= '%2'")
                       .arg(primeiro.toString(Qt::ISODate), ultimo.toString(Qt::ISODate)));
        const qint64 linhas = q.numRowsAffected();
        b.commit();
        const double seg = double(t.elapsed()) / 1000.0;
        // An UPDATE of 0.5 s against an --aplicar of 2 s prints 0.250; the nearer to 1, the less
        // pricing and reading add.
        printf("%s: UPDATE simples das mesmas linhas em %.2f s (%lld linhas, %.0f linhas/s%s); razão dele a "
               "--aplicar = %.3f\n",
               nome, seg, linhas, double(linhas) / seg, certo ? "" : ", falhou", seg / segundosAplicar);
    }
    db.desconectaTodas();
}

} // namespace

int main(int argc, char** argv) {
    // Must exist before mede() runs, as bin() asks it for the executable's directory.
    QCoreApplication app(argc, argv);
    // Stops one short of the end because the option needs a value after it; text that isn't a
    // number converts to 0 and becomes 1.
    for (int i = 1; i + 1 < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--chamadas"))
            chamadas = std::max<qint64>(1, QString::fromLocal8Bit(argv[i + 1]).toLongLong());
    mede("SQLite", {});
    const QString pg = qEnvironmentVariable("KOLVANE_TEST_PG");
    if (pg.isEmpty())
        printf("PostgreSQL: não medido (defina KOLVANE_TEST_PG)\n");
    else
        mede("PostgreSQL", pg);
    return 0;
}
