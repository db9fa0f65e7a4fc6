// The simulated exchange holds N tickets (2000 by default); the collector's link drains them over
// a pseudo-terminal pair with its real timers (the shell's tick functions on 50 and 20 ms timers).
//
// Bound = blocks x (100 ms + transfer time of the block's frame at 9600 baud, 8N1).
//
// A pseudo-terminal moves bytes as fast as they are written, so the line time is accounted for
// in one of two ways:
//   default    the line runs unpaced and the transfer time at 9600 baud of every frame that
//              crossed it (the requests and the ticket frames) is added to the measured time;
//   --pacing   the simulator paces its output itself (960 bytes/s, written 9 bytes every 10 ms,
//              so a little slower than the line it stands for) and nothing is added.
// The time the pipeline spends on the tickets (decoding, tariff, stores) is the records
// subsystem's; it is printed and left out of the link's ratio. Ratio = bound / link time.
#include "collector/link/coleta.h"
#include "collector/link/transporte.h"
#include "collector/shell/ciclo.h"
#include "collector/shell/coletor.h"
#include "platform/espera.h"
#include "platform/pasta_programa.h"
#include "tools/pabxsim/simulador.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace kolvane;

namespace {
double segundosNaLinha(qint64 bytes) {
    return double(bytes) * 10.0 / 9600.0;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int quantos = 2000;
    bool ritmado = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pacing") == 0)
            ritmado = true;
        else
            quantos = std::atoi(argv[i]);
    }
    QTemporaryDir pasta;
    definePastaPrograma(pasta.path());

    pabxsim::Config cfg;
    cfg.modelo = 14;
    cfg.protocolo = pabxsim::Protocolo::Enquadrado;
    cfg.bytesPorSegundo = ritmado ? 960 : 0;
    pabxsim::Simulador sim(cfg);
    const QString dispositivo = sim.abrePtyPropria();
    if (dispositivo.isEmpty()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    sim.geraBilhetes(quantos, 7);

    Coletor c;
    c.cfg.ViaZUNI = false;
    c.cfg.ProtocoloNovo = true;
    c.cfg.ModeloPABX = 14;
    c.cfg.ColetaAtiva = true;
    c.cfg.DispositivoSerial = dispositivo;
    c.cfg.IntervaloColeta = 100;
    c.cfg.AlertaOriginada = false;
    c.cfg.Hotel = false;
    // The stores have their own benchmark: here they only count.
    c.reg.Estacoes.Arquivo = [](Coletor&, const CallRecord&, const QString&, bool, const QString&) {
        return ResultadoArquivo{};
    };
    c.reg.Estacoes.LigTmp = [](Coletor&, const CallRecord&, bool, const QString&, bool) {
        return ResultadoLigTmp::NaLinha(1);
    };
    if (!AbreComunicacao(c) || !SequenciaConexao(c)) {
        std::fprintf(stderr, "the link did not connect\n");
        return 1;
    }

    qint64 bytesPedidos = 0, bytesBlocos = 0;
    QObject::connect(&sim, &pabxsim::Simulador::quadroRecebido, [&](const QByteArray& q) {
        if (q.size() > 4 && uint8_t(q[4]) == 200)
            bytesPedidos += q.size();
    });
    QObject::connect(&sim, &pabxsim::Simulador::blocoEnviado,
                     [&](int, int n) { bytesBlocos += 32 * qint64(n) + 8; });

    QTimer geral, rapido;
    geral.setTimerType(Qt::PreciseTimer);
    rapido.setTimerType(Qt::PreciseTimer);
    QObject::connect(&geral, &QTimer::timeout, [&] { PulsoGeral(c); });
    QObject::connect(&rapido, &QTimer::timeout, [&] { PulsoRapido(c); });
    c.est.TimerGeralAtivo = true;
    c.est.TemporizadorAtivo = true;
    c.est.ContagemDTR = 0; // no DTR pulse: a pseudo-terminal has no modem lines
    geral.start(50);
    rapido.start(20);

    const int blocosAntes = sim.contadores().blocosEnviados;
    c.enlace.TempoPipelineMs = 0;
    c.est.ContagemColeta = 1;
    QElapsedTimer t;
    t.start();
    Espera(
        quantos * 400 + 60000, [&] { return sim.bilhetesPendentes() == 0 && sim.contadores().acks > 0; },
        nullptr);
    const double medido = t.elapsed() / 1000.0;
    const double pipeline = c.enlace.TempoPipelineMs / 1000.0;
    const int blocos = sim.contadores().blocosEnviados - blocosAntes;
    const double linha = ritmado ? 0.0 : segundosNaLinha(bytesPedidos + bytesBlocos);
    const double enlace = medido - pipeline + linha;
    const double limite = blocos * 0.100 + segundosNaLinha(bytesBlocos);

    std::printf("tickets=%d delivered=%d blocks=%d resends=%d naks=%d mode=%s\n", quantos,
                sim.contadores().bilhetesEntregues, blocos, sim.contadores().reenvios, sim.contadores().naks,
                ritmado ? "paced-by-simulator" : "line-time-added");
    std::printf("drain_measured_s=%.3f pipeline_s=%.3f line_time_added_s=%.3f link_s=%.3f\n", medido,
                pipeline, linha, enlace);
    std::printf("bound_s=%.3f ratio=%.3f (bound / link time)\n", limite, enlace > 0 ? limite / enlace : 0.0);
    FechaComunicacao(c);
    return sim.bilhetesPendentes() == 0 ? 0 : 2;
}
