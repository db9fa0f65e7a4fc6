// The local bridge server: a program of this computer speaks to the exchange through the
// collector's link, one request at a time.
#include "collector/core/modelos.h"
#include "collector/core/relator_uma_vez.h"
#include "collector/link/coleta.h"
#include "collector/link/comunicador.h"
#include "collector/link/crc16.h"
#include "collector/link/interface_transporte.h"
#include "collector/link/programacao.h"
#include "collector/link/quadro.h"
#include "collector/link/quadro_novo.h"
#include "collector/link/ramal_codigo.h"
#include "collector/link/trace.h"
#include "collector/link/transporte.h"
#include "platform/espera.h"
#include "platform/relogio.h"

#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace kolvane {

// All the state of the bridge server, held by c.enlace.servidor and made on first use by
// servidorDe. The sockets are kept as QPointer, so one that Qt has already deleted reads as null
// instead of dangling.
struct ServidorTunel {
    QTcpServer servidor; // ServerSocket1
    QList<QPointer<QTcpSocket>> clientes;
    QPointer<QTcpSocket> clienteTunel; // the client whose bridge request is held
    bool servidorPedido = false;       // opened by the start-up, until closed
    QString falhaServidor;             // why listen failed; empty while it listens
    // Moment of the last attempt to listen, whether it worked or not; VerificaServidorTunel counts
    // its interval from here.
    QDateTime tentativaServidor;
};

namespace {

// A view, not a copy: the byte array must outlive the span and stay unchanged while it is used.
std::span<const uint8_t> bytesDe(const QByteArray& a) {
    return {reinterpret_cast<const uint8_t*>(a.constData()), size_t(a.size())};
}

void ServerSocket1ClientConnect(Comunicador& c, QTcpSocket* cliente);
void ServerSocket1ClientError(Comunicador& c, QAbstractSocket::SocketError erro);
void ServerSocket1ClientRead(Comunicador& c, QTcpSocket* cliente);

// Creates the server and wires its signals once, on the first call; later calls return the same
// object. The lambdas keep a bare pointer to the Comunicador, which must therefore outlive the
// server.
ServidorTunel& servidorDe(Comunicador& c) {
    if (c.enlace.servidor)
        return *c.enlace.servidor;
    c.enlace.servidor = std::make_shared<ServidorTunel>();
    ServidorTunel& d = *c.enlace.servidor;
    Comunicador* pc = &c;
    QObject::connect(&d.servidor, &QTcpServer::newConnection, &d.servidor, [pc] {
        ServidorTunel& dd = *pc->enlace.servidor;
        // One newConnection signal may stand for several waiting clients, so the queue is emptied
        // here.
        while (QTcpSocket* s = dd.servidor.nextPendingConnection())
            ServerSocket1ClientConnect(*pc, s);
    });
    QObject::connect(&d.servidor, &QTcpServer::acceptError, &d.servidor,
                     [pc](QAbstractSocket::SocketError erro) { ServerSocket1ClientError(*pc, erro); });
    return d;
}

void enviaClienteTunel(Comunicador& c, const QByteArray& mensagem) {
    ServidorTunel& d = servidorDe(c);
    for (const QPointer<QTcpSocket>& s : d.clientes) {
        // A deleted or closing socket may still be in the list; both are passed over.
        if (s && s->state() == QAbstractSocket::ConnectedState) {
            s->write(mensagem);
            return;
        }
    }
}

} // namespace

