// The collector killed with SIGKILL while it drains the simulated exchange, and restarted each
// time, on SQLite or on PostgreSQL. A third of the kills are forced between the archive insert
// and the LIGTMP insert of one ticket: the driver holds LIGTMP locked from outside, waits until
// the archive has one row more than LIGTMP, and kills the collector blocked on the lock. At the
// end every ticket must be in its archive table once and in LIGTMP once.
//
//   bench_queda [--tickets N] [--kills K] [--seed S] [--pg CONNINFO] [--bin DIR]
//   bench_queda --sites 3 --pg CONNINFO [--tickets N] [--kills K] [--particoes]
//   bench_queda --sites 50 --kills 0 --pg CONNINFO   (per-site drain rate against one site alone)
//   bench_queda --kills 0 --sim "--bad-check-block 3 ..." --trava-arquivo 60
//   bench_queda --kills 0 --cti --sim "--drop-every 30 --late-percent 5:300"
//   bench_queda --kills 0 --pg CONNINFO --pg-ctl DATADIR --pg-fora 10
//   bench_queda --cti --acelera 10 ...   (the collector's clock ten times faster: libfaketime)
//   bench_queda --kills 0 --disco-cheio 20 [--tickets 2500]   (as root)
//   bench_queda --kills 0 --banco-travado 10 --credito 10
// With --sites, that many collectors and exchanges share one PostgreSQL (see rodaSites).
// --sim passes fault options to the simulator; --trava-arquivo holds the archive database
// unwritable for that many seconds from a third of the drain on (SQLite: the calls go to the
// recovery log, replayed afterwards twice with kolvane-admin recupera); --trava-dados holds
// both databases so. --cti drains the simulator's CTI server on a loopback port instead of a
// pseudo-terminal. --pg-fora stops the PostgreSQL server of DATADIR at a third of the drain and
// starts it again S seconds later. --disco-cheio puts the program folder on a small filesystem
// of the bench's own (a tmpfs, so it needs root), fills it at a third of the drain for S seconds
// and frees it: the collector must acknowledge nothing it could not keep. --banco-travado holds
// DBDados alone; --credito N puts extensions 201 to 208 under credit control with a limit of N
// calls: each count must end equal to the extension's stored outgoing calls, the limit reached.
//
// Exit 0 when every count is exact, 1 when not, 2 when it could not run.
#include "platform/banco_dados.h"
#include "platform/ini.h"
#include "platform/pasta_programa.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <random>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace kolvane;

