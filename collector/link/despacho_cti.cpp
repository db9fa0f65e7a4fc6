// The CTI link: the server's socket as a transport, and the CTI dialogue over any transport: the
// login after connecting, the messages of the server by type, block reads, the keep-alive.
#include "collector/core/modelos.h"
#include "collector/core/relator_uma_vez.h"
#include "collector/link/alerta.h"
#include "collector/link/comandos.h"
#include "collector/link/comunicador.h"
#include "collector/link/dialogo.h"
#include "collector/link/interface_transporte.h"
#include "collector/link/programacao.h"
#include "collector/link/quadro_cti.h"
#include "collector/link/ramal_codigo.h"
#include "collector/link/trace.h"
#include "collector/link/transporte.h"
#include "platform/espera.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>

namespace kolvane {
namespace {

// ---- the socket ------------------------------------------------------------------------------

class SocketCTI final : public Transporte {
public:
    explicit SocketCTI(Comunicador& c) : c_(c) {
        QObject::connect(&socket_, &QTcpSocket::connected, &socket_, [this] { avisa(Conectado); });
        QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_, [this] {
            while (socket_.bytesAvailable() > 0)
                recebe(socket_.readAll());
        });
        QObject::connect(&socket_, &QTcpSocket::disconnected, &socket_, [this] { avisa(Desconectado); });
        QObject::connect(&socket_, &QTcpSocket::errorOccurred, &socket_,
                         [this](QAbstractSocket::SocketError) {
                             if (Erro)
                                 Erro(socket_.errorString());
                         });
    }

    // A socket destroyed while connected says so: the link, going with it, must not hear it.
    ~SocketCTI() override { QObject::disconnect(&socket_, nullptr, nullptr, nullptr); }

