// pabxsim: the exchange simulator as a program, for the demo, end-to-end tests and benchmarks.
#include "tools/pabxsim/simulador.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Socket pair that carries a signal into the event loop: aoSinal writes to [1] and a notifier in
// main watches [0]. It is global because a signal handler receives nothing but the signal number.
int g_sinal[2] = {-1, -1};
// Runs in signal context, where Qt calls are not allowed, so it does no more than write one byte;
// write() is among the functions a handler may call. The result is dropped because the handler
// could do nothing about a failure.
void aoSinal(int) {
    const char c = 1;
    [[maybe_unused]] auto r = ::write(g_sinal[1], &c, 1);
}

// Shown by --help. The script format is spelled out here for the user, so it has to change
// together with leLinhaRoteiro.
const char* kDescricao =
    R"(Stands in for a telephone exchange (or for its CTI server) so that the collector can
be run and tested without one.

Where it listens (pick one):
  --pty-link PATH     create a pseudo-terminal pair; PATH becomes a symbolic link to the side the
                      collector opens (set the collector's "Serial" to PATH). The device path is
                      also printed on the first line of standard output as "pty: /dev/pts/N".
  --serial DEVICE     use an existing serial device or pseudo-terminal side.
  --tcp PORT          act as the CTI server on 127.0.0.1:PORT (0 picks a free port, printed as
                      "tcp: PORT").

What it is:
  --family F          framed (default), F0, F3, F6, F9 (legacy serial), arvo (printing exchange).
  --model N           model code 0..15 (default: 14 framed, 0 F0, 3 F3, 6 F6, 9 F9, 0 arvo).
  The framed family is also what the CTI server speaks.

Tickets:
  --script FILE       tickets to hand out, one per line (below); --generate N adds N varied ones.
  Script lines ('#' starts a comment):
    kind=originated ext=201 trunk=3 number=4832221234 start=2026-12-18T10:15:00 duration=125
    kind=received ext=202 trunk=1 number=1133334444 start=-600 duration=30 category=1
    kind=unanswered trunk=2 number=1199998888
    kind=identification trunk=2 number=4833334444
    party=0x85 trunk=4 number=30001234           (party byte given outright)
    raw=8301...                                  (the ticket bytes in hexadecimal)
    0381A5B6...                                  (a bare hexadecimal line is the same as raw=)
    line=_05__201___...                          (arvo: a printed line as is, '_' for a space)
  kind: originated, received, unanswered, identification, discarded; ext is the extension
  number and must be in the numbering the exchange reports (201, 202, ... by default); start is
  ISO date-time or +/- seconds from now (default now); duration in seconds.

Examples:
  pabxsim --pty-link /tmp/demo/pabx --family framed --model 14 --generate 40
  pabxsim --tcp 2000 --model 15 --script calls.txt --password 123
  pabxsim --pty-link /tmp/pabx --family arvo --generate 10 --line-interval 1000
  pabxsim --pty-link /tmp/pabx --family F9 --model 9 --generate 20 --bad-check-block 2
)";

} // namespace

