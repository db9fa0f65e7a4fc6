// Pipeline throughput against the bound of the disk: N decoded tickets through the whole
// pipeline into SQLite with a forced flush per commit, compared in the same run with a raw
// durable single-row insert loop on the same disk. A block of 7 calls costs two commits (its
// archive rows, then its LIGTMP rows), so the disk alone bounds the ratio at 3.5; the aim is 1.0.
// The stores alone (one call at a time, as a block whose transaction failed is stored) cost two
// commits per call: 0.5 is their bound. Also: resident memory after 50,000 calls with
// MaximoLigacoesTemp 0 and 1,000 (each in a child process), and the refill of a 50,000-row day.
//
//   bench_pipeline [N] [--so-vazao]   (default 2000 calls; --so-vazao: throughput only)
#include "bench/comum/bilhetes_bench.h"
#include "collector/records/armazenamento.h"
#include "collector/records/ligtmp.h"
#include "collector/records/monitor.h"
#include "collector/records/pipeline.h"
#include "collector/shell/coletor.h"
#include "platform/pasta_programa.h"
#include "platform/relogio.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace kolvane;
using namespace kolvane::bench;

namespace {

// The two stores alone, for a record already decoded: archive row, LIGTMP row and grid row.
double passaArmazenamento(Coletor& c, int n, int inicio) {
    CallRecord r;
    r.tronco = QStringLiteral("03");
    r.ramal = QStringLiteral("201");
    r.data = Hoje();
    r.hora = QStringLiteral("09:15:30");
    r.dura = QStringLiteral("00:02:05");
    r.classe = QStringLiteral("DDD");
    r.opera = QStringLiteral("21");
    r.valor = 1.5;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i) {
        r.ndisc = QString::number(32220000 + inicio + i);
        ArmazenaLigTmp(c, r, {}, ArmazenaArquivo(c, r, QStringLiteral("LIGORI"), false).cobrancaDevida);
    }
    return t.nsecsElapsed() / 1e9;
}

// The bound: one durable single-row insert per transaction, on the same disk, same settings.
class InsercaoBruta {
public:
    explicit InsercaoBruta(const QString& arquivo) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bruto"));
        db.setDatabaseName(arquivo);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
        q.exec(QStringLiteral("CREATE TABLE t (a INTEGER, b TEXT, c DOUBLE)"));
    }
    ~InsercaoBruta() { QSqlDatabase::removeDatabase(QStringLiteral("bruto")); }
    // Seconds taken by n inserts.
    double insere(int n) {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("bruto"));
        QSqlQuery ins(db);
        ins.prepare(QStringLiteral("INSERT INTO t VALUES (?, ?, ?)"));
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < n; ++i) {
            db.transaction();
            ins.addBindValue(i);
            ins.addBindValue(QStringLiteral("4832221234"));
            ins.addBindValue(1.5);
            ins.exec();
            db.commit();
        }
        return t.nsecsElapsed() / 1e9;
    }
};

long residenteKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("VmRSS:"))
            return l.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Child: 50,000 calls with the given MaximoLigacoesTemp, then prints the resident memory.
// Memory, not the disk, is measured here: the program folder is on tmpfs when there is one.
int memoria(int maximo) {
    QTemporaryDir dir(QFile::exists(QStringLiteral("/dev/shm"))
                          ? QStringLiteral("/dev/shm/kolvane-bench-XXXXXX")
                          : QString());
    definePastaPrograma(dir.path());
    Coletor c;
    preparaColetor(c, maximo);
    QSqlQuery(c.db.conexao(Base::Dados)).exec(QStringLiteral("PRAGMA synchronous=OFF"));
    QSqlQuery(c.db.conexao(Base::Bilhetes)).exec(QStringLiteral("PRAGMA synchronous=OFF"));
    const long antes = residenteKiB();
    passaPipeline(c, 50000);
    std::printf("%ld %ld %d\n", antes, residenteKiB(), c.reg.monitor.Grade.RowCount());
    return 0;
}