namespace {

struct Opcoes {
    int tickets = 10000;
    int kills = 120;
    unsigned seed = 1;
    QString pg;
    QString bin;
    int sites = 0;
    QStringList simExtra; // fault options for the simulator
    int travaArquivo = 0; // seconds the archive database is held unwritable mid-drain
    int travaDados = 0;   // seconds both databases are held unwritable mid-drain
    bool cti = false;     // the collector on the simulator's CTI server
    QString pgCtl;        // the PostgreSQL server's data folder, for --pg-fora
    int pgFora = 0;       // seconds the server stays stopped mid-drain
    int bancoTravado = 0; // seconds DBDados alone is held unwritable mid-drain
    int credito = 0;      // extensions 201 to 208 under credit control with this call limit
    int discoCheio = 0;   // seconds the program folder's filesystem stays full mid-drain
};

// A loopback port free now: bound, read and let go, so the simulator can take it.
int portaLivre() {
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        return 0;
    return s.serverPort();
}

// Where the simulator's files and the collector's standard error go: beside the program folder,
// or outside it when the folder is on the small filesystem the disk-full run fills.
QString pastaFora;
QString fora(const QString& pasta, const char* nome) {
    return (pastaFora.isEmpty() ? pasta : pastaFora) + QLatin1Char('/') + QLatin1String(nome);
}

QString pastaBin;
QString programa(const char* nome) {
    return pastaBin + QLatin1Char('/') + QLatin1String(nome);
}

void dorme(int ms) {
    QThread::msleep(ulong(ms));
}

// The databases as the driver sees them: one connection each, apart from the collector's.
class Bases {
public:
    Bases(const QString& pg, const QString& esquema) {
        ConfigBanco cfg;
        if (!pg.isEmpty()) {
            cfg.motor = MotorBanco::PostgreSQL;
            cfg.conexao = pg;
            cfg.esquemaDados = esquema + QStringLiteral("_dados");
            cfg.esquemaBilhetes = esquema + QStringLiteral("_bilhetes");
        }
        pg_ = !pg.isEmpty();
        QString erro;
        for (Base b : {Base::Dados, Base::Bilhetes})
            if (!db_.conecta(b, cfg, &erro))
                std::fprintf(stderr, "bench_queda: %s\n", qPrintable(erro));
    }
    QSqlDatabase dados() const { return db_.conexao(Base::Dados); }
    QSqlDatabase bilhetes() const { return db_.conexao(Base::Bilhetes); }
    qint64 conta(bool dadosBase, const QString& sql) {
        for (int vez = 0; vez < 2; ++vez) {
            QSqlQuery q(dadosBase ? dados() : bilhetes());
            if (q.exec(sql) && q.next())
                return q.value(0).toLongLong();
            // A server restarted under the run: one new connection.
            db_.reconecta(dadosBase ? Base::Dados : Base::Bilhetes);
        }
        return -1;
    }
    qint64 arquivo() {
        return conta(false,
                     QStringLiteral("SELECT (SELECT COUNT(*) FROM LIGORI) + (SELECT COUNT(*) FROM LIGREC)"));
    }
    qint64 ligtmp() { return conta(true, QStringLiteral("SELECT COUNT(*) FROM LIGTMP")); }
    // Holds every writer of LIGTMP off until libera.
    bool trava() {
        QSqlQuery q(dados());
        if (pg_)
            return q.exec(QStringLiteral("BEGIN")) &&
                   q.exec(QStringLiteral("LOCK TABLE LIGTMP IN EXCLUSIVE MODE"));
        return q.exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    void libera() { QSqlQuery(dados()).exec(QStringLiteral("ROLLBACK")); }
    // The archive database refuses the collector's writes until liberaArquivo (on SQLite its
    // insert gives up after the busy timeout; on PostgreSQL it waits).
    bool travaArquivo() {
        QSqlQuery q(bilhetes());
        if (pg_)
            return q.exec(QStringLiteral("BEGIN")) &&
                   q.exec(QStringLiteral("LOCK TABLE LIGORI, LIGREC IN EXCLUSIVE MODE"));
        return q.exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    void liberaArquivo() { QSqlQuery(bilhetes()).exec(QStringLiteral("ROLLBACK")); }

private:
    bool pg_ = false;
    BancoDados db_;
};

// One moment for the whole run, so every site's exchange holds byte-identical tickets.
const QDateTime inicioRoteiro = QDateTime::currentDateTime().addSecs(-3600LL * 20);

QString roteiro(int n) {
    QString s;
    const QDateTime base = inicioRoteiro;
    for (int i = 0; i < n; ++i) {
        const QString inicio = base.addSecs(i * 7).toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"));
        if (i % 2 == 0)
            s += QStringLiteral("kind=originated ext=%1 trunk=%2 number=48%3 start=%4 duration=%5\n")
                     .arg(201 + i % 8)
                     .arg(1 + i % 9)
                     .arg(30000000 + i)
                     .arg(inicio)
                     .arg(10 + i % 300);
        else
            s += QStringLiteral("kind=received ext=%1 trunk=%2 number=11%3 start=%4 duration=%5 category=1\n")
                     .arg(201 + i % 8)
                     .arg(1 + i % 9)
                     .arg(40000000 + i)
                     .arg(inicio)
                     .arg(5 + i % 200);
    }
    return s;
}

int pendentes(const QString& stats) {
    QFile f(stats);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("pending="))
            return l.mid(8).toInt();
    return -1;
}

bool executa(const QString& prog, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(prog, args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::fprintf(stderr, "bench_queda: %s falhou: %s\n", qPrintable(prog), p.readAll().constData());
        return false;
    }
    return true;
}

// The shared archive in monthly partitions (--particoes).
bool particoesMensais = false;

// A demo program folder for one collector: its databases, the exchange's script of `tickets`.
bool preparaPasta(const QString& pasta, const QString& pg, const QString& esquemaDados,
                  const QString& esquemaBilhetes, int tickets, int portaCti = 0) {
    // The demo writes its TARVEL.INI first; on PostgreSQL it runs again on the server.
    if (!executa(programa("kolvane-admin"), {"demo", "--home", pasta}))
        return false;
    ArquivoIni ini(pasta + "/TARVEL.INI");
    if (!pg.isEmpty()) {
        ini.escreveTexto("BancoDados", "Tipo", "postgresql");
        ini.escreveTexto("BancoDados", "Conexao", pg);
        ini.escreveTexto("BancoDados", "EsquemaDados", esquemaDados);
        ini.escreveTexto("BancoDados", "EsquemaBilhetes", esquemaBilhetes);
        if (particoesMensais &&
            !executa(programa("kolvane-admin"),
                     {"init", "--home", pasta, "--particoes-mensais", "--desde",
                      QDate::currentDate().addMonths(-1).toString("MM/yyyy"), "--meses", "3"}))
            return false;
        if (!executa(programa("kolvane-admin"), {"demo", "--home", pasta}))
            return false;
    }
    for (const QString& so : QDir(pastaBin).entryList({"PLANO*.so"}, QDir::Files))
        QFile::copy(pastaBin + "/" + so, pasta + "/" + so);
    ini.escreveTexto("Comunicacao", "Serial", fora(pasta, "pabx"));
    ini.escreveTexto("Comunicacao", "Modelo", "Jalde 1 ou Jalde 2");
    ini.escreveTexto("Comunicacao", "ZUNI", "0");
    ini.escreveTexto("Comunicacao", "Intervalo", "01 seg");
    ini.escreveTexto("Comunicacao", "Hotel", "0");
    if (portaCti > 0) {
        ini.escreveTexto("Comunicacao", "ZUNI", "1");
        ini.escreveTexto("Comunicacao", "Modelo", "Jalde 3 ou Jalde 4");
        ini.escreveTexto("Comunicacao", "IP", "127.0.0.1");
        ini.escreveTexto("Comunicacao", "Porta", QString::number(portaCti));
        ini.escreveTexto("Comunicacao", "IntervaloJalde3", "1");
    }
    QFile f(fora(pasta, "roteiro.txt"));
    return f.open(QIODevice::WriteOnly) && f.write(roteiro(tickets).toUtf8()) > 0;
}

QProcessEnvironment ambiente() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "KOLVANE_HOME"})
        env.remove(QString::fromLatin1(v));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

