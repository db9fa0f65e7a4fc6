// The simulated exchange holds N tickets (2000 by default); the collector's link drains them over
// a pseudo-terminal pair with its real timers. A pseudo-terminal moves bytes as fast as they are
// written, so the simulator paces its output at 960 bytes/s (9600 baud, 8N1): the measured drain
// then includes the line time the protocol's bound counts.
//
// Bound = blocks x (100 ms + transfer time of the block's frame at 9600 baud).
// Ratio = bound / measured; 1.0 means the link wastes nothing beyond the protocol's rhythm.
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

using namespace kolvane;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int quantos = argc > 1 ? std::atoi(argv[1]) : 2000;
    QTemporaryDir pasta;
    definePastaPrograma(pasta.path());

    pabxsim::Config cfg;
    cfg.modelo = 14;
    cfg.protocolo = pabxsim::Protocolo::Enquadrado;
    cfg.bytesPorSegundo = 960;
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
    if (!AbreComunicacao(c) || !SequenciaConexao(c)) {
        std::fprintf(stderr, "the link did not connect\n");
        return 1;
    }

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
    c.est.ContagemColeta = 1;
    QElapsedTimer t;
    t.start();
    Espera(
        quantos * 200 + 60000, [&] { return sim.bilhetesPendentes() == 0 && sim.contadores().acks > 0; }, nullptr);
    const double medido = t.elapsed() / 1000.0;
    const int blocos = sim.contadores().blocosEnviados - blocosAntes;
    const int entregues = sim.contadores().bilhetesEntregues;

    // Frame of a block: 32 bytes per ticket + 8; the blocks are full but the last.
    double limite = 0;
    int resta = entregues;
    for (int b = 0; b < blocos; ++b) {
        const int n = qMin(7, qMax(0, resta));
        resta -= n;
        limite += 0.100 + (32.0 * n + 8) * 10.0 / 9600.0;
    }
    std::printf("tickets=%d delivered=%d blocks=%d resends=%d\n", quantos, entregues, blocos,
                sim.contadores().reenvios);
    std::printf("drain_s=%.3f bound_s=%.3f ratio=%.3f\n", medido, limite, medido > 0 ? limite / medido : 0.0);
    FechaComunicacao(c);
    return sim.bilhetesPendentes() == 0 ? 0 : 2;
}