void RespondeClienteTunel(Comunicador& c, const QByteArray& quadro) {
    // Seven bytes are the least the code below can take apart: four of header, the command at
    // index 4 and two check bytes at the end.
    if (quadro.size() < 7)
        return;
    const auto* q = reinterpret_cast<const uint8_t*>(quadro.constData());
    // This pair gets a fixed answer, before and without the check sequence test that the other
    // frames must pass.
    if (q[4] == 0xFF && q[5] == 6) {
        enviaClienteTunel(c, QByteArray::fromHex("550100180000"));
        return;
    }
    if (!FcsValido(bytesDe(quadro)))
        return;
    const uint8_t comando = q[4];
    QByteArray m;
    m.append(char(0x55));
    // The length goes low byte first and is that of the exchange's whole frame, while the body
    // leaves out its first four and last two bytes. A 12-byte frame gives 55 0C 00 09 and then 6
    // bytes from index 4; a 300-byte one has 2C 01 as its length.
    m.append(char(quadro.size() & 0xFF));
    m.append(char((quadro.size() >> 8) & 0xFF));
    m.append(char(0x09));
    m.append(quadro.mid(4, quadro.size() - 6));
    if (comando == cmd::InfoBuffer && c.cfg.ModeloPABX == 9)
        m.append(quadro.right(2));
    // Nine bytes ensure that indexes 5 and 6 are data and not the two check bytes. The pair is
    // kept because EncaminhaTunel passes the first one on when it works out the length of a later
    // answer.
    if (comando == cmd::InfoBuffer && quadro.size() >= 9) {
        c.imagem.InfoBufferCheio[0] = q[5];
        c.imagem.InfoBufferCheio[1] = q[6];
    }
    enviaClienteTunel(c, m);
    if (comando == cmd::ListaPlacas)
        c.est.ContagemColeta = 5;
}
namespace {

void ServerSocket1ClientConnect(Comunicador& c, QTcpSocket* cliente) {
    ServidorTunel& d = servidorDe(c);
    d.clientes.append(cliente);
    if (c.ganchos.ClienteTunelConectado)
        c.ganchos.ClienteTunelConectado(true);
    Comunicador* pc = &c;
    // The socket is also the context object of the three connections, so they end with it.
    QObject::connect(cliente, &QTcpSocket::readyRead, cliente,
                     [pc, cliente] { ServerSocket1ClientRead(*pc, cliente); });
    QObject::connect(cliente, &QTcpSocket::errorOccurred, cliente, [pc](QAbstractSocket::SocketError erro) {
        // A client that goes away is reported by its disconnect as well.
        if (erro != QAbstractSocket::RemoteHostClosedError)
            ServerSocket1ClientError(*pc, erro);
    });
    QObject::connect(cliente, &QTcpSocket::disconnected, cliente, [pc, cliente] {
        ServidorTunel& dd = *pc->enlace.servidor;
        dd.clientes.removeAll(cliente);
        // The suite's module reads the flag as "someone is listening": any disconnect clears it.
        if (pc->ganchos.ClienteTunelConectado)
            pc->ganchos.ClienteTunelConectado(false);
        // A request its client left half sent is dropped with the client, so that nobody else's
        // bytes are added to it.
        if (dd.clienteTunel == cliente) {
            pc->enlace.Tunel.contagem = 0;
            dd.clienteTunel = nullptr;
        }
        // This runs inside a signal of the socket itself, so the deletion has to wait for the
        // event loop.
        cliente->deleteLater();
    });
}

// Serves both the listening server and the accepted clients; the number shown is Qt's SocketError
// value.
void ServerSocket1ClientError(Comunicador& c, QAbstractSocket::SocketError erro) {
    c.vista().PanelGeral(QStringLiteral("Socket erro: ") + QString::number(int(erro)));
}

// A read is a bridge frame (0x55), the rest of the bridge request its client began, or a text
// for the service post and the text commands.
void ServerSocket1ClientRead(Comunicador& c, QTcpSocket* cliente) {
    ServidorTunel& d = servidorDe(c);
    while (cliente->bytesAvailable() > 0) {
        // A long request is handed on in pieces: 5000 bytes make reads of 2048, 2048 and 904. The
        // client becomes the holder after the first, which is what lets the others count as its
        // continuation.
        const QByteArray dados = cliente->read(2048);
        if (dados.isEmpty())
            break;
        if (RecebeLeituraServidor(c, d.clienteTunel == cliente, dados, cliente))
            d.clienteTunel = cliente;
    }
}
} // namespace