void iniciaSimulador(QProcess& sim, const QString& pasta, const QProcessEnvironment& env,
                     const QStringList& extra = {}, int portaCti = 0) {
    sim.setProcessEnvironment(env);
    sim.setStandardOutputFile(fora(pasta, "pabxsim.out"));
    sim.setStandardErrorFile(QProcess::nullDevice());
    const QStringList onde = portaCti > 0 ? QStringList{"--tcp", QString::number(portaCti), "--model", "15"}
                                          : QStringList{"--pty-link", fora(pasta, "pabx"), "--model", "14"};
    sim.start(programa("pabxsim"),
              onde +
                  QStringList{"--script", fora(pasta, "roteiro.txt"), "--stats", fora(pasta, "pabxsim.stats"),
                              "--log", fora(pasta, "pabxsim.log"), "--family", "framed", "--quiet"} +
                  extra);
    sim.waitForStarted(10000);
    // The first line of its output names the endpoint once it is there.
    for (int i = 0; i < 200; ++i) {
        QFile f(fora(pasta, "pabxsim.out"));
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains('\n'))
            break;
        if (sim.state() == QProcess::NotRunning)
            break;
        dorme(50);
    }
}

// The simulator's fault counters, as its stats file has them at the end.
QString contadoresFalhas(const QString& stats) {
    QFile f(stats);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("(no stats file)");
    QStringList r;
    for (const QByteArray& l : f.readAll().split('\n'))
        for (const char* k : {"bad_checks=", "bytes_lost_blocks=", "late_answers=", "drops=", "naks=",
                              "resent=", "connections=", "blocks_sent="})
            if (l.startsWith(k))
                r << QString::fromLatin1(l);
    return r.join(QLatin1Char(' '));
}

// pg_ctl on the server's data folder, as the folder's owner when run as root (the server refuses root).
bool pgCtl(const QString& pasta, const QStringList& args) {
    const QString bin =
        qEnvironmentVariable("PG_BIN", QStringLiteral("/usr/lib/postgresql/15/bin")) + "/pg_ctl";
    QStringList linha = QStringList{"-D", pasta} + args;
    QString prog = bin;
    if (::geteuid() == 0) {
        linha = QStringList{"-u", QStringLiteral("postgres"), "--", bin} + linha;
        prog = QStringLiteral("runuser");
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(prog, linha);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "bench_queda: pg_ctl %s: %s\n", qPrintable(args.join(' ')),
                     p.readAll().constData());
        return false;
    }
    return true;
}

// The options the server was started with (postmaster.opts), for starting it again the same way:
// its socket folder and port, not the defaults.
QString opcoesServidor(const QString& pasta) {
    QFile f(pasta + "/postmaster.opts");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList args;
    const QString texto = QString::fromLocal8Bit(f.readAll());
    auto it = QRegularExpression(QStringLiteral("\"([^\"]*)\"")).globalMatch(texto);
    while (it.hasNext())
        args << it.next().captured(1);
    QStringList o;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("-D")) {
            ++i;
            continue;
        }
        o << QLatin1Char('\'') + args[i] + QLatin1Char('\'');
    }
    return o.join(QLatin1Char(' '));
}

// The collector's clock this many times faster (0: real time), through the fake-time library:
// its minute-long waits (a CTI reconnection) pass in seconds.
int aceleracao = 0;
QString bibliotecaFaketime() {
    for (const char* lib :
         {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
          "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1", "/usr/lib/faketime/libfaketime.so.1"})
        if (QFile::exists(QString::fromLatin1(lib)))
            return QString::fromLatin1(lib);
    return {};
}

void iniciaColetor(QProcess& p, const QString& pasta, const QProcessEnvironment& ambiente) {
    QProcessEnvironment env = ambiente;
    if (aceleracao > 0) {
        env.insert("LD_PRELOAD", bibliotecaFaketime());
        env.insert("FAKETIME", QStringLiteral("+0 x%1").arg(aceleracao));
        env.insert("FAKETIME_DONT_RESET", "1");
    }
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(fora(pasta, "coletor.err"), QIODevice::Append);
    p.start(programa("kolvane"), {"--unattended", "--home", pasta});
    p.waitForStarted(10000);
}