    bool Abre() override {
        socket_.abort();
        socket_.connectToHost(c_.cfg.IP, quint16(c_.cfg.Porta.trimmed().toUInt()));
        return true;
    }
    void Fecha() override {
        if (socket_.state() != QAbstractSocket::UnconnectedState)
            socket_.abort();
    }
    bool Aberto() const override { return socket_.state() == QAbstractSocket::ConnectedState; }
    bool Conectando() const override {
        return socket_.state() != QAbstractSocket::UnconnectedState && !Aberto();
    }
    bool Envia(const QByteArray& bytes) override {
        if (!Aberto())
            return false;
        socket_.write(bytes);
        return true;
    }

private:
    Comunicador& c_;
    QTcpSocket socket_;
};

QTimer& temporizador(Comunicador& c) {
    Enlace& e = c.enlace;
    if (!e.keepAlive) {
        e.keepAlive = std::make_shared<QTimer>();
        Comunicador* pc = &c;
        QObject::connect(e.keepAlive.get(), &QTimer::timeout, e.keepAlive.get(), [pc] {
            Enlace& k = pc->enlace;
            if (k.SocketZUNIAtivo && k.KeepAlive && k.cti && k.cti->Aberto())
                k.cti->Envia(MontaKeepAliveCTI());
        });
    }
    return *e.keepAlive;
}

// The extension named by the ticket block is reprogrammed as soon as this read handler has
// returned: inside it the socket would deliver no acknowledgement to the writes. A task already
// running leaves it to the general timer.
void reprogramaAposLeitura(Comunicador& c) {
    Comunicador* pc = &c;
    // Queued on the link's own timer object, so that it is dropped if the collector goes first.
    QTimer::singleShot(0, &temporizador(c), [pc] {
        Comunicador& k = *pc;
        if (!RamalAguardaProgramacao(k))
            return;
        if (k.est.TarefaEmCurso) {
            k.est.PedidoProgramacaoRamal = true;
            return;
        }
        k.est.TarefaEmCurso = true;
        ProgramaRamalPendente(k);
        k.est.TarefaEmCurso = false;
    });
}

// ---- the CTI dialogue --------------------------------------------------------------------------

void conectado(Comunicador& c) {
    Enlace& e = c.enlace;
    c.vista().PanelNomeSerial(c.cfg.InterfaceZUNI, true);
    e.LoginEnviado = false;
    auto caiu = [&e] { return !e.SocketZUNIAtivo; };
    EsperaEvento(500, caiu, &c.est.PedidoEncerrar);
    if (e.SocketZUNIAtivo)
        EsperaEvento(500, caiu, &c.est.PedidoEncerrar);
    if (e.SocketZUNIAtivo && !c.est.PedidoEncerrar) {
        std::array<uint8_t, 3> senha{};
        for (int i = 0; i < 3; ++i)
            senha[size_t(i)] = uint8_t(c.cfg.SZUNI[size_t(i)]);
        const QByteArray login = MontaLoginCTI(senha);
        e.cti->Envia(login);
        TraceEnviado(c, login);
        e.LoginEnviado = true;
        Espera(200, nullptr, &c.est.PedidoEncerrar);
    }
    c.est.TimerGeralAtivo = true;
}

// One reader at a time: bytes that come while it runs (its handlers' waits let events in) are
// taken by its loop, the buffer never past one message's room.
void recebe(Comunicador& c, const QByteArray& chegados) {
    Enlace& e = c.enlace;
    e.EntradaCTI.append(chegados);
    if (e.LendoCTI)
        return;
    e.LendoCTI = true;
    LeMensagensCTI(
        // What a server wrote before it closed the connection is still taken.
        e.RxCTI, [&e] { return !e.EntradaCTI.isEmpty(); },
        [&e](qint64 n) {
            const QByteArray lido = e.EntradaCTI.left(n);
            e.EntradaCTI.remove(0, lido.size());
            return lido;
        },
        [&c](const QByteArray& m) {
            TraceZUNI(c, m);
            TrataMensagemCTI(c, m);
        });
    e.LendoCTI = false;
}

void desconectado(Comunicador& c) {
    // A close of our own clears SocketZUNIAtivo first: only a connection lost while it was up asks
    // for the reconnection.
    const bool perdida = c.enlace.SocketZUNIAtivo;
    c.enlace.SocketZUNIAtivo = false;
    ParaKeepAlive(c);
    if (perdida && c.est.EnlaceAtivo)
        c.est.PedidoReabrir = true;
}

void falhou(Comunicador& c, const QString& motivo) {
    // Consumed here; a lost link is reconnected by the general timer. A drop, a close by the server
    // or a refusal is said once, not on every attempt.
    const Configuracao& g = c.cfg;
    RelataUmaVez(
        QStringLiteral("cti"),
        QStringLiteral("Conexão com o %1 (%2:%3): %4").arg(g.InterfaceZUNI, g.IP, g.Porta.trimmed(), motivo),
        Prioridade::Aviso);
    if (c.est.EnlaceAtivo)
        c.est.PedidoReabrir = true;
}

class CTI final : public Dialogo {
public:
    bool Abre(Comunicador& c) const override {
        Enlace& e = c.enlace;
        Transporte& t = *e.cti;
        e.RxCTI.clear();
        e.EntradaCTI.clear();
        e.LoginEnviado = false;
        e.SocketZUNIAtivo = false;
        t.Fecha();
        Comunicador* pc = &c;
        t.Conectado = [pc] {
            TerminaCausa(QStringLiteral("cti"));
            conectado(*pc);
        };
        t.Recebidos = [pc](const QByteArray& b) { recebe(*pc, b); };
        t.Desconectado = [pc] { desconectado(*pc); };
        t.Erro = [pc](const QString& motivo) { falhou(*pc, motivo); };
        e.SocketZUNIAtivo = true;
        t.Abre();
        c.vista().PanelGeral(QStringLiteral("Aguardando conexão com servidor ") + c.cfg.InterfaceZUNI +
                             QStringLiteral("..."));
        return true;
    }

    bool LeBloco(Comunicador& c, uint8_t, const QByteArray& pedido, size_t) const override {
        Enlace& e = c.enlace;
        e.RespostaBloco = false;
        // A request written before the login would reach the server first: let the login go.
        // The wait for it is part of the read's 4 s, and a connection refused or lost ends it.
        QElapsedTimer prazo;
        prazo.start();
        EsperaEvento(
            4000,
            [&] { return e.LoginEnviado || !e.SocketZUNIAtivo || !(e.cti->Aberto() || e.cti->Conectando()); },
            &c.est.PedidoEncerrar);
        EnviaBytes(c, pedido);
        ProcessaMensagens();
        TraceEnviado(c, pedido);
        const bool ok = EsperaEvento(
            int(qMax<qint64>(0, 4000 - prazo.elapsed())), [&] { return e.RespostaBloco; },
            &c.est.PedidoEncerrar);
        if (!ok)
            TraceNaoRecebido(c);
        return ok;
    }

    bool EnviaQuadro(Comunicador& c, bool esperaConfirmacao, const QByteArray& quadro) const override {
        Enlace& e = c.enlace;
        e.ConfirmacaoCTI = false;
        EnviaBytes(c, quadro);
        TraceEnviado(c, quadro);
        // The server of an exchange that pushes its tickets acknowledges no block.
        if (!esperaConfirmacao || TransmissaoContinua(c.cfg.ModeloPABX))
            return true;
        return EsperaEvento(
            1000, [&] { return e.ConfirmacaoCTI; }, &c.est.PedidoEncerrar);
    }

