// What the main window costs while the collector collects: CPU time per ticket through the real
// pipeline with no window (the pipeline alone, the bound), through the engine object without a
// window (no display), with the main window attached but never shown, shown and then hidden in
// the tray, and shown (painted offscreen), in the same run.
// Events run after every block of 7 tickets, as the main loop runs them between two replies.
//
//   bench_janela [N]   (default 2100 tickets per case)
#include "bench/comum/bilhetes_bench.h"
#include "collector/shell/coletor.h"
#include "collector/shell/motor.h"
#include "collector/shell/ui/form_recebe.h"
#include "platform/pasta_programa.h"

#include <cstdio>
#include <QApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/resource.h>

using namespace kolvane;
using namespace kolvane::bench;

namespace {

double cpuSegundos() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

enum class Caso { SemJanela, MotorSemJanela, NuncaMostrada, Oculta, Mostrada };

// CPU seconds per ticket of n tickets in one case, on a fresh program folder.
double mede(Caso caso, int n) {
    QTemporaryDir dir(QFile::exists(QStringLiteral("/dev/shm"))
                          ? QStringLiteral("/dev/shm/kolvane-bench-XXXXXX")
                          : QString());
    definePastaPrograma(dir.path());
    QFile ini(dir.filePath(QStringLiteral("TARVEL.INI")));
    ini.open(QIODevice::WriteOnly);
    ini.write("[Parametros Gerais]\nELocal=1\n[Localidade]\nOperadora=21\n[Comunicacao]\nSerial=COM1\n");
    ini.close();
    std::unique_ptr<Motor> motor;
    std::unique_ptr<TFormRecebe> janela;
    std::unique_ptr<Coletor> sozinho;
    if (caso == Caso::SemJanela) {
        sozinho = std::make_unique<Coletor>();
    } else {
        motor = std::make_unique<Motor>();
        if (caso != Caso::MotorSemJanela)
            janela = std::make_unique<TFormRecebe>(*motor);
    }
    Coletor& c = motor ? motor->coletor() : *sozinho;
    preparaColetor(c, 1000);
    // The disk is not measured here: CPU time is.
    QSqlQuery(c.db.conexao(Base::Dados)).exec(QStringLiteral("PRAGMA synchronous=OFF"));
    QSqlQuery(c.db.conexao(Base::Bilhetes)).exec(QStringLiteral("PRAGMA synchronous=OFF"));
    if (caso == Caso::Mostrada || caso == Caso::Oculta) {
        janela->resize(1000, 600);
        janela->show();
        QApplication::processEvents();
    }
    if (caso == Caso::Oculta) {
        janela->hide();
        QApplication::processEvents();
    }
    passaPipeline(c, 70, 0, [] { QApplication::processEvents(); }); // warm-up
    const double antes = cpuSegundos();
    passaPipeline(c, n, 70, [] { QApplication::processEvents(); });
    const double gasto = cpuSegundos() - antes;
    if (motor)
        c.est.ConfirmacaoRemovida = true;
    return gasto / n;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const QStringList args = app.arguments();
    const int n = args.size() >= 2 ? qMax(70, args[1].toInt()) : 2100;
    const double base = mede(Caso::SemJanela, n);
    std::printf("pipeline alone (no window): %.3f ms CPU per ticket\n", base * 1e3);
    const struct {
        Caso caso;
        const char* nome;
    } casos[] = {{Caso::MotorSemJanela, "engine, no window (no display)"},
                 {Caso::NuncaMostrada, "window attached, never shown"},
                 {Caso::Oculta, "window hidden in the tray"},
                 {Caso::Mostrada, "window shown (painted offscreen)"}};
    for (const auto& k : casos) {
        const double t = mede(k.caso, n);
        std::printf("%-34s %.3f ms CPU per ticket, ratio to the pipeline alone %.2f\n", k.nome, t * 1e3,
                    t / base);
        std::fflush(stdout);
    }
    return 0;
}
