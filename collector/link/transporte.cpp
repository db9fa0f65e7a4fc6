// Opening and closing the link, and block reads and writes over either transport; the serial
// transport, the CTI dispatch and the bridge server have their own files.
#include "collector/link/transporte.h"

#include "collector/core/carrega_configuracao.h"
#include "collector/core/modelos.h"
#include "collector/core/relator_uma_vez.h"
#include "collector/link/alerta.h"
#include "collector/link/bloco_programacao.h"
#include "collector/link/comandos.h"
#include "collector/link/programacao.h"
#include "collector/link/quadro.h"
#include "collector/link/quadro_cti.h"
#include "collector/link/trace.h"
#include "collector/link/transporte_interno.h"
#include "collector/records/pipeline.h"
#include "collector/shell/coletor.h"
#include "platform/espera.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstring>

namespace kolvane {
using namespace enlace_interno;

namespace enlace_interno {

Variante variante(const Coletor& c) {
    return VarianteDe(c.cfg);
}

std::span<const uint8_t> bytesDe(const QByteArray& a) {
    return {reinterpret_cast<const uint8_t*>(a.constData()), size_t(a.size())};
}

// Hands the block to the pipeline, keeping the time it took apart from the link's own.
bool entregaBloco(Coletor& c) {
    QElapsedTimer t;
    t.start();
    struct Entrega {
        int& n;
        explicit Entrega(int& contagem) : n(contagem) { ++n; }
        ~Entrega() { --n; }
    } entrega(c.enlace.BlocosEmEntrega);
    const bool ok = ProcessaBlocoBilhetes(c, c.DadosBloco, FamiliaBilheteDe(c.cfg)).confirma();
    c.enlace.TempoPipelineMs += t.elapsed();
    return ok;
}

void copiaParaDadosBloco(Coletor& c, const char* origem, qsizetype n) {
    n = std::clamp<qsizetype>(n, 0, qsizetype(c.DadosBloco.size()));
    if (n > 0)
        std::memcpy(c.DadosBloco.data(), origem, size_t(n));
}

void copiaBilhetes(Coletor& c, const char* desdeContagem, qsizetype n) {
    copiaParaDadosBloco(c, desdeContagem, n);
    if (n <= 0)
        return;
    const int carregados = int(n - 1) / TamanhoBilhete(c.cfg);
    const uint8_t contagem = c.DadosBloco[0];
    if ((contagem & 0x7F) > carregados)
        c.DadosBloco[0] = uint8_t((contagem & 0x80) | carregados);
}

DispositivosEnlace& dispositivos(Coletor& c) {
    if (c.enlace.disp)
        return *c.enlace.disp;
    c.enlace.disp = std::make_shared<DispositivosEnlace>();
    DispositivosEnlace& d = *c.enlace.disp;
    Coletor* pc = &c;
    QObject::connect(&d.porta, &QSerialPort::readyRead, &d.porta, [pc] {
        if (pc->enlace.disp->passivo)
            VaComm1RxCharDCD(*pc);
        else
            VaComm1RxChar(*pc);
    });
    QObject::connect(&d.porta, &QSerialPort::errorOccurred, &d.porta,
                     [pc](QSerialPort::SerialPortError erro) {
                         // The device went away: closing it stops a storm of failed reads; the unanswered
                         // requests then declare the link lost and the reconnection reopens it.
                         if (erro == QSerialPort::ResourceError)
                             pc->enlace.disp->porta.close();
                     });
    QObject::connect(&d.socket, &QTcpSocket::connected, &d.socket, [pc] {
        TerminaCausa(QStringLiteral("cti"));
        ClientSocketConnect(*pc);
    });
    QObject::connect(&d.socket, &QTcpSocket::readyRead, &d.socket, [pc] { ClientSocketRead(*pc); });
    QObject::connect(&d.socket, &QTcpSocket::disconnected, &d.socket, [pc] {
        // ClientSocketDisconnect. A close of our own clears SocketZUNIAtivo first: only a
        // connection lost while it was up asks for the reconnection.
        const bool perdida = pc->enlace.SocketZUNIAtivo;
        pc->enlace.SocketZUNIAtivo = false;
        ParaKeepAlive(*pc);
        if (perdida && pc->est.EnlaceAtivo)
            pc->est.PedidoReabrir = true;
    });
    QObject::connect(&d.socket, &QTcpSocket::errorOccurred, &d.socket, [pc](QAbstractSocket::SocketError) {
        // ClientSocketError: consumed here; a lost link is reconnected by the general timer. A
        // drop, a close by the server or a refusal is said once, not on every attempt.
        const Configuracao& g = pc->cfg;
        RelataUmaVez(
            QStringLiteral("cti"),
            QStringLiteral("Conexão com o %1 (%2:%3): %4")
                .arg(g.InterfaceZUNI, g.IP, g.Porta.trimmed(), pc->enlace.disp->socket.errorString()),
            Prioridade::Aviso);
        if (pc->est.EnlaceAtivo)
            pc->est.PedidoReabrir = true;
    });
    QObject::connect(&d.keepAlive, &QTimer::timeout, &d.keepAlive, [pc] {
        Enlace& e = pc->enlace;
        if (e.SocketZUNIAtivo && e.KeepAlive &&
            pc->enlace.disp->socket.state() == QAbstractSocket::ConnectedState)
            pc->enlace.disp->socket.write(MontaKeepAliveCTI());
    });
    QObject::connect(&d.servidor, &QTcpServer::newConnection, &d.servidor, [pc] {
        DispositivosEnlace& dd = *pc->enlace.disp;
        while (QTcpSocket* s = dd.servidor.nextPendingConnection())
            ServerSocket1ClientConnect(*pc, s);
    });
    QObject::connect(&d.servidor, &QTcpServer::acceptError, &d.servidor,
                     [pc](QAbstractSocket::SocketError erro) { ServerSocket1ClientError(*pc, erro); });
    return d;
}

} // namespace enlace_interno

// ---- opening and closing -------------------------------------------------------------------

bool AbreComunicacao(Coletor& c) {
    Enlace& e = c.enlace;
    DispositivosEnlace& d = dispositivos(c);
    c.imagem.PossuiE1 = false;
    c.est.FalhasResposta = 0;
    c.vista().CorNomeSerial(false);
    if (c.cfg.ViaZUNI) {
        e.RxCTI.clear();
        e.LoginEnviado = false;
        e.SocketZUNIAtivo = false;
        d.socket.abort();
        e.SocketZUNIAtivo = true;
        d.socket.connectToHost(c.cfg.IP, quint16(c.cfg.Porta.trimmed().toUInt()));
        c.vista().PanelGeral(QStringLiteral("Aguardando conexão com servidor ") + c.cfg.InterfaceZUNI +
                             QStringLiteral("..."));
        return true;
    }
    e.Rx.contexto.TunelEsperando = false;
    e.Rx.contexto.TamanhoTunel = 8192;
    e.Rx.Esvazia();
    e.RxPassiva.Esvazia();
    if (d.porta.isOpen())
        d.porta.close();
    d.porta.setPortName(dispositivoSerial(c));
    d.passivo = !c.cfg.ColetaAtiva;
    if (d.porta.open(QIODevice::ReadWrite)) {
        d.porta.setBaudRate(c.cfg.ProtocoloNovo ? 9600 : 4800);
        d.porta.setDataBits(QSerialPort::Data8);
        d.porta.setParity(QSerialPort::NoParity);
        d.porta.setStopBits(QSerialPort::OneStop);
        d.porta.setFlowControl(QSerialPort::NoFlowControl);
        d.porta.clearError();
        if (!c.cfg.ColetaAtiva)
            defineDTR(d, true);
        e.MotivoSerial.clear();
        return true;
    }
    e.MotivoSerial = MotivoFalhaSerial(d.porta.portName(), int(d.porta.error()), d.porta.errorString());
    if (!c.est.PedidoEncerrar)
        AlertaComunicacao(c, TipoAlerta::PortaSerial);
    return false;
}

void FechaComunicacao(Coletor& c) {
    if (!c.enlace.disp)
        return;
    DispositivosEnlace& d = *c.enlace.disp;
    // Both sides are closed: a configuration change may have switched the link since it opened.
    c.enlace.SocketZUNIAtivo = false;
    if (d.socket.state() != QAbstractSocket::UnconnectedState)
        d.socket.abort();
    ParaKeepAlive(c);
    defineDTR(d, false);
    if (d.porta.isOpen())
        d.porta.close();
}

bool PortaSerialAberta(Coletor& c) {
    return c.enlace.disp && c.enlace.disp->porta.isOpen();
}
bool SocketZUNIConectado(Coletor& c) {
    return c.enlace.disp && c.enlace.disp->socket.state() == QAbstractSocket::ConnectedState;
}

// ---- sending and reading blocks -------------------------------------------------------------

bool EnviaBytes(Coletor& c, const QByteArray& bytes) {
    if (c.cfg.ViaZUNI) {
        DispositivosEnlace& d = dispositivos(c);
        if (d.socket.state() != QAbstractSocket::ConnectedState)
            return false;
        d.socket.write(bytes);
        return true;
    }
    return enviaSerial(c, bytes);
}

bool LeBloco(Coletor& c, uint8_t codigo, size_t esperado) {
    Enlace& e = c.enlace;
    const Variante v = variante(c);
    const QByteArray pedido = EnviaComando(v, codigo);
    e.Rx.contexto.CodigoEsperado = codigo;
    bool ok = false;
    if (c.cfg.ViaZUNI) {
        e.RespostaBloco = false;
        // A request written before the login would reach the server first: let the login go.
        // The wait for it is part of the read's 4 s, and a connection refused or lost ends it.
        QElapsedTimer prazo;
        prazo.start();
        QTcpSocket& socket = dispositivos(c).socket;
        EsperaEvento(
            4000,
            [&] {
                return e.LoginEnviado || !e.SocketZUNIAtivo ||
                       socket.state() == QAbstractSocket::UnconnectedState;
            },
            &c.est.PedidoEncerrar);
        EnviaBytes(c, pedido);
        ProcessaMensagens();
        TraceEnviado(c, pedido);
        ok = EsperaEvento(
            int(qMax<qint64>(0, 4000 - prazo.elapsed())), [&] { return e.RespostaBloco; },
            &c.est.PedidoEncerrar);
        if (!ok)
            TraceNaoRecebido(c);
    } else {
        // A bridge answer that never came must not take this answer for itself.
        e.Rx.contexto.TunelEsperando = false;
        e.Rx.Esvazia();
        enviaSerial(c, pedido);
        TraceEnviado(c, pedido);
        EsperaEvento(
            2000, [&] { return size_t(e.Rx.Contagem()) >= esperado; }, &c.est.PedidoEncerrar);
        const QByteArray resposta = e.Rx.Conteudo();
        TraceRecebido(c, resposta, int(esperado));
        if (size_t(resposta.size()) >= esperado) {
            const ResultadoQuadro r = AnalisaResposta(v, codigo, bytesDe(resposta), esperado);
            if (r.completo()) {
                copiaParaDadosBloco(c, resposta.constData() + r.inicioDados, qsizetype(r.tamanhoDados));
                ok = true;
            }
        }
    }
    e.Rx.contexto.CodigoEsperado = 255;
    if (!ok)
        return false;
    InterpretaBloco(c, codigo);
    return true;
}

bool EnviaQuadro(Coletor& c, bool esperaConfirmacao, const QByteArray& quadro) {
    Enlace& e = c.enlace;
    const Variante v = variante(c);
    if (c.cfg.ViaZUNI) {
        e.ConfirmacaoCTI = false;
        EnviaBytes(c, quadro);
        TraceEnviado(c, quadro);
        // The server of an exchange that pushes its tickets acknowledges no block.
        if (!esperaConfirmacao || TransmissaoContinua(c.cfg.ModeloPABX))
            return true;
        return EsperaEvento(
            1000, [&] { return e.ConfirmacaoCTI; }, &c.est.PedidoEncerrar);
    }
    e.Rx.contexto.TunelEsperando = false;
    e.Rx.Esvazia();
    e.Rx.contexto.ConfirmacaoEsperada = esperaConfirmacao;
    if (!enviaSerial(c, quadro)) {
        e.Rx.contexto.ConfirmacaoEsperada = false;
        return false;
    }
    TraceEnviado(c, quadro);
    if (!esperaConfirmacao)
        return true;
    const int n = c.cfg.ProtocoloNovo ? 8 : 5;
    EsperaEvento(
        2000, [&] { return e.Rx.Contagem() >= n; }, &c.est.PedidoEncerrar);
    e.Rx.contexto.ConfirmacaoEsperada = false;
    if (c.est.PedidoEncerrar || e.Rx.Contagem() < n)
        return false;
    const QByteArray resposta = e.Rx.Conteudo();
    TraceRecebido(c, resposta, n);
    return ConfirmacaoPositiva(v, bytesDe(resposta));
}

bool EscreveBloco(Coletor& c, uint8_t codigo) {
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
        if (c.est.PedidoEncerrar)
            return false;
        if (c.enlace.ReprogramarBilhetagem)
            LeOpcoesBilhetagem(c);
        const Variante v = variante(c);
        const long n = PreparaBloco(c, codigo);
        if (n < 0)
            return false;
        const QByteArray quadro =
            MontaBloco(v, codigo, std::span<const uint8_t>(c.DadosBloco.data(), size_t(n)));
        if (quadro.isEmpty())
            return false;
        bool ok = EnviaQuadro(c, true, quadro);
        if (ok && v.serialEnquadrado() && UsaEfetivacao(v)) {
            bool seguinte = false;
            for (Operacao op : {Operacao::NumeracaoRamais, Operacao::CodigosConta, Operacao::CategoriasRamais,
                                Operacao::Despertadores})
                seguinte = seguinte || (BlocosDe(v, op).seguinte != 0 && BlocosDe(v, op).seguinte == codigo);
            if (seguinte)
                ok = EnviaQuadro(c, true, EnviaComando(v, cmd::Efetiva));
        }
        if (ok) {
            ConfirmaBlocoEscrito(c, codigo);
            return true;
        }
    }
    return false;
}

void Confirma(Coletor& c, bool aceito, bool agenda) {
    if (c.cfg.ViaZUNI)
        return;
    const QByteArray q = MontaConfirmacao(variante(c), aceito);
    enviaSerial(c, q);
    TraceEnviado(c, q);
    if (agenda && RamalAguardaProgramacao(c))
        c.est.PedidoProgramacaoRamal = true;
}

} // namespace kolvane
