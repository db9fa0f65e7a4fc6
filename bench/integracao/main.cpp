// Load on the integration server: 50 front-desk clients connected at once, each sending
// batches (extension list, block and release, wake-up call) over loopback, while ticket lines
// flow at the rate the link delivers them and a subscriber disconnects now and then; halfway,
// the integration object is destroyed and created again as at a collector restart.
//
// The exchange is the simulated link's timing: each transfer ends after the time its blocks
// take on a 9600-baud framed line (request, answer, and for writes the block and its
// acknowledgement). The floor is measured in the same run: each batch kind alone, one client,
// no tickets. The ratio is the load latency over that floor; the batch rule (one batch in
// execution at a time) makes it grow with the clients waiting.
//
//   bench_integracao [clientes=50] [lotes por cliente=2]
#include "collector/integration/integracao_hooks.h"
#include "collector/integration/servidor_integracao.h"
#include "collector/link/comandos.h"
#include "collector/shell/coletor.h"
#include "platform/pasta_programa.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace kolvane;

namespace {

constexpr double BytesPorMs = 0.96; // 9600 baud, 10 bits a byte

// Milliseconds a transfer of `tipo` takes on the line: for each block its request (7 bytes)
// and its answer, and for a write the block again and an 8-byte acknowledgement.
int duracaoTransferencia(const Variante& v, uint8_t direcao, uint8_t tipo) {
    const uint8_t bloco = tipo == 1 ? 1 : tipo == 2 ? 17 : tipo == 3 ? 27 : 0;
    const size_t dados = TamanhoDados(v, bloco, true);
    const size_t bytes = direcao == 0 ? dados + 8 : 7 + dados;
    return int(double(bytes) / BytesPorMs);
}

void espera(int ms, const std::function<bool()>& pronto = {}) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !(pronto && pronto()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double percentil(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

const char* const Lotes[3] = {
    "\x02PABX=1;OPERACAO=7\x03",
    "\x02PABX=1;OPERACAO=10;RAMAL=210\nPABX=1;OPERACAO=11;RAMAL=210\x03",
    "\x02PABX=1;OPERACAO=41;RAMAL=211;HORARIO=6:30\nPABX=1;OPERACAO=40;RAMAL=212\x03",
};

// A front-desk client: sends its batches one after the other, again after a busy reply, and
// comes back after the collector restarts.
struct Cliente {
    QTcpSocket s;
    QByteArray rx;
    quint16 porta;
    int lote = 0, total = 0, feitos = 0, ocupados = 0, tipo = 0;
    QElapsedTimer desde, ultimo;
    bool aguardando = false;
    std::vector<double>* latencias[3];

    Cliente(quint16 p, int n, int primeiro, std::vector<double>* l[3]) : porta(p), total(n), tipo(primeiro) {
        for (int i = 0; i < 3; ++i)
            latencias[i] = l[i];
        QObject::connect(&s, &QTcpSocket::readyRead, [this] { recebe(); });
        QObject::connect(&s, &QTcpSocket::connected, [this] {
            if (aguardando)
                envia();
        });
        QObject::connect(&s, &QTcpSocket::disconnected, [this] {
            rx.clear();
            QTimer::singleShot(50, &s, [this] { s.connectToHost(QHostAddress::LocalHost, porta); });
        });
        s.connectToHost(QHostAddress::LocalHost, porta);
    }
    ~Cliente() { s.disconnect(); }
    bool pronto() const { return feitos >= total; }
    void comeca() {
        if (pronto())
            return;
        desde.start();
        aguardando = true;
        envia();
    }
    void envia() {
        ultimo.start();
        if (s.state() == QAbstractSocket::ConnectedState)
            s.write(Lotes[tipo]);
    }
    // A batch whose reply never came is sent again. Batches wait their turn, so only a long
    // wait counts: a restart already makes the client send again when it reconnects.
    void vigia() {
        if (aguardando && ultimo.isValid() && ultimo.elapsed() > 180000)
            envia();
    }
    void recebe() {
        rx += s.readAll();
        qsizetype fim;
        while ((fim = rx.indexOf('\x03')) >= 0) {
            const QByteArray quadro = rx.left(fim + 1);
            rx.remove(0, fim + 1);
            if (!aguardando)
                continue;
            if (quadro.contains("Já existe comando") || quadro.contains(QString("Já existe").toLatin1())) {
                ++ocupados;
                QTimer::singleShot(int(QRandomGenerator::global()->bounded(5, 25)), &s, [this] { envia(); });
                continue;
            }
            latencias[tipo]->push_back(double(desde.nsecsElapsed()) / 1e6);
            aguardando = false;
            ++feitos;
            tipo = (tipo + 1) % 3;
            QTimer::singleShot(int(QRandomGenerator::global()->bounded(0, 20)), &s, [this] { comeca(); });
        }
    }
};

// The ticket subscriber: keeps every line by its sequence number; leaves with a half close
// (so that what the server already sent still arrives) and subscribes again.
struct Assinante {
    QTcpSocket s;
    QByteArray rx;
    quint16 porta;
    QMap<int, int> vistos;
    int saidas = 0;
    bool saindo = false;

    explicit Assinante(quint16 p) : porta(p) {
        QObject::connect(&s, &QTcpSocket::readyRead, [this] { recebe(); });
        QObject::connect(&s, &QTcpSocket::connected, [this] { s.write("\x02PABX=1;OPERACAO=4\x03"); });
        QObject::connect(&s, &QTcpSocket::disconnected, [this] {
            if (s.isOpen())
                recebe();
            rx.clear();
            saindo = false;
            QTimer::singleShot(30, &s, [this] { s.connectToHost(QHostAddress::LocalHost, porta); });
        });
        s.connectToHost(QHostAddress::LocalHost, porta);
    }
    ~Assinante() { s.disconnect(); }
    void sai() {
        if (saindo || s.state() != QAbstractSocket::ConnectedState)
            return;
        saindo = true;
        ++saidas;
        ::shutdown(int(s.socketDescriptor()), SHUT_WR);
    }
    void recebe() {
        rx += s.readAll();
        qsizetype fim;
        while ((fim = rx.indexOf('\x03')) >= 0) {
            const QByteArray q = rx.mid(1, fim - 1);
            rx.remove(0, fim + 1);
            if (q.startsWith("BILHETE;"))
                ++vistos[q.split(';').value(2).toInt()];
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const int nClientes = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const int nLotes = argc > 2 ? std::max(1, atoi(argv[2])) : 2;
    QTemporaryDir pasta;
    definePastaPrograma(pasta.path());

    Coletor c;
    c.cfg.ModeloPABX = 14;
    c.cfg.ProtocoloNovo = true;
    c.cfg.PortaBilhetador = 0;
    c.est.EnlaceAtivo = true;
    for (int i = 0; i < MaxPosicoesRamal; ++i)
        c.imagem.NumerosRamais[size_t(i)] = uint16_t(201 + i);
    const Variante v = VarianteDe(c.cfg);
    int transferencias = 0;
    double msEnlace = 0; // exchange time of every transfer, what bounds the throughput
    auto transfere = [&](Integrador& k, uint8_t direcao, uint8_t tipo) {
        ++transferencias;
        const int ms = duracaoTransferencia(v, direcao, tipo);
        msEnlace += ms;
        k.imagem.ResultadoTransferencia = 0;
        QTimer::singleShot(ms, Qt::PreciseTimer, &app, [&k] { k.imagem.ResultadoTransferencia = 1; });
        return true;
    };
    auto cria = [&](quint16 porta) {
        CriaPABXIntegracao(c);
        c.integracao.Transferencia = transfere;
        c.cfg.PortaBilhetador = porta;
        AbreServidorIntegracao(c);
        return PortaServidorIntegracao(c);
    };
    const quint16 porta = cria(0);
    if (!porta) {
        std::fprintf(stderr, "bench_integracao: the server did not open\n");
        return 1;
    }

    // 1. The floor: each batch kind alone.
    std::vector<double> piso[3];
    {
        std::vector<double>* l[3] = {&piso[0], &piso[1], &piso[2]};
        Cliente so(porta, 15, 0, l);
        espera(2000, [&] { return so.s.state() == QAbstractSocket::ConnectedState; });
        espera(50);
        so.comeca();
        espera(30000, [&] { return so.pronto(); });
        so.s.disconnectFromHost();
        espera(100);
    }
    const double pisoMed[3] = {percentil(piso[0], 0.5), percentil(piso[1], 0.5), percentil(piso[2], 0.5)};

    // 2. The load.
    std::vector<double> lat[3];
    std::vector<double>* l[3] = {&lat[0], &lat[1], &lat[2]};
    std::vector<std::unique_ptr<Cliente>> clientes;
    for (int i = 0; i < nClientes; ++i)
        clientes.push_back(std::make_unique<Cliente>(porta, nLotes, i % 3, l));
    Assinante assinante(porta);
    espera(3000, [&] {
        return TemConexaoIntegracao(c) && c.integracao.servidor->conexoes() >= nClientes + 1 &&
               !c.integracao.ClienteBilhete.isEmpty();
    });
    // A framed link of model 14 delivers a block of 7 tickets of 32 bytes in about 240 ms.
    const int msPorBilhete = int((7 * 32 + 7) / BytesPorMs / 7);
    int seq = 0;
    QTimer bilhetes;
    bilhetes.setTimerType(Qt::PreciseTimer);
    QObject::connect(&bilhetes, &QTimer::timeout, [&] {
        c.integracao.FilaEnvio << QStringLiteral(
                                      "BILHETE;O;%1;201;4832221234;03;18/12/2026 10:00:00;00:01:00;00:00:00;"
                                      "ATD;;;;DDD;1,50;FLORIANOPOLIS")
                                      .arg(++seq);
        IniciaTrabalhoIntegracao(c);
    });
    bilhetes.start(msPorBilhete);
    QTimer saidas;
    QObject::connect(&saidas, &QTimer::timeout, [&] { assinante.sai(); });
    saidas.start(1500);

    QElapsedTimer total;
    total.start();
    const double msEnlaceAntes = msEnlace;
    auto feitos = [&] {
        int n = 0;
        for (auto& k : clientes)
            n += k->feitos;
        return n;
    };
    for (auto& k : clientes)
        k->comeca();
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        for (auto& k : clientes)
            k->vigia();
    });
    vigia.start(1000);
    bool reiniciado = false;
    const int alvo = nClientes * nLotes;
    espera(600000, [&] {
        if (!reiniciado && feitos() >= alvo / 2) {
            reiniciado = true;
            DestroiPABXIntegracao(c);
            cria(porta);
        }
        return feitos() >= alvo;
    });
    const double segundos = double(total.elapsed()) / 1000;
    const double segundosEnlace = (msEnlace - msEnlaceAntes) / 1000;
    bilhetes.stop();
    saidas.stop();
    // The last lines: one more visit of the subscriber collects what waits.
    espera(500);
    assinante.sai();
    espera(30000, [&] {
        return assinante.s.state() == QAbstractSocket::ConnectedState && assinante.vistos.size() >= seq;
    });
    espera(300);

    int perdidos = 0, dobrados = 0;
    for (int i = 1; i <= seq; ++i) {
        const int n = assinante.vistos.value(i);
        perdidos += n == 0;
        dobrados += n > 1;
    }
    int ocupados = 0;
    for (auto& k : clientes)
        ocupados += k->ocupados;
    std::vector<double> todas;
    for (auto& x : lat)
        todas.insert(todas.end(), x.begin(), x.end());
    const char* nomes[3] = {"list (7)", "block/release (10, 11)", "wake-up (41, 40)"};
    std::printf("integration load: %d clients x %d batches in %.1f s, %d busy replies, %d transfers\n",
                nClientes, nLotes, segundos, ocupados, transferencias);
    std::printf("%-24s %10s %10s %10s %9s %9s\n", "batch", "floor ms", "median ms", "p99 ms", "med/floor",
                "p99/floor");
    for (int i = 0; i < 3; ++i)
        std::printf("%-24s %10.1f %10.1f %10.1f %9.1f %9.1f\n", nomes[i], pisoMed[i], percentil(lat[i], 0.5),
                    percentil(lat[i], 0.99), percentil(lat[i], 0.5) / pisoMed[i],
                    percentil(lat[i], 0.99) / pisoMed[i]);
    const double pisoMedio = (pisoMed[0] + pisoMed[1] + pisoMed[2]) / 3;
    std::printf("%-24s %10.1f %10.1f %10.1f %9.1f %9.1f\n", "all", pisoMedio, percentil(todas, 0.5),
                percentil(todas, 0.99), percentil(todas, 0.5) / pisoMedio,
                percentil(todas, 0.99) / pisoMedio);
    // The link's bound: every batch of the load back to back on the exchange line.
    std::printf(
        "throughput: %.2f batches/s; the link's bound %.2f batches/s (exchange busy %.1f s of %.1f s, "
        "%.0f%%)\n",
        alvo / segundos, alvo / segundosEnlace, segundosEnlace, segundos, 100 * segundosEnlace / segundos);
    std::printf("ticket lines: %d sent every %d ms, %d received, %d lost, %d doubled, across %d subscriber "
                "disconnects and 1 restart\n",
                seq, msPorBilhete, int(assinante.vistos.size()), perdidos, dobrados, assinante.saidas);
    std::fflush(stdout);
    DestroiPABXIntegracao(c);
    return perdidos || dobrados ? 2 : 0;
}