// Three (or `sites`) collectors on one PostgreSQL: each its own EsquemaDados (LIGTMP and its
// digests), one EsquemaBilhetes for all (the archives the reports read). Every site's exchange
// holds the same tickets, so only the site in the digests keeps them apart. Random kills too.
// *drenos gets each site's seconds from the collectors' start until its exchange had no ticket left.
int rodaSites(const Opcoes& o, int sites, std::vector<double>* drenos = nullptr) {
    std::mt19937 rng(o.seed);
    QTemporaryDir temporaria;
    const QString raiz = temporaria.path();
    const QString esquema = QStringLiteral("sites%1").arg(QCoreApplication::applicationPid());
    const QString esquemaBilhetes = esquema + "_bilhetes";
    const QProcessEnvironment env = ambiente();
    QStringList pastas;
    std::vector<std::unique_ptr<QProcess>> sims, cols;
    for (int s = 0; s < sites; ++s) {
        const QString pasta = raiz + QStringLiteral("/site%1").arg(s + 1);
        QDir().mkpath(pasta);
        if (!preparaPasta(pasta, o.pg, esquema + QStringLiteral("_site%1").arg(s + 1), esquemaBilhetes,
                          o.tickets))
            return 2;
        pastas << pasta;
        sims.push_back(std::make_unique<QProcess>());
        iniciaSimulador(*sims.back(), pasta, env);
    }
    QElapsedTimer relogio;
    relogio.start();
    const qint64 tempoMaximo = 60000LL + qint64(o.tickets) * 60;
    // Lives of random length, all sites at once, until the kills are spent.
    int mortes = 0;
    for (int s = 0; s < sites; ++s) {
        cols.push_back(std::make_unique<QProcess>());
        iniciaColetor(*cols.back(), pastas[s], env);
    }
    while (mortes < o.kills && relogio.elapsed() < tempoMaximo) {
        dorme(300 + int(rng() % 2500));
        const int s = int(rng() % uint(sites));
        ::kill(pid_t(cols[size_t(s)]->processId()), SIGKILL);
        cols[size_t(s)]->waitForFinished(10000);
        ++mortes;
        iniciaColetor(*cols[size_t(s)], pastas[s], env);
    }
    std::vector<double> dreno(size_t(sites), -1);
    auto drenado = [&] {
        bool todos = true;
        for (int s = 0; s < sites; ++s) {
            if (dreno[size_t(s)] >= 0)
                continue;
            if (pendentes(pastas[s] + "/pabxsim.stats") == 0)
                dreno[size_t(s)] = relogio.elapsed() / 1000.0;
            else
                todos = false;
        }
        return todos;
    };
    while (relogio.elapsed() < tempoMaximo && !drenado())
        dorme(200);
    dorme(1500);
    for (auto& c : cols) {
        ::kill(pid_t(c->processId()), SIGTERM);
        c->waitForFinished(20000);
    }
    for (auto& p : sims) {
        ::kill(pid_t(p->processId()), SIGTERM);
        p->waitForFinished(10000);
    }
    bool ok = true;
    std::printf("engine: postgresql, %d sites on one database, archives shared in %s\n", sites,
                qPrintable(esquemaBilhetes));
    std::printf("tickets per site: %d  kills: %d  seconds: %.1f\n", o.tickets, mortes,
                relogio.elapsed() / 1000.0);
    BancoDados db;
    ConfigBanco cfg;
    cfg.motor = MotorBanco::PostgreSQL;
    cfg.conexao = o.pg;
    cfg.esquemaBilhetes = esquemaBilhetes;
    for (int s = 0; s < sites; ++s) {
        cfg.esquemaDados = esquema + QStringLiteral("_site%1").arg(s + 1);
        db.conecta(Base::Dados, cfg);
        QSqlQuery q = db.consulta(Base::Dados, "SELECT COUNT(*), COUNT(DISTINCT (NDISC, HORA)) FROM LIGTMP");
        const bool lido = q.next();
        const qint64 linhas = lido ? q.value(0).toLongLong() : -1,
                     distintas = lido ? q.value(1).toLongLong() : -1;
        std::printf("site %d LIGTMP: %lld rows, %lld distinct (expected %d)\n", s + 1, linhas, distintas,
                    o.tickets);
        ok = ok && linhas == o.tickets && distintas == o.tickets;
        QSqlQuery(db.conexao(Base::Dados))
            .exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(cfg.esquemaDados));
        db.desconecta(Base::Dados);
    }
    db.conecta(Base::Bilhetes, cfg);
    const int metade = (o.tickets + 1) / 2;
    for (const char* t : {"LIGORI", "LIGREC"}) {
        const int esperado =
            sites * (QLatin1String(t) == QLatin1String("LIGORI") ? metade : o.tickets - metade);
        // A report query over the archive: every site's calls, each call once per site.
        QSqlQuery q =
            db.consulta(Base::Bilhetes,
                        QStringLiteral("SELECT COUNT(*), (SELECT COUNT(*) FROM (SELECT ndisc, hora FROM %1 "
                                       "GROUP BY ndisc, hora HAVING COUNT(*) <> %2) g) FROM %1")
                            .arg(QLatin1String(t))
                            .arg(sites));
        const bool lido = q.next();
        const qint64 linhas = lido ? q.value(0).toLongLong() : -1, fora = lido ? q.value(1).toLongLong() : -1;
        std::printf("%s: %lld rows (expected %d), calls not stored once per site: %lld\n", t, linhas,
                    esperado, fora);
        ok = ok && linhas == esperado && fora == 0;
    }
    QSqlQuery(db.conexao(Base::Bilhetes)).exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(esquemaBilhetes));
    std::printf("exactly once: %s\n", ok ? "yes" : "NO");
    if (drenos)
        *drenos = dreno;
    if (!ok)
        temporaria.setAutoRemove(qEnvironmentVariableIsEmpty("BENCH_QUEDA_GUARDA"));
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Opcoes o;
    const QStringList a = app.arguments();
    for (int i = 1; i < a.size(); ++i) {
        if (a[i] == "--cti") {
            o.cti = true;
            continue;
        }
        if (a[i] == "--particoes") {
            particoesMensais = true;
            continue;
        }
        if (i + 1 >= a.size()) {
            std::fprintf(stderr, "bench_queda: %s needs a value\n", qPrintable(a[i]));
            return 2;
        }
        ++i;
        if (a[i - 1] == "--tickets")
            o.tickets = a[i].toInt();
        else if (a[i - 1] == "--kills")
            o.kills = a[i].toInt();
        else if (a[i - 1] == "--seed")
            o.seed = a[i].toUInt();
        else if (a[i - 1] == "--pg")
            o.pg = a[i];
        else if (a[i - 1] == "--bin")
            o.bin = a[i];
        else if (a[i - 1] == "--sites")
            o.sites = a[i].toInt();
        else if (a[i - 1] == "--sim")
            o.simExtra = a[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        else if (a[i - 1] == "--trava-arquivo")
            o.travaArquivo = a[i].toInt();
        else if (a[i - 1] == "--trava-dados")
            o.travaDados = a[i].toInt();
        else if (a[i - 1] == "--pg-ctl")
            o.pgCtl = a[i];
        else if (a[i - 1] == "--pg-fora")
            o.pgFora = a[i].toInt();
        else if (a[i - 1] == "--banco-travado")
            o.bancoTravado = a[i].toInt();
        else if (a[i - 1] == "--credito")
            o.credito = a[i].toInt();
        else if (a[i - 1] == "--disco-cheio")
            o.discoCheio = a[i].toInt();
        else if (a[i - 1] == "--acelera")
            aceleracao = a[i].toInt();
        else {
            std::fprintf(stderr, "bench_queda: unknown option %s\n", qPrintable(a[i - 1]));
            return 2;
        }
    }
    if (o.pgFora > 0 && (o.pg.isEmpty() || o.pgCtl.isEmpty())) {
        std::fprintf(stderr, "bench_queda: --pg-fora needs --pg and --pg-ctl\n");
        return 2;
    }
    if (aceleracao > 0 && bibliotecaFaketime().isEmpty()) {
        std::fprintf(stderr, "bench_queda: --acelera needs the fake-time library (package faketime)\n");
        return 2;
    }
    pastaBin = o.bin.isEmpty() ? QCoreApplication::applicationDirPath() : o.bin;
    if (o.sites > 0) {
        if (o.pg.isEmpty()) {
            std::fprintf(stderr, "bench_queda: --sites needs --pg\n");
            return 2;
        }
        if (o.kills > 0 || o.sites == 1)
            return rodaSites(o, o.sites);
        // Without kills: the per-site drain rate of the fleet against one site alone, same run.
        std::vector<double> um, frota;
        if (rodaSites(o, 1, &um) != 0 || rodaSites(o, o.sites, &frota) != 0)
            return 1;
        if (um.empty() || um[0] <= 0 || std::count(frota.begin(), frota.end(), -1.0) > 0) {
            std::fprintf(stderr, "bench_queda: a site did not drain\n");
            return 1;
        }
        std::sort(frota.begin(), frota.end());
        const double sozinho = o.tickets / um[0], mediana = o.tickets / frota[frota.size() / 2],
                     pior = o.tickets / frota.back();
        std::printf(
            "per-site drain: alone %.1f calls/s; with %d sites median %.1f (ratio %.2f), slowest %.1f "
            "(ratio %.2f); the fleet %.0f calls/s into one archive\n",
            sozinho, o.sites, mediana, mediana / sozinho, pior, pior / sozinho,
            o.sites * o.tickets / frota.back());
        return 0;
    }
    std::mt19937 rng(o.seed);
    QTemporaryDir temporaria;
    const QString pasta = temporaria.path();
    definePastaPrograma(pasta);
    const QString esquema = QStringLiteral("queda%1").arg(QCoreApplication::applicationPid());

    const int portaCti = o.cti ? portaLivre() : 0;
    if (o.cti && portaCti <= 0) {
        std::fprintf(stderr, "bench_queda: no free loopback port\n");
        return 2;
    }
    // The small filesystem: mounted over the program folder, unmounted before the folder goes.
    QTemporaryDir externa;
    struct Desmonta {
        QString ponto;
        ~Desmonta() {
            if (!ponto.isEmpty())
                QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), ponto});
        }
    } desmonta;
    if (o.discoCheio > 0) {
        if (::geteuid() != 0) {
            std::fprintf(stderr, "bench_queda: --disco-cheio needs root (it mounts a small filesystem)\n");
            return 2;
        }
        pastaFora = externa.path();
        if (!executa(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=256m,mode=0755", "tmpfs", pasta}))
            return 2;
        desmonta.ponto = pasta;
    }
    if (!preparaPasta(pasta, o.pg, esquema + "_dados", esquema + "_bilhetes", o.tickets, portaCti))
        return 2;
    if (o.discoCheio > 0) {
        // What the folder holds, and room for the drain's first third and more.
        struct statvfs v {};
        ::statvfs(qPrintable(pasta), &v);
        const qint64 usado = qint64(v.f_blocks - v.f_bfree) * qint64(v.f_frsize);
        const qint64 tamanho = usado + 16LL * 1024 * 1024;
        if (!executa(QStringLiteral("mount"),
                     {"-o", QStringLiteral("remount,size=%1k").arg(tamanho / 1024), "tmpfs", pasta}))
            return 2;
        std::printf("program folder on a tmpfs of %lld KiB (%lld KiB used before the drain)\n",
                    tamanho / 1024, usado / 1024);
    }
    if (o.credito > 0) {
        Bases b(o.pg, esquema);
        QSqlQuery q(b.dados());
        for (int r = 201; r <= 208; ++r) {
            q.exec(QStringLiteral("DELETE FROM ramal WHERE rml_ramal = '%1'").arg(r));
            if (!q.exec(QStringLiteral(
                            "INSERT INTO ramal (rml_ramal, rml_ctrlram, rml_qlimit) VALUES ('%1', 1, %2)")
                            .arg(r)
                            .arg(o.credito))) {
                std::fprintf(stderr, "bench_queda: ramal %d: %s\n", r, qPrintable(q.lastError().text()));
                return 2;
            }
        }
    }
    const QString stats = fora(pasta, "pabxsim.stats");
    const QProcessEnvironment env = ambiente();
    QProcess sim;
    iniciaSimulador(sim, pasta, env, o.simExtra, portaCti);
    if (sim.state() != QProcess::Running) {
        std::fprintf(stderr, "bench_queda: pabxsim did not start (%s)\n",
                     qPrintable(fora(pasta, "pabxsim.log")));
        return 2;
    }

    auto inicia = [&](QProcess& p) { iniciaColetor(p, pasta, env); };
    auto mata = [](QProcess& p) {
        ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished(10000);
    };

    QElapsedTimer relogio;
    relogio.start();
    std::unique_ptr<Bases> bases;
    int mortes = 0, forcadas = 0, tentativasForcadas = 0;
    // Faults and outages slow the drain down: resends, timeouts, reconnections.
    const bool comFalhas = !o.simExtra.isEmpty() || o.travaArquivo > 0 || o.travaDados > 0 || o.pgFora > 0 ||
                           o.bancoTravado > 0 || o.discoCheio > 0;
    // (a lost CTI connection is tried again a minute later).
    const qint64 tempoMaximo = (comFalhas ? 150000LL : 60000LL) + qint64(o.tickets) * (comFalhas ? 120 : 40);
    // Lives short enough that the kills are spent before the drain ends; the last drains the rest.
    const int porVida = qMax(1, o.tickets / qMax(1, 2 * o.kills));
    while (mortes < o.kills && relogio.elapsed() < tempoMaximo && pendentes(stats) != 0) {
        QProcess col;
        inicia(col);
        if (!bases)
            bases = std::make_unique<Bases>(o.pg, esquema);
        const int modo = mortes % 3; // random moment, after some calls, between the two inserts
        const qint64 antes = bases->ligtmp();
        if (modo == 0) {
            // At a random moment: in the start-up, a store, or between blocks.
            dorme(int(rng() % 1500));
        } else {
            // Once about porVida new calls are in, at once or between the two inserts.
            const qint64 alvo = antes + 1 + qint64(rng() % uint(2 * porVida));
            QElapsedTimer t;
            t.start();
            while (bases->ligtmp() < alvo && t.elapsed() < 8000 && col.state() == QProcess::Running)
                dorme(5);
            if (modo == 2) {
                ++tentativasForcadas;
                if (bases->trava()) {
                    // The archive runs ahead of LIGTMP by the ticket waiting for the lock. Well under
                    // the collector's 1.5 s busy timeout, after which its LIGTMP insert would give up.
                    QElapsedTimer e;
                    e.start();
                    bool entre = false;
                    while (e.elapsed() < 800 && !(entre = bases->arquivo() > bases->ligtmp()))
                        dorme(3);
                    mata(col);
                    bases->libera();
                    if (entre)
                        ++forcadas;
                }
            }
        }
        if (col.state() == QProcess::Running)
            mata(col);
        ++mortes;
    }
    // The last life drains what is left and ends in order.
    QProcess col;
    inicia(col);
    if (!bases)
        bases = std::make_unique<Bases>(o.pg, esquema);
    QElapsedTimer t;
    t.start();
    QElapsedTimer travado;
    bool travou = false, travouDados = false, parouServidor = false;
    const int segundosTrava = qMax(qMax(o.travaArquivo, o.travaDados), o.bancoTravado);
    double foraS = -1;
    qint64 linhasNaParada = -1;
    // The disk-full run: the filler, when it began and ended, and the counts at both moments.
    const QString enchimento = pasta + "/ENCHIMENTO.BIN";
    QElapsedTimer cheio;
    bool encheu = false;
    struct Contagem {
        qint64 pendentes = 0, guardadas = 0;
    } noInicio, noFim;
    auto linhasArquivo = [&](const QString& filtro) {
        qint64 n = 0;
        for (const QString& a : QDir(pasta + "/DADOS").entryList({filtro}, QDir::Files)) {
            QFile f(pasta + "/DADOS/" + a);
            if (f.open(QIODevice::ReadOnly))
                n += f.readAll().count('\n');
        }
        return n;
    };
    // A call is kept when its archive row (or recovery line) and its LIGTMP row (or pending line) are.
    auto contagem = [&] {
        Contagem k;
        k.pendentes = pendentes(stats);
        k.guardadas = qMin(bases->arquivo() + linhasArquivo("RBK-*.DAT"),
                           bases->ligtmp() + linhasArquivo("LIGTMP-PEND.DAT"));
        return k;
    };
    auto enche = [&] {
        QFile f(enchimento);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        const QByteArray bloco(64 * 1024, '\0');
        while (f.write(bloco) == bloco.size() && f.flush()) {
        }
        // The last partial page too, byte by byte.
        f.unsetError();
        for (int i = 0; i < 4096 && f.write("\0", 1) == 1 && f.flush(); ++i) {
        }
    };
    while (t.elapsed() < tempoMaximo && (pendentes(stats) != 0 || bases->ligtmp() < o.tickets)) {
        if (segundosTrava > 0 && !travou && bases->ligtmp() >= o.tickets / 3) {
            if (o.bancoTravado > 0) {
                travou = travouDados = bases->trava();
            } else {
                travou = bases->travaArquivo();
                if (travou && o.travaDados > 0)
                    travouDados = bases->trava();
            }
            travado.start();
        }
        if (travou && travado.isValid() && travado.elapsed() >= segundosTrava * 1000LL) {
            if (o.bancoTravado == 0)
                bases->liberaArquivo();
            if (travouDados)
                bases->libera();
            travado.invalidate();
        }
        if (o.discoCheio > 0 && !encheu && bases->ligtmp() >= o.tickets / 3) {
            encheu = true;
            enche();
            noInicio = contagem();
            cheio.start();
            // The simulator rewrites its counters every second: the first count after the fill
            // began, so no acknowledgement from before it is taken for one made while full.
            const QDateTime antes = QFileInfo(stats).lastModified();
            QElapsedTimer espera;
            espera.start();
            while (QFileInfo(stats).lastModified() == antes && espera.elapsed() < 3000) {
                dorme(20);
                enche();
            }
            noInicio.pendentes = pendentes(stats);
        }
        if (cheio.isValid()) {
            if (cheio.elapsed() < o.discoCheio * 1000LL) {
                enche(); // whatever the collector or SQLite let go
            } else {
                noFim = contagem();
                QFile::remove(enchimento);
                cheio.invalidate();
            }
        }
        if (o.pgFora > 0 && !parouServidor && (linhasNaParada = bases->ligtmp()) >= o.tickets / 3) {
            parouServidor = true;
            const QString opcoes = opcoesServidor(o.pgCtl);
            QElapsedTimer fora;
            fora.start();
            if (pgCtl(o.pgCtl, {"stop", "-m", "fast", "-w"})) {
                dorme(o.pgFora * 1000);
                QStringList inicio = {"-l", o.pgCtl + "/log", "-w", "-t", "60"};
                if (!opcoes.isEmpty())
                    inicio << "-o" << opcoes;
                inicio << "start";
                pgCtl(o.pgCtl, inicio);
                // Accepting connections again: the driver's own come back through their retry.
                while (bases->ligtmp() < 0 && fora.elapsed() < o.pgFora * 1000LL + 60000)
                    dorme(100);
                foraS = fora.elapsed() / 1000.0;
            }
        }
        dorme(100);
    }
    if (travou && travado.isValid()) {
        if (o.bancoTravado == 0)
            bases->liberaArquivo();
        if (travouDados)
            bases->libera();
    }
    if (cheio.isValid()) {
        noFim = contagem();
        QFile::remove(enchimento);
    }
    dorme(500);
    ::kill(pid_t(col.processId()), SIGTERM);
    col.waitForFinished(20000);
    ::kill(pid_t(sim.processId()), SIGTERM);
    sim.waitForFinished(10000);
    int linhasRbk = 0;
    for (const QString& n : QDir(pasta + "/DADOS").entryList({"RBK-*.DAT"}, QDir::Files)) {
        QFile f(pasta + "/DADOS/" + n);
        if (f.open(QIODevice::ReadOnly))
            linhasRbk += int(f.readAll().count('\n'));
    }
    if (travou)
        std::printf("%s held unwritable %d s\n",
                    o.bancoTravado > 0 ? "DBDados"
                    : travouDados      ? "both databases"
                                       : "archive",
                    segundosTrava);
    // Over a serial link a ticket leaves the exchange only when acknowledged.
    bool nadaSemGuardar = true;
    if (encheu) {
        const qint64 confirmadas = noInicio.pendentes - noFim.pendentes;
        const qint64 guardadas = noFim.guardadas - noInicio.guardadas;
        nadaSemGuardar = o.cti || confirmadas <= guardadas;
        std::printf("disk full %d s: tickets acknowledged meanwhile %lld, calls kept meanwhile %lld\n",
                    o.discoCheio, qlonglong(confirmadas), qlonglong(guardadas));
    }
    {
        // The hold and its end, as the collector said them on standard error.
        QFile e(fora(pasta, "coletor.err"));
        qint64 linhas = 0;
        if (e.open(QIODevice::ReadOnly)) {
            for (const QByteArray& l : e.readAll().split('\n')) {
                if (l.isEmpty())
                    continue;
                ++linhas;
                if (l.contains("Retendo os bilhetes") || l.contains("gravados de novo"))
                    std::printf("collector: %s\n", l.constData());
            }
        }
        std::printf("standard-error lines: %lld\n", qlonglong(linhas));
    }
    if (parouServidor)
        std::printf("PostgreSQL server stopped at %lld LIGTMP rows; outage %.1f s (stopped %d s)\n",
                    linhasNaParada, foraS, o.pgFora);
    // Whatever sent calls to the recovery log (the archive held, a server stopped from outside).
    if (linhasRbk > 0) {
        std::printf("recovery-log lines: %d\n", linhasRbk);
        // Replayed twice: the second run must find every line stored already.
        for (int vez = 1; vez <= 2; ++vez) {
            QProcess adm;
            adm.setProcessChannelMode(QProcess::SeparateChannels);
            adm.start(programa("kolvane-admin"), {"recupera", "--home", pasta});
            adm.waitForFinished(120000);
            const QByteArray saida = adm.readAllStandardOutput().trimmed();
            std::printf("kolvane-admin recupera (%d): %s\n", vez, saida.split('\n').last().constData());
        }
    }
    const QStringList log = [&] {
        QStringList l;
        for (const QString& n : QDir(pasta + "/DADOS").entryList({"LOG-*.DAT"}, QDir::Files)) {
            QFile f(pasta + "/DADOS/" + n);
            if (f.open(QIODevice::ReadOnly))
                l += QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        }
        return l;
    }();
    std::printf("operation log: %lld store-failure lines, %lld store-back lines\n",
                qlonglong(log.filter(QStringLiteral("indisponível")).size()),
                qlonglong(log.filter(QStringLiteral("disponível novamente")).size()));
    // The day's rows that waited for DBDados in DADOS/LIGTMP-PEND.DAT and were written afterwards.
    {
        static const QRegularExpression re(QStringLiteral("(\\d+) ligação\\(ões\\) pendente\\(s\\) gravada"));
        qint64 depois = 0;
        for (const QString& l : log) {
            const QRegularExpressionMatch m = re.match(l);
            if (m.hasMatch())
                depois += m.captured(1).toLongLong();
        }
        std::printf("LIGTMP rows written after waiting for the database: %lld\n", qlonglong(depois));
    }

    const int metade = (o.tickets + 1) / 2;
    auto grupos = [&](bool d, const QString& tabela, const QString& cols, const QString& onde) {
        return bases->conta(d, QStringLiteral("SELECT COUNT(*) FROM (SELECT %1 FROM %2 %3 GROUP BY %1) g")
                                   .arg(cols, tabela, onde));
    };
    auto repetidos = [&](bool d, const QString& tabela, const QString& cols) {
        return bases->conta(
            d, QStringLiteral("SELECT COUNT(*) FROM (SELECT %1 FROM %2 GROUP BY %1 HAVING COUNT(*) > 1) g")
                   .arg(cols, tabela));
    };
    const qint64 ori = bases->conta(false, "SELECT COUNT(*) FROM LIGORI");
    const qint64 rec = bases->conta(false, "SELECT COUNT(*) FROM LIGREC");
    const qint64 linhasTmp = bases->ligtmp();
    const qint64 oriDistintos = grupos(false, "LIGORI", "ndisc, hora", "");
    const qint64 recDistintos = grupos(false, "LIGREC", "ndisc, hora", "");
    const qint64 tmpDistintos = grupos(true, "LIGTMP", "NDISC, HORA", "");
    const qint64 repetidosArquivo =
        repetidos(false, "LIGORI", "ndisc, hora") + repetidos(false, "LIGREC", "ndisc, hora");
    const qint64 repetidosTmp = repetidos(true, "LIGTMP", "NDISC, HORA");
    bool ok = ori == metade && rec == o.tickets - metade && oriDistintos == ori && recDistintos == rec &&
              linhasTmp == o.tickets && tmpDistintos == linhasTmp && nadaSemGuardar;
    if (o.credito > 0) {
        // Each stored outgoing call counted once on its extension, the limit reached on the way.
        QStringList linhas;
        bool creditoCerto = true;
        for (int r = 201; r <= 208; ++r) {
            const qint64 contadas = bases->conta(
                true, QStringLiteral("SELECT rml_qatual FROM ramal WHERE rml_ramal = '%1'").arg(r));
            const qint64 chamadas = bases->conta(
                false, QStringLiteral("SELECT COUNT(*) FROM LIGORI WHERE TRIM(ramal) = '%1'").arg(r));
            if (chamadas == 0)
                continue;
            linhas << QStringLiteral("%1 %2/%3").arg(r).arg(contadas).arg(chamadas);
            creditoCerto = creditoCerto && contadas == chamadas && contadas >= o.credito;
        }
        std::printf("credit (extension counted/stored, limit %d): %s: %s\n", o.credito,
                    qPrintable(linhas.join(", ")),
                    creditoCerto ? "each call counted once" : "NOT each call once");
        ok = ok && creditoCerto;
    }
    std::printf("engine: %s, link: %s\n", o.pg.isEmpty() ? "sqlite" : "postgresql",
                o.cti ? "CTI server on loopback (model 15)" : "pseudo-terminal (model 14)");
    if (!o.simExtra.isEmpty())
        std::printf("simulator options: %s\n", qPrintable(o.simExtra.join(' ')));
    std::printf("simulator counters: %s\n", qPrintable(contadoresFalhas(stats)));
    std::printf("tickets: %d  kills: %d (forced between archive and LIGTMP: %d of %d tries)  seconds: %.1f\n",
                o.tickets, mortes, forcadas, tentativasForcadas, relogio.elapsed() / 1000.0);
    std::printf("LIGORI: %lld rows, %lld distinct (expected %d)\n", ori, oriDistintos, metade);
    std::printf("LIGREC: %lld rows, %lld distinct (expected %d)\n", rec, recDistintos, o.tickets - metade);
    std::printf("LIGTMP: %lld rows, %lld distinct (expected %d)\n", linhasTmp, tmpDistintos, o.tickets);
    std::printf("tickets stored twice: archive %lld, LIGTMP %lld\n", repetidosArquivo, repetidosTmp);
    std::printf("exactly once: %s\n", ok ? "yes" : "NO");
    if (!o.pg.isEmpty()) {
        QSqlQuery(bases->dados()).exec(QStringLiteral("DROP SCHEMA %1_dados CASCADE").arg(esquema));
        QSqlQuery(bases->bilhetes()).exec(QStringLiteral("DROP SCHEMA %1_bilhetes CASCADE").arg(esquema));
    }
    bases.reset();
    if (!ok) {
        QFile e(fora(pasta, "coletor.err"));
        if (e.open(QIODevice::ReadOnly))
            std::fprintf(stderr, "%s", e.readAll().right(3000).constData());
        temporaria.setAutoRemove(qEnvironmentVariableIsEmpty("BENCH_QUEDA_GUARDA"));
        std::fprintf(stderr, "program folder: %s\n", qPrintable(pasta));
    }
    return ok ? 0 : 1;
}