    // Nothing is acknowledged over CTI.
    void Confirma(Comunicador&, bool, bool) const override {}

    void PedeBilhetes(Comunicador& c, const QByteArray& pedido) const override {
        c.enlace.RespostaBloco = false;
        EnviaBytes(c, pedido);
        ProcessaMensagens();
    }

    void Estabelecido(Comunicador& c) const override { IniciaKeepAlive(c); }

    bool TrocaProtocolo(Comunicador&) const override { return false; }

    bool ConexaoPerdida(const Comunicador& c) const override { return !c.enlace.SocketZUNIAtivo; }
};

} // namespace

void TrataMensagemCTI(Comunicador& c, const QByteArray& m) {
    Enlace& e = c.enlace;
    const auto* q = reinterpret_cast<const uint8_t*>(m.constData());
    const int l = int(m.size()) - 3;
    const uint8_t tipo = q[3];
    if (tipo == TipoCTIDados && m.size() >= 5) {
        const int comando = q[4];
        if (comando == e.Rx.contexto.CodigoEsperado) {
            c.est.FalhasResposta = 0;
            copiaParaDadosBloco(c, m.constData() + 5, m.size() - 5);
            e.RespostaBloco = true;
            e.ContagemRxCTI = l + 3;
        } else if (comando == cmd::Bilhetes) {
            c.est.FalhasResposta = 0;
            e.RespostaRecebida = true;
            if (l > 3) {
                // The count byte and every record: the message ends with the last record.
                copiaBilhetes(c, m.constData() + 5, m.size() - 5);
                e.MaisBilhetes = (q[5] & 0x80) != 0;
                // Nothing is acknowledged over CTI: a block that could not be stored stays in
                // memory, in order with the ones after it, until it can.
                const QByteArray bloco(reinterpret_cast<const char*>(c.DadosBloco.data()),
                                       qMin<qsizetype>(m.size() - 5, qsizetype(c.DadosBloco.size())));
                if (!c.enlace.BlocosRetidos.isEmpty() || !entregaBloco(c))
                    c.enlace.BlocosRetidos.append(bloco);
                if (RamalAguardaProgramacao(c))
                    reprogramaAposLeitura(c);
            }
        } else if (comando == cmd::SemBilhetes && l > 3) {
            c.est.ContagemResposta = 0;
            c.est.FalhasResposta = 0;
            e.RespostaRecebida = true;
        }
    } else if (tipo == TipoCTIErro && m.size() >= 5) {
        const int codigo = q[4];
        if (codigo >= 1 && codigo <= 5) {
            e.SocketZUNIAtivo = false;
            if (e.cti)
                e.cti->Fecha();
            e.EntradaCTI.clear(); // an aborted socket keeps nothing unread
            AlertaComunicacao(c, TipoAlerta::ErroZUNI, codigo);
        }
    } else if (tipo == TipoCTIEstadoLinha && c.cfg.PostoServico && m.size() >= 6) {
        if (m.size() >= 9)
            if (c.ganchos.EventoLinhaPSI)
                c.ganchos.EventoLinhaPSI(q[4], q[5], q[8] != 0);
            else if (q[4] <= 46 && e.EstadoLinhasPSI[q[4]] == 0xBB)
                e.EstadoLinhasPSI[q[4]] = q[5]; // no state byte: only the extension is known
    } else if (tipo == TipoCTIEstadoRamal && c.cfg.PostoServico && m.size() >= 6) {
        if (c.ganchos.EventoRamalPSI)
            c.ganchos.EventoRamalPSI(q[4], q[5] != 0);
    } else if (tipo == TipoCTIConfirmacao) {
        e.ConfirmacaoCTI = true;
        // The status byte (6 accepted); a bare acknowledgement counts as accepted.
        e.EstadoCTI = m.size() >= 5 ? q[4] : uint8_t(6);
    }
}

const Dialogo& DialogoCTI() {
    static const CTI d;
    return d;
}

std::shared_ptr<Transporte> CriaTransporteCTI(Comunicador& c) {
    return std::make_shared<SocketCTI>(c);
}

// ---- keep-alive ------------------------------------------------------------------------------

void IniciaKeepAlive(Comunicador& c) {
    c.enlace.KeepAlive = true;
    temporizador(c).start(qMax(1, c.cfg.LimiteRefresh / 2) * 1000);
}

void ParaKeepAlive(Comunicador& c) {
    c.enlace.KeepAlive = false;
    if (c.enlace.keepAlive)
        c.enlace.keepAlive->stop();
}
} // namespace kolvane