void recarga() {
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/bench-pipeline-XXXXXX"));
    definePastaPrograma(dir.path());
    Coletor c;
    preparaColetor(c, 0);
    QSqlDatabase db = c.db.conexao(Base::Dados);
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO LIGTMP VALUES (?, '03', '201', ?, ?, '00:02:05', ?, 1.5, 1, '  ', "
                             "'FLORIANOPOLIS', '21', 'DDD', 0, 0, 0, 0, 0, ?)"));
    for (int i = 1; i <= 50000; ++i) {
        q.addBindValue(i);
        q.addBindValue(QString::number(32220000 + i));
        q.addBindValue(QDateTime(Hoje(), QTime(9, 0)));
        q.addBindValue(Hoje());
        q.addBindValue(Hoje());
        q.exec();
    }
    db.commit();
    QElapsedTimer t;
    t.start();
    RecarregaGrade(c);
    std::printf("refill of a 50,000-row day at start-up: %.2f s (%d grid rows, %lld numbered)\n",
                t.nsecsElapsed() / 1e9, c.reg.monitor.Grade.RowCount(), qlonglong(c.reg.monitor.Sequencia));
}

} // namespace

int main(int argc, char** argv) {
    // As the service unit sets it: without TZ the C library checks /etc/localtime at every read of
    // the local time, several times per call.
    if (qEnvironmentVariableIsEmpty("TZ") && !qEnvironmentVariableIsSet("KOLVANE_BENCH_SEM_TZ"))
        qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    // Diagnostics of stations without their data (no agenda, no tariff tables) are not measured.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("--memoria"))
        return memoria(args[2].toInt());
    const int n = args.size() >= 2 ? qMax(7, args[1].toInt()) : 2000;

    QTemporaryDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/bench-pipeline-XXXXXX"));
    definePastaPrograma(dir.path());
    // The disk's pace drifts (other programs share it): the bound and the pipeline run in
    // alternating rounds of 70 calls, so both see the same disk.
    double tBruto = 0, tPipeline = 0, tLojas = 0;
    {
        InsercaoBruta bruta(dir.path() + QStringLiteral("/bruto.db"));
        Coletor c;
        preparaColetor(c, 1000);
        // The station's tables, as a site has them: the credit and agenda look-ups then run their
        // real path instead of failing on a missing table.
        QFile esquema(QStringLiteral(KOLVANE_SOURCE_DIR "/db/sqlite/dados_suite.sql"));
        if (!esquema.open(QIODevice::ReadOnly) ||
            !c.db.executaScript(Base::Dados, QString::fromUtf8(esquema.readAll())))
            std::fprintf(stderr, "station tables not created: the look-ups fail on every call\n");
        for (int feitos = 0; feitos < n; feitos += 70) {
            const int k = qMin(70, n - feitos);
            tBruto += bruta.insere(k);
            tPipeline += passaPipeline(c, k, feitos);
            tLojas += passaArmazenamento(c, k, feitos);
        }
    }
    const double bruto = n / tBruto, calls = n / tPipeline, lojas = n / tLojas;
    std::printf("raw SQLite durable single-row inserts: %.0f /s\n", bruto);
    std::printf("pipeline (%d tickets, archive + LIGTMP, forced flush): %.0f calls/s\n", n, calls);
    std::printf("ratio pipeline/raw: %.3f (bound 3.5: two commits per block of 7; aim >= 1.0)\n",
                calls / bruto);
    std::printf(
        "stores alone, call by call (archive + LIGTMP + grid row of a decoded call): %.0f calls/s, ratio "
        "%.3f (bound 0.5)\n",
        lojas, lojas / bruto);
    std::fflush(stdout);

    if (args.contains(QLatin1String("--so-vazao")))
        return 0;
    for (int maximo : {0, 1000}) {
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--memoria"), QString::number(maximo)});
        p.waitForFinished(-1);
        const QList<QByteArray> v = p.readAllStandardOutput().trimmed().split(' ');
        if (v.size() == 3)
            std::printf(
                "resident memory after 50,000 calls, MaximoLigacoesTemp %d: %.1f MiB (%.1f MiB before; %s "
                "grid rows)\n",
                maximo, v[1].toLong() / 1024.0, v[0].toLong() / 1024.0, v[2].constData());
        std::fflush(stdout);
    }
    recarga();
    return 0;
}
