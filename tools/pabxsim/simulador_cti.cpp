// The simulator as the exchange maker's CTI server: one client at a time on loopback TCP.
#include "platform/bytes.h"
#include "tools/pabxsim/quadros.h"
#include "tools/pabxsim/simulador_estado.h"

namespace pabxsim {

// Returns false when the port cannot be bound. The server pointer is then null again, so
// portaTcp() answers 0.
bool Simulador::escutaTcp(quint16 porta, const QHostAddress& endereco) {
    fecha();
    e_->servidor = new QTcpServer(this);
    if (!e_->servidor->listen(endereco, porta)) {
        registra("cannot listen on port " + QString::number(porta) + ": " + e_->servidor->errorString());
        delete e_->servidor;
        e_->servidor = nullptr;
        return false;
    }
    connect(e_->servidor, &QTcpServer::newConnection, this, &Simulador::novoClienteCti);
    // The watchdog timer is made once and reused by later calls; connecting it again would run the
    // check twice per tick.
    if (!e_->vigia) {
        e_->vigia = new QTimer(this);
        connect(e_->vigia, &QTimer::timeout, this, [this] {
            if (e_->cliente && config_.limiteRefreshS > 0 &&
                e_->ultimoCti.elapsed() > config_.limiteRefreshS * 1000LL) {
                registra("client silent past the refresh limit: dropped");
                e_->cliente->abort();
            }
        });
    }
    // Silence is polled, not timed exactly: with limiteRefreshS = 30 a mute client goes at the
    // first tick after 30 s, about 250 ms late at worst.
    e_->vigia->start(250);

    registra(QString("CTI server on port %1, model %2").arg(portaTcp()).arg(config_.modelo));
    return true;
}

quint16 Simulador::portaTcp() const {
    return e_->servidor ? e_->servidor->serverPort() : 0;
}

// Takes every waiting connection in turn, so when several are queued the last one ends up as the
// client.
void Simulador::novoClienteCti() {
    while (QTcpSocket* s = e_->servidor->nextPendingConnection()) {
        if (e_->cliente) {
            registra("a second client replaces the first");
            // abort() runs the disconnect handler, which forgets the client and deletes it.
            QPointer<QTcpSocket> antigo = e_->cliente;
            antigo->abort();
            if (antigo)
                antigo->deleteLater();
            e_->cliente = nullptr;
        }
        e_->cliente = s;
        ++e_->geracao;
        // Half a message left by the previous client would corrupt the first one of this client,
        // and a login holds for one connection only.
        e_->entradaCti.clear();
        e_->logado = false;
        e_->ultimoCti.start();
        e_->aguardaConfirmacao = false;
        e_->bilhetesNoPendente = 0;
        e_->continuoAtivo = false;
        ++contadores_.conexoes;
        registra("CTI client connected");
        // Each connection lives the set time, however long the client took to come back.
        if (config_.falhas.derrubaACadaS > 0) {
            e_->queda->setSingleShot(true);
            e_->queda->start(config_.falhas.derrubaACadaS * 1000);
        }
        connect(s, &QTcpSocket::readyRead, this, [this, s] {
            // A replaced socket must not add bytes to the buffer of its successor.
            if (s != e_->cliente)
                return;
            e_->entradaCti += s->readAll();
            // Any received bytes restart the silence clock, not just keep-alives.
            e_->ultimoCti.start();
            trataBufferCti();
        });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            registra("CTI client disconnected");
            if (s == e_->cliente) {
                e_->cliente = nullptr;
                ++e_->geracao;
                // Nothing is pushed to a client that is gone.
                e_->continuoAtivo = false;
                e_->continuo->stop();
                e_->queda->stop();
            }
            // The socket is still emitting this signal, so its deletion waits for the event loop.
            s->deleteLater();
        });
    }
}

// TCP keeps no message boundaries: one read may hold several messages or part of one. An
// incomplete tail stays in the buffer until more bytes arrive.
void Simulador::trataBufferCti() {
    while (!e_->entradaCti.isEmpty()) {
        const Resultado r = analisaCti(e_->entradaCti);
        if (r.estado == Analise::Incompleto)
            return;
        const QByteArray m = e_->entradaCti.left(r.consumidos);
        e_->entradaCti.remove(0, r.consumidos);
        if (r.estado == Analise::Lixo) {
            registra("junk " + m.toHex(' '));
            continue;
        }
        recebidos_.append({m, true});
        if (recebidos_.size() > kMaxQuadrosGuardados)
            recebidos_.removeFirst();
        emit quadroRecebido(m);
        trataMensagemCti(m);
        // Handling a message can lose the client; what remains in the buffer is then left alone
        // and cleared at the next connection.
        if (!e_->cliente)
            return;
    }
}

