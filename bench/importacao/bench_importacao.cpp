// Imports a prefix table of a million rows (--linhas N) with the real kolvane-admin, on SQLite and
// (with KOLVANE_TEST_PG or --pg) PostgreSQL, and prints the time, the rows per second with its
// ratio to the aim (a million rows in a minute) and the command's peak memory. The progress the
// command shows goes to this program's standard error.
#include <cstdio>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString bin() {
    return QCoreApplication::applicationDirPath();
}

// Runs the command with this program's standard streams; its exit code and peak resident set (KiB).
int roda(const QStringList& args, long* picoKb) {
    std::vector<QByteArray> a{(bin() + QStringLiteral("/kolvane-admin")).toLocal8Bit()};
    for (const QString& s : args)
        a.push_back(s.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The summary lines stay; this program prints its own.
        if (!freopen("/dev/null", "w", stdout))
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int estado = 0;
    rusage uso{};
    wait4(pid, &estado, 0, &uso);
    *picoKb = uso.ru_maxrss;
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

bool mede(const QString& nome, const QString& ini, qint64 linhas) {
    QTemporaryDir pasta;
    QFile f(pasta.filePath(QStringLiteral("TARVEL.INI")));
    if (!f.open(QIODevice::WriteOnly) || f.write(ini.toUtf8()) < 0)
        return false;
    f.close();
    long kb = 0;
    if (roda({QStringLiteral("init"), QStringLiteral("--home"), pasta.path()}, &kb) != 0)
        return false;
    const QString exemplo = QStringLiteral(KOLVANE_SOURCE_DIR "/db/exemplo");
    for (const char* t : {"operadora", "cidade"})
        if (roda({QStringLiteral("tarifas"), QStringLiteral("importa"), QStringLiteral("--substitui"),
                  QStringLiteral("--home"), pasta.path(),
                  exemplo + QLatin1Char('/') + QLatin1String(t) + ".csv"},
                 &kb) != 0)
            return false;
    // Distinct prefixes over every area code, spread over the demo's cities and carriers.
    const QString arquivo = pasta.filePath(QStringLiteral("prefixo.csv"));
    {
        QFile csv(arquivo);
        if (!csv.open(QIODevice::WriteOnly))
            return false;
        const char* cidades[] = {"16721", "16500", "16600", "14000", "12000", "10000", "11000", "13000"};
        QByteArray bloco = "pre_prefix,pre_tipo,cid_codigo,pre_degrau,ope_codigo\n";
        for (qint64 i = 0; i < linhas; ++i) {
            const bool movel = i % 7 == 0;
            bloco += '0' + QByteArray::number(11 + i % 89) +
                     QByteArray::number(i / 89).rightJustified(6, '0') + ',' + (movel ? "CP" : "F") + ',' +
                     cidades[i % 8] + ",\"\"," + (movel ? "31" : "\"\"") + '\n';
            if (bloco.size() > (1 << 20)) {
                csv.write(bloco);
                bloco.clear();
            }
        }
        csv.write(bloco);
    }
    QElapsedTimer t;
    t.start();
    const int codigo = roda({QStringLiteral("tarifas"), QStringLiteral("importa"),
                             QStringLiteral("--substitui"), QStringLiteral("--home"), pasta.path(), arquivo},
                            &kb);
    const double s = t.elapsed() / 1000.0;
    if (codigo != 0) {
        printf("%s: kolvane-admin terminou com %d\n", qPrintable(nome), codigo);
        return false;
    }
    const double porSegundo = linhas / s;
    printf("%s: %lld linhas de prefixo em %.1f s (%.0f linhas/s; %.2fx a meta de 1.000.000 em 60 s), "
           "pico de memória %.1f MiB\n",
           qPrintable(nome), static_cast<long long>(linhas), s, porSegundo, porSegundo / (1e6 / 60),
           kb / 1024.0);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qint64 linhas = 1000000;
    QString pg = qEnvironmentVariable("KOLVANE_TEST_PG");
    for (int i = 1; i + 1 < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--linhas"))
            linhas = QString::fromLocal8Bit(argv[i + 1]).toLongLong();
        else if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--pg"))
            pg = QString::fromLocal8Bit(argv[i + 1]);
    }
    bool ok = mede(QStringLiteral("SQLite"), QStringLiteral("[BancoDados]\nTipo=sqlite\n"), linhas);
    if (pg.isEmpty())
        printf("PostgreSQL: não medido (defina KOLVANE_TEST_PG ou --pg)\n");
    else
        ok = mede(QStringLiteral("PostgreSQL"),
                  QStringLiteral(
                      "[BancoDados]\nTipo=postgresql\nConexao=%1\nEsquemaDados=bench_importa_dados\n"
                      "EsquemaBilhetes=bench_importa_bilhetes\n")
                      .arg(pg),
                  linhas) &&
             ok;
    return ok ? 0 : 1;
}