bool RecebeLeituraServidor(Comunicador& c, bool doTunel, const QByteArray& dados, QTcpSocket* origem) {
    if (dados.isEmpty())
        return false;
    // Another client's bytes never complete a held request: it would swallow their text.
    const bool continua = TunelIncompleto(c.enlace.Tunel) && doTunel;
    // The 0x55 mark is asked only of a first read; the rest of a held request may begin with any
    // byte.
    if (uint8_t(dados[0]) != 0x55 && !continua) {
        if (c.ganchos.TextoNotificacao)
            c.ganchos.TextoNotificacao(dados, origem);
        return false;
    }
    // A new frame starts from an empty buffer, and whatever unfinished request was there is given
    // up.
    if (!continua)
        c.enlace.Tunel.contagem = 0;
    // Only raises the flag once the request is whole; nothing is sent to the exchange from inside
    // a socket read.
    if (TunelRecebe(c.enlace.Tunel, reinterpret_cast<const uint8_t*>(dados.constData()),
                    size_t(dados.size())))
        c.est.PedidoTunel = true;
    return true;
}

// ---- local bridge --------------------------------------------------------------------------

void AbreServidorTunel(Comunicador& c) {
    ServidorTunel& d = servidorDe(c);
    // QTcpServer refuses to listen twice, so a repeated call closes first. Clients already
    // accepted stay connected.
    if (d.servidor.isListening())
        d.servidor.close();
    // Both are set before listening, so that a failure leaves VerificaServidorTunel what it needs
    // to try again.
    d.servidorPedido = true;
    d.tentativaServidor = Agora();
    // With port 0 the system picks a free one, and PortaServidorTunel reports the one really in
    // use.
    const quint16 porta = quint16(c.cfg.PortaServidor);
    // The bridge hands the exchange to another program of this computer: loopback only.
    if (d.servidor.listen(QHostAddress::LocalHost, porta)) {
        // Success is logged only after a failure; a first opening that works adds nothing to the
        // log.
        if (!d.falhaServidor.isEmpty())
            LogEvento(QStringLiteral("Servidor de notificação escutando na porta %1").arg(porta),
                      Prioridade::Info);
        d.falhaServidor.clear();
        TerminaCausa(QStringLiteral("servidor-notificacao"));
        return;
    }
    // Besides being the text shown, a non-empty reason is the condition for the retry.
    d.falhaServidor = QStringLiteral("não foi possível escutar na porta %1 (PortaServidor): %2")
                          .arg(porta)
                          .arg(d.servidor.errorString());
    // Tried again every minute: said once per cause.
    RelataUmaVez(QStringLiteral("servidor-notificacao"),
                 QStringLiteral("Servidor de notificação: ") + d.falhaServidor +
                     QStringLiteral("; posto de serviço, comandos de texto e ponte indisponíveis"),
                 Prioridade::Erro);
}

void VerificaServidorTunel(Comunicador& c) {
    if (!c.enlace.servidor)
        return;
    ServidorTunel& d = *c.enlace.servidor;
    if (!d.servidorPedido || d.falhaServidor.isEmpty())
        return;
    const QDateTime agora = Agora();
    // The second test covers a clock set back: after a jump of one hour secsTo gives about -3600,
    // and the retry would otherwise wait some 61 minutes.
    if (d.tentativaServidor.secsTo(agora) >= IntervaloRetentativaServidor || agora < d.tentativaServidor)
        AbreServidorTunel(c);
}

QString FalhaServidorTunel(const Comunicador& c) {
    return c.enlace.servidor ? c.enlace.servidor->falhaServidor : QString();
}

