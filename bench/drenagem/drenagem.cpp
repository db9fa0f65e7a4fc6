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
#include "platform/ini.h"
#include "platform/pasta_programa.h"
#include "tools/pabxsim/simulador.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <unistd.h>
#include <vector>

using namespace kolvane;

namespace {
double segundosNaLinha(qint64 bytes) {
    return double(bytes) * 10.0 / 9600.0;
}
} // namespace

// --controle [N] [--seed S] [--diario]: the real collector (the kolvane program on a folder of
// kolvane-admin demo, with the demo's credit limits) drains N tickets (calls of the demo's four
// extensions to numbers its tariff data prices) from the simulator, unpaced. The simulator runs
// here, so every frame the collector sends is seen with its time.
//
// Bound = acknowledged blocks x 100 ms (the request rhythm after a full block) plus the category
// writes the credit rules require, each costing its frames' line time, none when unpaced: a
// write has to fit in the rhythm's gaps. Which blocks require a write is worked out from what
// was delivered, not from what the collector wrote: the stored calls in order, grouped by the
// blocks that carried them, against the credit counters as they stood when the drain began; a
// block with a call that reaches a limit requires a write of its extension after its
// acknowledgement (one write serves the blocks that named the same extension while it waited).
// Each must be followed by a write within a second. Ratio = bound / measured drain, from the
// first ticket request to the last acknowledgement or write. CPU = the collector's user and
// system time over the same span, per stored call. --diario prints every frame with its time.
namespace controle {

struct Credito {
    double vlimit = 0, vatual = 0;
    qint64 dlimit = 0, datual = 0;
    qint64 qlimit = 0, qatual = 0;
};

qint64 segundosDe(const QString& dura) {
    bool a = false, b = false, d = false;
    const int h = dura.mid(0, 2).toInt(&a), m = dura.mid(3, 2).toInt(&b), s = dura.mid(6, 2).toInt(&d);
    return a && b && d ? h * 3600 + m * 60 + s : 0;
}

// CPU time of the process so far, in seconds (user + system, every thread).
double cpuDe(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray s = f.readAll();
    const QList<QByteArray> campos = s.mid(s.lastIndexOf(')') + 2).split(' ');
    if (campos.size() < 13)
        return -1;
    return double(campos[11].toLongLong() + campos[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

QSqlDatabase abre(const QString& arquivo, const QString& nome) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nome);
    db.setDatabaseName(arquivo);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    db.open();
    return db;
}

// Extensions and numbers the demo's tariff data prices: the demo's four extensions dial local
// numbers of the installation and long-distance numbers of the state, and receive calls.
void geraDia(pabxsim::Simulador& sim, const QSqlDatabase& dados, int quantos, quint32 semente) {
    QStringList locais, interurbanos;
    QSqlQuery q(dados);
    q.exec(QStringLiteral("SELECT pre_prefix, cid_codigo FROM prefixo WHERE pre_tipo = 'F'"));
    while (q.next()) {
        const QString p = q.value(0).toString().trimmed();
        if (p.size() < 7 || !p.startsWith(QLatin1Char('0')))
            continue;
        if (p.startsWith(QLatin1String("048")) && q.value(1).toInt() == 16721)
            locais << p;
        else if (!p.startsWith(QLatin1String("048")))
            interurbanos << p;
    }
    if (locais.isEmpty())
        locais << QStringLiteral("0483222");
    if (interurbanos.isEmpty())
        interurbanos << QStringLiteral("0473333");
    std::mt19937 g(semente);
    auto sorteia = [&](int de, int ate) { return std::uniform_int_distribution<int>(de, ate)(g); };
    auto assinante = [&](const QString& prefixo) {
        QString s = prefixo.mid(3);
        while (s.size() < 8)
            s += QChar('0' + sorteia(0, 9));
        return s;
    };
    const QDateTime base = QDateTime::currentDateTime().addSecs(-3600LL * 20);
    for (int i = 0; i < quantos; ++i) {
        pabxsim::Bilhete b;
        b.inicio = base.addSecs(qint64(i) * 7);
        b.ramal = 201 + sorteia(0, 3);
        b.tronco = 1 + sorteia(0, 1);
        b.duracao = sorteia(8, 600);
        const int sorte = sorteia(0, 99);
        if (sorte < 45) {
            b.numero = assinante(locais[sorteia(0, int(locais.size()) - 1)]);
        } else if (sorte < 60) {
            const QString p = interurbanos[sorteia(0, int(interurbanos.size()) - 1)];
            b.numero = QStringLiteral("021") + p.mid(1, 2) + assinante(p);
        } else if (sorte < 90) {
            b.tipo = pabxsim::TipoBilhete::Recebida;
            b.numero = QStringLiteral("48") + assinante(locais[sorteia(0, int(locais.size()) - 1)]);
            b.categoria = 1;
        } else {
            b.tipo = pabxsim::TipoBilhete::NaoAtendida;
            b.numero = QStringLiteral("48") + assinante(locais[sorteia(0, int(locais.size()) - 1)]);
            b.duracao = 0;
        }
        sim.adicionaBilhete(b);
    }
}

int roda(int quantos, quint32 semente, bool diario) {
    const QString bin = QCoreApplication::applicationDirPath();
    QTemporaryDir temporaria;
    const QString pasta = temporaria.path();
    QProcess adm;
    adm.setProcessChannelMode(QProcess::MergedChannels);
    adm.start(bin + QStringLiteral("/kolvane-admin"),
              {QStringLiteral("demo"), QStringLiteral("--home"), pasta});
    if (!adm.waitForFinished(120000) || adm.exitCode() != 0) {
        std::fprintf(stderr, "kolvane-admin demo failed: %s\n", adm.readAll().constData());
        return 1;
    }
    for (const QString& so : QDir(bin).entryList({QStringLiteral("PLANOEX*.so")}, QDir::Files))
        QFile::copy(bin + QLatin1Char('/') + so, pasta + QLatin1Char('/') + so);

    pabxsim::Config cfg;
    cfg.modelo = 14;
    cfg.protocolo = pabxsim::Protocolo::Enquadrado;
    pabxsim::Simulador sim(cfg);
    if (sim.abrePtyPropria(pasta + QStringLiteral("/pabx")).isEmpty()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    {
        QSqlDatabase dados = abre(pasta + QStringLiteral("/DADOS/dados.db"), QStringLiteral("geracao"));
        geraDia(sim, dados, quantos, semente);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("geracao"));

    ArquivoIni ini(pasta + QStringLiteral("/TARVEL.INI"));
    const QString com = QStringLiteral("Comunicacao");
    ini.escreveTexto(com, QStringLiteral("Serial"), pasta + QStringLiteral("/pabx"));
    ini.escreveTexto(com, QStringLiteral("Modelo"), QStringLiteral("Jalde 1 ou Jalde 2"));
    ini.escreveTexto(com, QStringLiteral("ZUNI"), QStringLiteral("0"));
    ini.escreveTexto(com, QStringLiteral("Intervalo"), QStringLiteral("01 seg"));

    // Frames of the drain, in the order the simulator saw them.
    QElapsedTimer relogio;
    relogio.start();
    qint64 inicio = -1, ultimo = -1;
    int pedidos = 0, escritas = 0, naks = 0, enviados = 0;
    double cpuInicio = -1, cpuFim = -1;
    std::vector<int> blocosConfirmados; // tickets of each acknowledged block, in order
    std::vector<qint64> tempoConfirmacoes, tempoEscritas;
    int blocoPendente = 0;
    QProcess col;
    QMap<QString, Credito> creditos;
    auto leCreditos = [&] {
        QSqlDatabase dados = abre(pasta + QStringLiteral("/DADOS/dados.db"), QStringLiteral("creditos"));
        QSqlQuery q(dados);
        q.exec(QStringLiteral("SELECT rml_ramal, rml_vlimit, rml_vatual, rml_dlimit, rml_datual, rml_qlimit, "
                              "rml_qatual FROM ramal WHERE rml_ctrlram = 1"));
        while (q.next())
            creditos[q.value(0).toString().trimmed()] = {q.value(1).toDouble(),   q.value(2).toDouble(),
                                                         q.value(3).toLongLong(), q.value(4).toLongLong(),
                                                         q.value(5).toLongLong(), q.value(6).toLongLong()};
        dados = {};
        QSqlDatabase::removeDatabase(QStringLiteral("creditos"));
    };
    QObject::connect(&sim, &pabxsim::Simulador::quadroRecebido, [&](const QByteArray& q) {
        if (q.size() < 5)
            return;
        const uint8_t tipo = uint8_t(q[3]), codigo = uint8_t(q[4]);
        if (diario)
            std::fprintf(stderr, "%.1f rx %d %d %d\n", relogio.nsecsElapsed() / 1e6, tipo, codigo,
                         q.size() > 5 ? uint8_t(q[5]) : -1);
        if (tipo == 8 && codigo == 200) {
            ++pedidos;
            if (inicio < 0) {
                // The connection, its extension control and the tariff load are behind.
                leCreditos();
                cpuInicio = cpuDe(col.processId());
                inicio = relogio.nsecsElapsed();
            }
        } else if (inicio >= 0 && tipo == 9 && codigo == 1) {
            ++escritas;
            tempoEscritas.push_back(relogio.nsecsElapsed());
            ultimo = relogio.nsecsElapsed();
            cpuFim = cpuDe(col.processId());
        } else if (inicio >= 0 && tipo == 9 && codigo == 0xFF && q.size() > 5) {
            if (uint8_t(q[5]) != 0x06)
                ++naks;
            else if (blocoPendente > 0) {
                blocosConfirmados.push_back(blocoPendente);
                tempoConfirmacoes.push_back(relogio.nsecsElapsed());
            }
            blocoPendente = 0;
            ultimo = relogio.nsecsElapsed();
            cpuFim = cpuDe(col.processId());
        }
    });
    QObject::connect(&sim, &pabxsim::Simulador::blocoEnviado, [&](int, int n) {
        blocoPendente = n;
        if (diario)
            std::fprintf(stderr, "%.1f block %d\n", relogio.nsecsElapsed() / 1e6, n);
        ++enviados;
    });

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "KOLVANE_HOME"})
        env.remove(QString::fromLatin1(v));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    col.setProcessEnvironment(env);
    col.setStandardOutputFile(QProcess::nullDevice());
    col.setStandardErrorFile(pasta + QStringLiteral("/coletor.err"));
    col.start(bin + QStringLiteral("/kolvane"),
              {QStringLiteral("--unattended"), QStringLiteral("--home"), pasta});
    if (!col.waitForStarted(10000)) {
        std::fprintf(stderr, "the collector did not start\n");
        return 1;
    }
    if (diario)
        std::fprintf(stderr, "collector pid %lld\n", col.processId());
    // Drained when the buffer is empty; a write the last block asked for may still follow.
    Espera(
        quantos * 400 + 60000,
        [&] { return sim.bilhetesPendentes() == 0 || col.state() != QProcess::Running; }, nullptr);
    Espera(
        1500, [&] { return col.state() != QProcess::Running; }, nullptr);
    const bool vivo = col.state() == QProcess::Running;
    col.terminate();
    col.waitForFinished(20000);
    if (!vivo || inicio < 0 || ultimo < 0) {
        std::fprintf(stderr, "the collector did not drain the exchange (see %s/coletor.err)\n",
                     qPrintable(pasta));
        temporaria.setAutoRemove(false);
        return 2;
    }

    // The calls as stored, in order, against the blocks that carried them.
    int guardadas = 0, exigidas = 0, seguidas = 0;
    // A block that named an extension needs a category write after its acknowledgement; one
    // write serves every block before it that named the same extension while it waited.
    // Promptly: within a second of the acknowledgement (the pause is 200 ms).
    auto seguida = [&](size_t bloco) {
        if (bloco >= tempoConfirmacoes.size())
            return false;
        const qint64 t = tempoConfirmacoes[bloco];
        const auto w = std::upper_bound(tempoEscritas.begin(), tempoEscritas.end(), t);
        return w != tempoEscritas.end() && *w - t <= 1'000'000'000;
    };
    {
        QSqlDatabase dados = abre(pasta + QStringLiteral("/DADOS/dados.db"), QStringLiteral("fim"));
        QSqlQuery q(dados);
        q.exec(QStringLiteral("SELECT RAMAL, TIPO, VALOR, DURA FROM LIGTMP ORDER BY SEQUEN"));
        size_t bloco = 0;
        int noBloco = 0;
        bool atingiu = false;
        while (q.next()) {
            ++guardadas;
            const QString ramal = q.value(0).toString().trimmed();
            auto it = creditos.find(ramal);
            if (q.value(1).toInt() < 50 && it != creditos.end()) {
                Credito& k = it.value();
                const double valor = q.value(2).toDouble();
                const qint64 s = segundosDe(q.value(3).toString());
                if ((k.vlimit > 0 && k.vatual + valor >= k.vlimit) ||
                    (k.dlimit > 0 && k.datual + s >= k.dlimit) || (k.qlimit > 0 && k.qatual + 1 >= k.qlimit))
                    atingiu = true;
                k.vatual = std::round((k.vatual + valor) * 100) / 100;
                k.datual += s;
                k.qatual += 1;
            }
            if (bloco < blocosConfirmados.size() && ++noBloco == blocosConfirmados[bloco]) {
                if (atingiu) {
                    ++exigidas;
                    seguidas += seguida(bloco) ? 1 : 0;
                }
                atingiu = false;
                noBloco = 0;
                ++bloco;
            }
        }
        if (atingiu) {
            ++exigidas;
            seguidas += seguida(bloco) ? 1 : 0;
        }
        dados = {};
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fim"));

    int entregues = 0;
    for (int n : blocosConfirmados)
        entregues += n;
    const double medido = double(ultimo - inicio) / 1e9;
    const double limite = double(blocosConfirmados.size()) * 0.100;
    const double cpu = cpuFim - cpuInicio;
    std::printf("tickets=%d delivered=%d stored=%d blocks=%zu sent=%d naks=%d requests=%d\n", quantos,
                entregues, guardadas, blocosConfirmados.size(), enviados, naks, pedidos);
    std::printf("blocks_naming_an_extension=%d followed_by_its_write=%d category_writes=%d\n", exigidas,
                seguidas, escritas);
    std::printf("drain_s=%.3f calls_per_s=%.1f bound_s=%.3f ratio=%.3f (bound / drain)\n", medido,
                medido > 0 ? guardadas / medido : 0.0, limite, medido > 0 ? limite / medido : 0.0);
    std::printf("collector_cpu_s=%.3f cpu_per_stored_call_ms=%.3f\n", cpu,
                guardadas > 0 ? cpu * 1000.0 / guardadas : 0.0);
    return entregues == quantos && guardadas == quantos && seguidas == exigidas ? 0 : 2;
}

} // namespace controle

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int quantos = 2000;
    bool ritmado = false, comControle = false, diario = false;
    quint32 semente = 7;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pacing") == 0)
            ritmado = true;
        else if (std::strcmp(argv[i], "--controle") == 0)
            comControle = true;
        else if (std::strcmp(argv[i], "--diario") == 0)
            diario = true;
        else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc)
            semente = quint32(std::atoi(argv[++i]));
        else
            quantos = std::atoi(argv[i]);
    }
    if (comControle)
        return controle::roda(quantos, semente, diario);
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
    c.reg.Estacoes.Arquivo = [](Registrador&, const CallRecord&, const QString&, bool, const QString&) {
        return ResultadoArquivo{};
    };
    c.reg.Estacoes.LigTmp = [](Registrador&, const CallRecord&, bool, const QString&, bool) {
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