// Expects a whole message of at least four bytes: the type is at offset 3 and the payload starts
// at offset 4.
void Simulador::trataMensagemCti(const QByteArray& m) {
    const uint8_t tipo = uint8_t(m[3]);
    const QByteArray p = m.mid(4);
    switch (tipo) {
    case 0x71: {
        contadores_.loginVisto = true;
        // Payload bytes 1 to 3, which are m[5] to m[7]. They are recorded before any refusal, so a
        // rejected login shows in the counters too.
        contadores_.senhaRecebida = p.mid(1, 3);
        if (config_.falhas.erroCtiNoLogin > 0) {
            registra(QString("login answered with error %1 (fault)").arg(config_.falhas.erroCtiNoLogin));
            enviaErroCti(config_.falhas.erroCtiNoLogin);
            return;
        }
        if (!config_.senhaCti.isEmpty() && p.mid(1, 3) != config_.senhaCti) {
            registra("login with a wrong password");
            enviaErroCti(5);
            return;
        }
        e_->logado = true;
        registra("login accepted");
        return;
    }
    case 0x72:
        ++contadores_.keepAlives;
        return;
    case 0x60:
    case 0x61: {
        if (p.isEmpty())
            return;
        if (config_.exigeLogin && !e_->logado) {
            registra("request before the login ignored");
            return;
        }
        const int codigo = uint8_t(p[0]);
        ++contadores_.comandos[codigo];
        if (tipo == 0x61) {
            // A write holds the code, a 16-bit length at offset 1 and the data from offset 3:
            // length 4 takes p[3] to p[6]. A payload under three bytes gives empty data, and mid()
            // stops at the end if the length claims too much.
            const int len =
                p.size() >= 3 ? kolvane::le16(reinterpret_cast<const uint8_t*>(p.constData()) + 1) : 0;
            aceitaEscrita(codigo, p.mid(3, len));
            return;
        }
        // Both commands are confirmed before contaPedido() is reached, so its silence does not
        // hold back their confirmation.
        if (codigo == 208 || codigo == 211) {
            if (codigo == 208)
                ++contadores_.commits;
            else {
                ++contadores_.paradas;
                e_->continuoAtivo = false;
                e_->continuo->stop();
            }
            envia(confirmacao(true));
            return;
        }
        if (!contaPedido())
            return;
        if (codigo == 200)
            respondePedidoBilhetes();
        else
            respondeLeitura(codigo);
        return;
    }
    default:
        registra(QString("CTI message of type 0x%1 ignored").arg(tipo, 2, 16, QLatin1Char('0')));
    }
}

// Bytes 2 and 3 stay zero. Each number is cut to one byte, so index 256 would go out as 0. The
// event is written straight to the socket, not through envia().
void Simulador::enviaEstadoLinha(int entrada, int indiceRamal, bool ocupado) {
    QByteArray p(5, '\0');
    p[0] = char(entrada);
    p[1] = char(indiceRamal);
    p[4] = char(ocupado ? 1 : 0);
    if (e_->cliente)
        e_->cliente->write(mensagemCti(0x0C, p));
}

void Simulador::enviaEstadoRamal(int indiceRamal, bool ocupado) {
    QByteArray p(2, '\0');
    p[0] = char(indiceRamal);
    p[1] = char(ocupado ? 1 : 0);
    if (e_->cliente)
        e_->cliente->write(mensagemCti(0x11, p));
}

// Sends the error, then closes 100 ms later. The guarded pointer ties the close to this client, so
// one that connects meanwhile is not cut off.
void Simulador::enviaErroCti(int codigo) {
    if (!e_->cliente)
        return;
    e_->cliente->write(mensagemCti(0x0B, QByteArray(1, char(codigo))));
    e_->cliente->flush();
    QPointer<QTcpSocket> s = e_->cliente;
    QTimer::singleShot(100, this, [s] {
        if (s)
            s->disconnectFromHost();
    });
}

} // namespace pabxsim
