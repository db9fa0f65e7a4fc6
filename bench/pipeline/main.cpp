// Pipeline throughput against the bound of the disk: N decoded tickets through the whole
// pipeline into SQLite with a forced flush per commit, compared in the same run with a raw
// durable single-row insert loop on the same disk. Each call costs two commits (archive and
// LIGTMP), so 0.5 is the ratio's bound. Also: resident memory after 50,000 calls with
// MaximoLigacoesTemp 0 and 1,000 (each in a child process), and the refill of a 50,000-row day.
//
//   bench_pipeline [N] [--so-vazao]   (default 2000 calls; --so-vazao: throughput only)
#include "collector/core/coletor.h"
#include "collector/records/armazenamento.h"
#include "collector/records/ligtmp.h"
#include "collector/records/monitor.h"
#include "collector/records/pipeline.h"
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

namespace {

uint8_t nibble(int d) {
    return uint8_t(d == 0 ? 10 : d);
}

// A distinct 32-byte outgoing ticket for each i: number 3222 + six digits of i, 125 s long.
std::array<uint8_t, 32> bilhete(int i) {
    std::array<uint8_t, 32> t{};
    t[0] = uint8_t(1 + i % 40);
    t[1] = uint8_t(0x05);
    const int n = i % 1000000;
    const int dig[10] = {
        3, 2, 2, 2, n / 100000 % 10, n / 10000 % 10, n / 1000 % 10, n / 100 % 10, n / 10 % 10, n % 10};
    for (int k = 0; k < 10; k += 2)
        t[size_t(2 + k / 2)] = uint8_t(nibble(dig[k]) << 4 | nibble(dig[k + 1]));
    const int inicio = i & 0x7FFF;
    t[16] = uint8_t(inicio);
    t[17] = uint8_t(inicio >> 8);
    t[18] = uint8_t(i % 60);
    t[19] = uint8_t(i / 60 % 60);
    t[20] = uint8_t(8 + i / 3600 % 10);
    t[21] = 18;
    t[22] = 12;
    t[23] = 26;
    const int fim = inicio + 125;
    t[24] = uint8_t(fim);
    t[25] = uint8_t(fim >> 8);
    return t;
}

void preparaColetor(Coletor& c, int maximoLigacoesTemp) {
    c.cfg.ModeloPABX = 9;
    c.cfg.ProtocoloNovo = true;
    c.cfg.MaximoLigacoesTemp = maximoLigacoesTemp;
    for (int i = 0; i < 96; ++i)
        c.imagem.NumerosRamais[size_t(i)] = uint16_t(200 + i);
    c.db.conecta(Base::Dados, ConfigBanco());
    c.db.conecta(Base::Bilhetes, ConfigBanco());
    QSqlQuery q(c.db.conexao(Base::Bilhetes));
    for (const char* t : {"LIGORI", "LIGREC", "LIGNATE", "L_AATEND"})
        q.exec(QStringLiteral(
                   "CREATE TABLE IF NOT EXISTS %1 (tronco VARCHAR(2), ramal VARCHAR(5), ndisc VARCHAR(20), "
                   "hora TIMESTAMP, dura VARCHAR(8), data DATE, valor DOUBLE, tipo SMALLINT, "
                   "codigo VARCHAR(2), opera VARCHAR(2), codage INTEGER, codpre INTEGER, "
                   "opdisc INTEGER, pulsos INTEGER)")
                   .arg(QLatin1String(t)));
    RecarregaGrade(c);
}

// Blocks of 7 tickets through ProcessaBlocoBilhetes; returns the seconds taken.
double passaPipeline(Coletor& c, int n, int inicio = 0) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; i += 7) {
        const int k = qMin(7, n - i);
        c.DadosBloco.fill(0);
        c.DadosBloco[0] = uint8_t(k);
        for (int j = 0; j < k; ++j)
            std::memcpy(c.DadosBloco.data() + 1 + j * 32, bilhete(inicio + i + j).data(), 32);
        ProcessaBlocoBilhetes(c);
        c.integracao.FilaEnvio.clear(); // the integration worker would take these
    }
    return t.nsecsElapsed() / 1e9;
}

// The two stores alone, for a record already decoded: archive row, LIGTMP row and grid row.
double passaArmazenamento(Coletor& c, int n, int inicio) {
    CallRecord& r = c.reg.Registro;
    r.limpa();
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
        ArmazenaArquivo(c, QStringLiteral("LIGORI"), false);
        ArmazenaLigTmp(c, false);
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
    std::printf("ratio pipeline/raw: %.3f (bound 0.5, aim >= 0.4)\n", calls / bruto);
    std::printf("stores alone (archive + LIGTMP + grid row of a decoded call): %.0f calls/s, ratio %.3f\n",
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
