// kolvane-web: the console. Reads TARVEL.INI for the databases and [Web], serves until SIGTERM.
#include "platform/banco_dados.h"
#include "platform/ini.h"
#include "platform/notificacao_servico.h"
#include "platform/pasta_programa.h"
#include "platform/sinais.h"
#include "web/servidor_web.h"

#include <cstdio>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <sys/stat.h>

using namespace kolvane;

namespace {

// The priority is the sd-daemon prefix that journald reads from standard error: <3> is an error,
// <4> a warning, <6> information. Each call writes one whole line.
void diz(const char* prioridade, const QString& texto) {
    std::fprintf(stderr, "%s%s\n", prioridade, texto.toUtf8().constData());
}

} // namespace

// Returns 2 for a bad argument or home folder, 1 when the server does not start, 0 after --help or
// --version, and otherwise the event loop's result.
int main(int argc, char** argv) {
    ::umask(::umask(0) | 027);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kolvane-web"));
    QString home = qEnvironmentVariable("KOLVANE_HOME");
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::printf(
                "Uso: kolvane-web [--home PASTA]\nConsole web do coletor: lê PASTA/TARVEL.INI ([BancoDados] "
                "e [Web]) e PASTA/DADOS/ESTADO.TXT.\n");
            return 0;
        }
        if (a == QLatin1String("--version")) {
            std::printf("kolvane-web %s\n", KOLVANE_VERSION);
            return 0;
        }
        // A --home given last, with no value after it, fails this test and the next, and so ends
        // as an unknown argument. The flag replaces what KOLVANE_HOME gave.
        if (a == QLatin1String("--home") && i + 1 < args.size())
            home = args.at(++i);
        else if (a.startsWith(QLatin1String("--home=")))
            home = a.mid(7);
        else {
            diz("<3>", QStringLiteral("argumento desconhecido: ") + a);
            return 2;
        }
    }
    if (home.isEmpty())
        home = QCoreApplication::applicationDirPath();
    if (!QFileInfo(home).isDir()) {
        diz("<3>", QStringLiteral("a pasta do programa não existe: ") + home);
        return 2;
    }
    definePastaPrograma(QDir(home).absolutePath());
    const ArquivoIni tarvel(caminho(QStringLiteral("TARVEL.INI")));
    QStringList avisos;
    const web::ConfigWeb cfg = web::LeConfigWeb(tarvel, &avisos);
    for (const QString& a : avisos)
        diz("<4>", a);
    if (cfg.senha.isEmpty())
        diz("<4>",
            QStringLiteral("[Web] Senha não definida: ninguém entra até kolvane-admin web-senha --home ") +
                home);

    // Declared before the console, which keeps a reference to it: locals are destroyed in reverse
    // order, so the connection outlives both console and server.
    BancoDados db;
    const ConfigBanco cb = leConfigBanco(tarvel.caminho());
    for (Base b : {Base::Dados, Base::Bilhetes}) {
        QString erro;
        // A database down at start is tried again by every request.
        if (!db.conecta(b, cb, &erro))
            diz("<4>", QStringLiteral("Banco de dados indisponível: ") + erro);
    }
    web::ConsoleWeb console(db, cfg);
    web::ServidorWeb servidor(console);
    QString erro;
    if (!servidor.inicia(&erro)) {
        diz("<3>", QStringLiteral("Console web: ") + erro);
        return 1;
    }
    diz("<6>", QStringLiteral("Console web em %1://%2:%3/")
                   .arg(cfg.tls() ? QStringLiteral("https") : QStringLiteral("http"), cfg.endereco.toString())
                   .arg(servidor.porta()));
    SinaisEncerramento sinais;
    QObject::connect(&sinais, &SinaisEncerramento::pedidoEncerramento, &app,
                     [] { QCoreApplication::quit(); });
    NotificadorServico servico;
    // Readiness is told only once the server has started, so the port named here is the one it
    // reports itself.
    servico.pronto(QStringLiteral("console na porta %1").arg(servidor.porta()));
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, &app, [&servico] { servico.pulsoWatchdog(); });
    // Dividing by 4000 turns a period in microseconds into milliseconds and takes a quarter of it:
    // 30,000,000 gives a pulse every 7500 ms. The timer takes no interval below 1000 ms, and a
    // period of zero leaves it stopped.
    if (servico.periodoWatchdog().count() > 0)
        watchdog.start(int(std::max<qint64>(1000, servico.periodoWatchdog().count() / 4000)));
    return app.exec();
}