void FechaServidorTunel(Comunicador& c) {
    if (!c.enlace.servidor)
        return;
    ServidorTunel& d = *c.enlace.servidor;
    // Withdrawn first, so that VerificaServidorTunel does not reopen a server closed on purpose.
    d.servidorPedido = false;
    d.servidor.close();
    for (const QPointer<QTcpSocket>& s : d.clientes)
        if (s)
            s->abort();
    d.clientes.clear();
}

bool NotificacaoConectada(Comunicador& c) {
    if (!c.enlace.servidor)
        return false;
    for (const QPointer<QTcpSocket>& s : c.enlace.servidor->clientes)
        if (s && s->state() == QAbstractSocket::ConnectedState)
            return true;
    return false;
}

// True means that the text was handed to a connected socket, not that the program has read it.
bool EnviaNotificacao(Comunicador& c, const QString& texto) {
    if (!c.enlace.servidor)
        return false;
    for (const QPointer<QTcpSocket>& s : c.enlace.servidor->clientes) {
        if (s && s->state() == QAbstractSocket::ConnectedState) {
            // The suite's programs read Latin-1 texts.
            s->write(texto.toLatin1());
            return true;
        }
    }
    return false;
}

uint16_t PortaServidorTunel(Comunicador& c) {
    return c.enlace.servidor && c.enlace.servidor->servidor.isListening()
               ? c.enlace.servidor->servidor.serverPort()
               : 0;
}

void EncaminhaTunel(Comunicador& c) {
    Enlace& e = c.enlace;
    const PedidoTunel p = TunelPedido(e.Tunel);
    if (!p.valido)
        return;
    // The request is used up before the frame is built, so one that gives no frame is not tried
    // again.
    e.Tunel.contagem = 0;
    const bool comDados = p.tipo == 0x61;
    const QByteArray quadro =
        comDados ? MontaBlocoNovo(p.comando, bytesDe(p.dados)) : MontaRequisicaoNova(p.comando);
    if (quadro.isEmpty())
        return;
    // Numbering data that passes through the bridge is also decoded into the collector's own
    // image.
    if (comDados && p.comando == 4) {
        Variante v = VarianteDe(c.cfg);
        DecodificaNumeracao(bytesDe(p.dados), MaxPosicoesRamal, v, true, c.imagem);
    }
    // Cleared before the expected length is worked out below; RespondeClienteTunel fills it again
    // from the answer.
    if (!comDados && p.comando == cmd::InfoBuffer)
        c.imagem.InfoBufferCheio = {0, 0};
    // A model that transmits continuously is silenced once, with 200 ms to settle. TunelAberto
    // spares the following requests this step until ListaPlacas or Efetiva clears it.
    if (TransmissaoContinua(c.cfg.ModeloPABX) && !c.est.TunelAberto) {
        c.est.TunelAberto = true;
        c.est.TunelAtivo = true;
        ParaTransmissao(c);
        Espera(200, nullptr, &c.est.PedidoEncerrar);
    }
    // The reception must know what it waits for, and be empty of old bytes, before the frame
    // leaves. A request with data expects 8 bytes; for the others 7 are added to the computed
    // size, so 20 becomes 27.
    e.Rx.contexto.TunelEsperando = true;
    e.Rx.contexto.TamanhoTunel =
        comDados ? 8 : TamanhoRespostaTunel(c.cfg.ModeloPABX, p.comando, c.imagem.InfoBufferCheio[0]) + 7;
    e.Rx.Esvazia();
    // The bridge is a serial exchange's.
    if (e.serial && e.serial->Aberto())
        e.serial->Envia(quadro);
    TraceEnviado(c, quadro);
    c.est.ContagemColeta = 50;
    if (p.comando == cmd::ListaPlacas || p.comando == cmd::Efetiva) {
        if (TransmissaoContinua(c.cfg.ModeloPABX))
            c.est.TunelAberto = false;
        else
            c.est.ContagemColeta = 5;
    }
}

} // namespace kolvane