// Goes in a fixed order: options into a Config, the simulator built from it, the event log, the
// tickets, the line the collector connects to, then the event loop. The exit code is 2 for bad
// options, an unusable log or script file and a pseudo-terminal that cannot be made, 1 when the
// serial device or the TCP port cannot be opened, and otherwise what the event loop returns, which
// is 0 after quit().
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("pabxsim");
    QCommandLineParser p;
    p.setApplicationDescription(QString::fromUtf8(kDescricao));
    p.addHelpOption();
    // A text after the value name is the default that value() returns. isSet() stays false for
    // such a default, which is why the numeric ones are given again in the inteiro calls below.
    const QList<QCommandLineOption> opcoes = {
        {"pty-link", "Create a pseudo-terminal pair and link PATH to the collector's side.", "PATH"},
        {"pty-file", "Also write the collector's device path into FILE.", "FILE"},
        {"serial", "Use this serial device.", "DEVICE"},
        {"tcp", "Be the CTI server on 127.0.0.1:PORT.", "PORT"},
        {"family", "framed, F0, F3, F6, F9 or arvo.", "F", "framed"},
        {"model", "Model code 0..15.", "N"},
        {"reported-model", "Model byte of the calendar (default: the code; 14 as 20, 15 as 21).", "N"},
        {"ticket-size", "16 or 32 bytes (default: by family and model).", "N"},
        {"script", "Script file of tickets.", "FILE"},
        {"generate", "Add N generated tickets of every kind.", "N"},
        {"seed", "Seed of the generator.", "N", "1"},
        {"line-interval", "arvo: milliseconds between printed lines.", "MS", "2000"},
        {"no-more-bit", "Never set the 'more waiting' bit (bit 7) of the count byte."},
        {"no-resend", "A block that was not acknowledged counts as delivered on the next request."},
        {"continuous", "Push blocks without waiting for requests (default only for model 15).", "on|off"},
        {"password", "CTI: the three-character password the login must carry (default: any).", "XYZ"},
        {"no-login-required", "CTI: answer requests that come before the login."},
        {"refresh-limit", "CTI: drop a client silent for this many seconds.", "S"},
        {"line-rate", "Serial: emulate this many bytes per second (9600 baud is 960).", "BPS"},
        {"clock-offset", "The exchange clock runs S seconds from the computer's.", "S"},
        {"invalid-calendar", "The calendar answer carries an impossible month."},
        {"e1", "The board list reports an E1 board."},
        {"bad-check-block", "Fault: the Nth ticket block goes with a bad FCS/checksum.", "N"},
        {"lose-bytes-block", "Fault: the Nth ticket block (or printed line) loses K bytes.", "N[:K]"},
        {"late", "Fault: answers leave MS late, from request N on.", "MS[@N]"},
        {"silence-after", "Fault: after N requests, M requests (0 = all) get no answer.", "N[:M]"},
        {"drop-after", "Fault: after N requests drop the CTI connection / hang the line up.", "N"},
        {"refuse-write", "Fault: the Nth block write is refused.", "N"},
        {"refuse-writes-of", "Fault: every write of block CODE is refused.", "CODE"},
        {"cut-reads", "Fault: block-read answers lose their last N bytes.", "N"},
        {"bad-check-reads", "Fault: block-read answers carry a bad FCS / checksum."},
        {"login-error", "Fault: CTI: answer the login with error CODE (1..5) and close.", "CODE"},
        {"bad-check-percent",
         "Fault: each ticket block (serial) goes with a bad FCS/checksum with P% chance.", "P"},
        {"lose-bytes-percent",
         "Fault: each ticket block (serial) or printed line loses K bytes (3) with P% chance.", "P[:K]"},
        {"late-percent", "Fault: each answer leaves MS late with P% chance.", "P:MS"},
        {"drop-every",
         "Fault: drop each CTI connection S seconds after it was made / take the serial line dead for 3 s "
         "every S seconds.",
         "S"},
        {"log", "Append the event log to FILE (default: standard error).", "FILE"},
        {"stats", "Rewrite FILE every second with the counters (key=value lines).", "FILE"},
        {"exit-when-drained", "Exit 0 once every ticket was delivered (and acknowledged)."},
        {"quiet", "No event log on standard error."},
    };
    p.addOptions(opcoes);
    QTextStream err(stderr);
    // A bad command line is a usage error (2), like every other refusal below.
    if (!p.parse(app.arguments())) {
        err << "pabxsim: " << p.errorText() << " (see --help)\n";
        return 2;
    }
    // parse() leaves --help to the caller, unlike process(). showHelp() ends the program and does
    // not return.
    if (p.isSet("help"))
        p.showHelp(0);
    if (!p.positionalArguments().isEmpty()) {
        err << "pabxsim: unexpected argument " << p.positionalArguments().first() << " (see --help)\n";
        return 2;
    }

    // Reads a whole-number option: `padrao` when the option is absent, and exit code 2 when its
    // text is no number.
    auto inteiro = [&](const QString& nome, int padrao) {
        if (!p.isSet(nome))
            return padrao;
        bool ok = false;
        const int v = p.value(nome).toInt(&ok);
        if (!ok) {
            err << "pabxsim: --" << nome << " needs a number\n";
            // exit() does not destroy local objects, so without the flush the message would be
            // lost in the stream's buffer.
            err.flush();
            ::exit(2);
        }
        return v;
    };
    // Splits a value such as 3:5 at `sep` into *a = 3 and *b = 5. With no second part *b is not
    // touched, so what the Config already holds stays in force.
    auto par = [&](const QString& nome, char sep, int* a, int* b) {
        const QStringList partes = p.value(nome).split(QLatin1Char(sep));
        bool ok1 = false, ok2 = true;
        *a = partes.value(0).toInt(&ok1);
        if (partes.size() > 1)
            *b = partes[1].toInt(&ok2);
        if (!ok1 || !ok2) {
            err << "pabxsim: bad value for --" << nome << "\n";
            err.flush();
            ::exit(2);
        }
    };

    pabxsim::Config c;
    const QString fam = p.value("family").toLower();
    int modeloPadrao = 14;
    if (fam == "framed") {
        c.protocolo = pabxsim::Protocolo::Enquadrado;
    } else if (fam == "arvo") {
        c.protocolo = pabxsim::Protocolo::Passivo;
        modeloPadrao = 0;
    } else if (fam == "f0" || fam == "f3" || fam == "f6" || fam == "f9") {
        c.protocolo = pabxsim::Protocolo::Legado;
        modeloPadrao = fam == "f0" ? 0 : fam == "f3" ? 3 : fam == "f6" ? 6 : 9;
    } else {
        err << "pabxsim: unknown family " << fam << " (framed, F0, F3, F6, F9, arvo)\n";
        return 2;
    }
    c.modelo = inteiro("model", modeloPadrao);
    if (c.modelo < 0 || c.modelo > 15) {
        err << "pabxsim: --model must be 0..15\n";
        return 2;
    }
    // Only a note, and the run goes on: main passes on the protocol and the model, not the family
    // name. With --family F9 --model 3, familiaDe answers F3 and the note says so.
    if (c.protocolo == pabxsim::Protocolo::Legado &&
        QString(pabxsim::nomeFamilia(pabxsim::familiaDe(c.protocolo, c.modelo))).toLower() != fam)
        err << "pabxsim: note: model " << c.modelo << " belongs to family "
            << pabxsim::nomeFamilia(pabxsim::familiaDe(c.protocolo, c.modelo)) << "\n";
    c.modeloReportado = inteiro("reported-model", -1);
    c.tamanhoBilhete = inteiro("ticket-size", 0);
    c.intervaloLinhasMs = inteiro("line-interval", 2000);
    c.bitMaisEspera = !p.isSet("no-more-bit");
    c.reenviaSemConfirmacao = !p.isSet("no-resend");
    // Set only when given, so that the Config's own default can stand otherwise. Exactly `on`
    // switches it on; other text, `ON` included, switches it off.
    if (p.isSet("continuous"))
        c.envioContinuo = p.value("continuous") == "on";
    c.senhaCti = p.value("password").toLatin1();
    c.exigeLogin = !p.isSet("no-login-required");
    c.limiteRefreshS = inteiro("refresh-limit", 0);
    c.bytesPorSegundo = inteiro("line-rate", 0);
    c.desvioRelogioS = inteiro("clock-offset", 0);
    c.calendarioInvalido = p.isSet("invalid-calendar");
    c.possuiE1 = p.isSet("e1");
    c.falhas.fcsRuimNoBloco = inteiro("bad-check-block", 0);
    // The isSet() checks around par are needed: an absent option has an empty value, which par
    // would refuse and end the program.
    if (p.isSet("lose-bytes-block"))
        par("lose-bytes-block", ':', &c.falhas.perdeBytesNoBloco, &c.falhas.bytesPerdidos);
    if (p.isSet("late"))
        par("late", '@', &c.falhas.atrasoRespostaMs, &c.falhas.atrasoAPartirDoPedido);
    if (p.isSet("silence-after"))
        par("silence-after", ':', &c.falhas.silencioAposPedidos, &c.falhas.duracaoSilencio);
    c.falhas.derrubaAposPedidos = inteiro("drop-after", 0);
    c.falhas.recusaEscritaNumero = inteiro("refuse-write", 0);
    // No block is -1 here, not 0, because 0 is itself a block code.
    c.falhas.recusaEscritasDoBloco = inteiro("refuse-writes-of", -1);
    c.falhas.cortaLeituras = inteiro("cut-reads", 0);
    c.falhas.verificacaoRuimNasLeituras = p.isSet("bad-check-reads");
    c.falhas.erroCtiNoLogin = inteiro("login-error", 0);
    // The drawn faults share the generator's seed, so one --seed repeats a whole run.
    c.falhas.semente = quint32(inteiro("seed", 1));
    // Returns the value unchanged or ends the program, so it can wrap an assignment or, for the
    // options split by par, be called just for the check.
    auto porCento = [&](const QString& nome, int v) {
        if (v < 0 || v > 100) {
            err << "pabxsim: --" << nome << " takes a percentage 0..100\n";
            err.flush();
            ::exit(2);
        }
        return v;
    };
    c.falhas.fcsRuimPorCento = porCento("bad-check-percent", inteiro("bad-check-percent", 0));
    if (p.isSet("lose-bytes-percent")) {
        // Writes the same bytesPerdidos as --lose-bytes-block and comes after it: 2:5 there and
        // 10:4 here leave 4 for both faults. Without a K the earlier number stays.
        par("lose-bytes-percent", ':', &c.falhas.perdeBytesPorCento, &c.falhas.bytesPerdidos);
        porCento("lose-bytes-percent", c.falhas.perdeBytesPorCento);
    }
    if (p.isSet("late-percent")) {
        // par accepts a value without a second part, so the colon is demanded first; a chance
        // without its delay is refused.
        if (!p.value("late-percent").contains(QLatin1Char(':'))) {
            err << "pabxsim: --late-percent takes P:MS\n";
            return 2;
        }
        par("late-percent", ':', &c.falhas.atrasoPorCento, &c.falhas.atrasoSorteadoMs);
        porCento("late-percent", c.falhas.atrasoPorCento);
    }
    c.falhas.derrubaACadaS = inteiro("drop-every", 0);

    pabxsim::Simulador sim(c);
    QFile arquivoLog;
    QTextStream log(stderr);
    if (p.isSet("log")) {
        arquivoLog.setFileName(p.value("log"));
        if (!arquivoLog.open(QIODevice::Append | QIODevice::Text)) {
            err << "pabxsim: cannot open " << p.value("log") << "\n";
            return 2;
        }
        log.setDevice(&arquivoLog);
    }
    // --quiet silences standard error only: together with --log the events still reach the file.
    // Connecting before the tickets are loaded lets events raised while loading be logged too.
    if (!p.isSet("quiet") || p.isSet("log"))
        QObject::connect(&sim, &pabxsim::Simulador::evento, [&](const QString& t) {
            log << t << "\n";
            // Flushed line by line so that the log can be followed during the run and is not cut
            // short if the process is killed.
            log.flush();
        });

    if (p.isSet("script")) {
        QString erro;
        if (sim.carregaRoteiro(p.value("script"), &erro) < 0) {
            err << "pabxsim: " << erro << "\n";
            return 2;
        }
    }
    if (p.isSet("generate"))
        sim.geraBilhetes(inteiro("generate", 0), quint32(inteiro("seed", 1)));

    QTextStream out(stdout);
    // Each bool counts as 0 or 1, so the sum is 1 when exactly one place to listen was chosen;
    // none and several are refused alike.
    const int modos = int(p.isSet("pty-link")) + int(p.isSet("serial")) + int(p.isSet("tcp"));
    if (modos != 1) {
        err << "pabxsim: choose one of --pty-link, --serial, --tcp (see --help)\n";
        return 2;
    }
    if (p.isSet("pty-link") || p.isSet("pty-file")) {
        // A mistyped folder is an error, not a link made elsewhere or nowhere.
        const QString pastaLigacao = QFileInfo(p.value("pty-link")).absolutePath();
        if (!QFileInfo(pastaLigacao).isDir()) {
            err << "pabxsim: the folder of --pty-link does not exist: " << pastaLigacao << "\n";
            return 2;
        }
        const QString caminho = sim.abrePtyPropria(p.value("pty-link"));
        if (caminho.isEmpty()) {
            err << "pabxsim: cannot create the pseudo-terminal or its link " << p.value("pty-link") << "\n";
            return 2;
        }
        if (p.isSet("pty-file")) {
            // QSaveFile writes to a temporary file and renames it in commit(), so a script waiting
            // for this file never reads half a path.
            QSaveFile f(p.value("pty-file"));
            if (f.open(QIODevice::WriteOnly)) {
                f.write(caminho.toLocal8Bit() + "\n");
                f.commit();
            }
        }
        // Qt::endl flushes, so a program reading this output through a pipe gets the path at once
        // and can start the collector.
        out << "pty: " << caminho << Qt::endl;
    } else if (p.isSet("serial")) {
        if (!sim.abreSerial(p.value("serial"))) {
            err << "pabxsim: cannot open " << p.value("serial") << "\n";
            return 1;
        }
        out << "serial: " << p.value("serial") << Qt::endl;
    } else {
        if (!sim.escutaTcp(quint16(inteiro("tcp", 2000)))) {
            err << "pabxsim: cannot listen on port " << p.value("tcp") << "\n";
            return 1;
        }
        // Printed from the simulator and not from the option, because --tcp 0 leaves the choice of
        // port open until it listens.
        out << "tcp: " << sim.portaTcp() << Qt::endl;
    }

    // Shared by the timer and the last write after the event loop. The counters are read afresh on
    // each call, so the file is a snapshot of that moment.
    auto escreveContadores = [&](QIODevice& d) {
        const pabxsim::Contadores& k = sim.contadores();
        // The stream is destroyed at the end of this lambda and that flushes it; callers may
        // therefore commit the file right after the call.
        QTextStream s(&d);
        s << "pending=" << sim.bilhetesPendentes() << "\n"
          << "delivered=" << k.bilhetesEntregues << "\n"
          << "blocks_sent=" << k.blocosEnviados << "\n"
          << "resent=" << k.reenvios << "\n"
          << "acks=" << k.acks << "\n"
          << "naks=" << k.naks << "\n"
          << "ticket_requests=" << k.pedidosBilhetes << "\n"
          << "no_tickets=" << k.semBilhetes << "\n"
          << "requests=" << k.pedidos << "\n"
          << "reads=" << k.leituras << "\n"
          << "writes=" << k.escritas << "\n"
          << "bad_frames=" << k.quadrosInvalidos << "\n"
          << "login=" << (k.loginVisto ? 1 : 0) << "\n"
          << "keepalives=" << k.keepAlives << "\n"
          << "lines_printed=" << k.linhasImpressas << "\n"
          << "connections=" << k.conexoes << "\n"
          << "bad_checks=" << k.verificacoesRuins << "\n"
          << "bytes_lost_blocks=" << k.blocosComPerda << "\n"
          << "late_answers=" << k.respostasAtrasadas << "\n"
          << "drops=" << k.quedas << "\n";
    };
    QTimer relatorio;
    if (p.isSet("stats") || p.isSet("exit-when-drained")) {
        QObject::connect(&relatorio, &QTimer::timeout, [&] {
            if (p.isSet("stats")) {
                QSaveFile f(p.value("stats"));
                if (f.open(QIODevice::WriteOnly)) {
                    escreveContadores(f);
                    f.commit();
                }
            }
            // Checked on each tick and not on an event: if nothing is pending at the first tick
            // the program ends there.
            if (p.isSet("exit-when-drained") && sim.bilhetesPendentes() == 0)
                app.quit();
        });
        // With --exit-when-drained the check runs five times a second so the end is noticed
        // quickly, and --stats is then rewritten at that pace as well.
        relatorio.start(p.isSet("exit-when-drained") ? 200 : 1000);
    }

    // SIGTERM and SIGINT end the event loop so the link is removed and the counters written.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_sinal) == 0) {
        // The application owns the notifier and deletes it. The handlers are installed only after
        // the pair exists, since aoSinal writes to it; if socketpair() fails, both signals keep
        // their default action and end the process at once, without the steps after exec().
        auto* n = new QSocketNotifier(g_sinal[0], QSocketNotifier::Read, &app);
        QObject::connect(n, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        std::signal(SIGTERM, aoSinal);
        std::signal(SIGINT, aoSinal);
    }
    const int r = app.exec();
    // Closed before the last count, so that the final file describes the finished run.
    sim.fecha();
    // The timer's last file may be up to a second old, and a signal can arrive between two ticks;
    // this write gives the final numbers.
    if (p.isSet("stats")) {
        QSaveFile f(p.value("stats"));
        if (f.open(QIODevice::WriteOnly)) {
            escreveContadores(f);
            f.commit();
        }
    }
    return r;
}
