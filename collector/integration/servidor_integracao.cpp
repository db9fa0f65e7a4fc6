/*
 * Runs the TCP server of the integration protocol. Accepted sockets pass the list of permitted
 * clients and get a key, "address:port", by which the rest of the integration code knows them:
 * received bytes go to RecebeDadosIntegracao under that key, and replies come back through
 * `envia`, which looks the key up among `clientes_`. A socket counts as a client only while it is
 * in that list, and the handlers check this first. The free functions at the end guard against a
 * server that was not created or is not listening.
 */
#include "collector/integration/servidor_integracao.h"

#include "collector/core/log_operacao.h"
#include "collector/integration/integrador.h"
#include "collector/integration/log_integracao.h"
#include "collector/integration/quadro_integracao.h"
#include "platform/relogio.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

namespace kolvane {

namespace {

// IPv4 clients reach a dual-stack socket as mapped addresses; keys and checks use the IPv4 form.
QHostAddress simples(const QHostAddress& a) {
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : a;
}

// The key is fixed as a property in `aceita`, so lookups, subscriptions and waiting batches see
// the same text for the socket's whole life.
QString chaveDe(const QTcpSocket* s) {
    return s->property("chave").toString();
}

QString descricao(const QTcpSocket* s) {
    const QString endereco = simples(s->peerAddress()).toString();
    const QString nome = s->peerName().isEmpty() ? endereco : s->peerName();
    return nome + QStringLiteral(" (") + endereco + u':' + QString::number(s->peerPort()) + u')';
}

} // namespace

// A single address becomes a network of full prefix length, 32 or 128, so the check handles one
// form only. Bad items are skipped and, when `invalidas` is given, reported there. An empty list
// yields no networks, and then ClientePermitido admits nobody.
QList<std::pair<QHostAddress, int>> LeClientesPermitidos(const QString& lista, QStringList* invalidas) {
    QList<std::pair<QHostAddress, int>> redes;
    static const QRegularExpression separador(QStringLiteral("[,;\\s]+"));
    for (const QString& item : lista.split(separador, Qt::SkipEmptyParts)) {
        if (item.contains(u'/')) {
            const auto rede = QHostAddress::parseSubnet(item);
            if (rede.first.isNull()) {
                if (invalidas)
                    *invalidas << item;
                continue;
            }
            redes << rede;
            continue;
        }
        const QHostAddress a(item);
        if (a.isNull()) {
            if (invalidas)
                *invalidas << item;
            continue;
        }
        redes << std::pair{a, a.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32};
    }
    return redes;
}

// isInSubnet is false when the two sides are of different protocols, so a mapped client must be
// reduced to IPv4 before it can match an IPv4 entry.
bool ClientePermitido(const QList<std::pair<QHostAddress, int>>& redes, const QHostAddress& endereco) {
    const QHostAddress a = simples(endereco);
    for (const auto& [rede, prefixo] : redes)
        if (a.isInSubnet(rede, prefixo))
            return true;
    return false;
}

ServidorIntegracao::ServidorIntegracao(Integrador& c)
    : c_(c), servidor_(new QTcpServer(this)), relogioRecusas_(new QTimer(this)) {
    connect(servidor_, &QTcpServer::newConnection, this, &ServidorIntegracao::aceita);
    connect(relogioRecusas_, &QTimer::timeout, this, [this] { relataRecusas(false); });
    // Without the timer, the count of refusals would wait in `recusas_` until another refused
    // connection or the closing of the server.
    relogioRecusas_->start(60000);
}

// The first refusal of an address is logged at once in `aceita`; this logs how many followed.
// Forty refusals within a minute give one line then and "mais 39" here. Erasing the entry lets the
// next refusal be logged in full again and keeps the table from growing; with `todas`, entries
// younger than a minute go too.
void ServidorIntegracao::relataRecusas(bool todas) {
    const QDateTime agora = Agora();
    for (auto it = recusas_.begin(); it != recusas_.end();) {
        if (!todas && it->desde.msecsTo(agora) < 60000) {
            ++it;
            continue;
        }
        if (it->mais > 0)
            LogInt(QStringLiteral("%1: mais %2 conexões recusadas desde %3")
                       .arg(it.key())
                       .arg(it->mais)
                       .arg(it->desde.toString(QStringLiteral("hh:mm:ss"))));
        it = recusas_.erase(it);
    }
}

ServidorIntegracao::~ServidorIntegracao() {
    fecha();
}

// The permitted networks are in place before listening starts, so no connection is checked against
// an older list. Port 0 lets the system choose one, which `porta` then reports.
bool ServidorIntegracao::abre(quint16 porta, const QString& permitidos) {
    QStringList invalidas;
    permitidos_ = LeClientesPermitidos(permitidos, &invalidas);
    for (const QString& i : std::as_const(invalidas))
        LogOperacao(QStringLiteral("ClientesPermitidos: entrada ignorada \"%1\"").arg(i));
    return servidor_->listen(QHostAddress::Any, porta);
}

void ServidorIntegracao::fecha() {
    servidor_->close();
    relataRecusas(true);
    const QList<QTcpSocket*> clientes = clientes_;
    clientes_.clear();
    // What was already written still goes out; a client that takes nothing is cut after 5 s.
    for (QTcpSocket* s : clientes) {
        // From here on neither `recebe` nor `desconectou` runs for this socket, so its key is not
        // cleared from the subscriptions and its waiting batches are not dropped here.
        s->disconnect(this);
        // Sockets from nextPendingConnection are children of the QTcpServer; detached, they
        // outlive it and can finish sending even when this object is being destroyed.
        s->setParent(nullptr);
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        // The socket is the timer's context: if it closes and is deleted earlier, the call is
        // dropped with it.
        QTimer::singleShot(5000, s, [s] {
            s->abort();
            s->deleteLater();
        });
        s->disconnectFromHost();
    }
}

bool ServidorIntegracao::escutando() const {
    return servidor_->isListening();
}

quint16 ServidorIntegracao::porta() const {
    return servidor_->serverPort();
}

void ServidorIntegracao::aceita() {
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket* s = servidor_->nextPendingConnection()) {
        const QHostAddress endereco = simples(s->peerAddress());
        if (!ClientePermitido(permitidos_, endereco)) {
            // A connect flood must not fill the disk: one line per address and minute.
            relataRecusas(false);
            // Entries a minute old have just been removed, so one found here is recent and only
            // its count goes up.
            auto r = recusas_.find(endereco.toString());
            if (r == recusas_.end()) {
                recusas_.insert(endereco.toString(), {Agora(), 0});
                LogInt(descricao(s) + QStringLiteral(" recusado (fora de ClientesPermitidos)"));
            } else {
                ++r->mais;
            }
            s->abort();
            s->deleteLater();
            continue;
        }
        // The port keeps several connections from one machine apart. The key must be set before
        // the signals are connected, as their handlers read it.
        s->setProperty("chave", endereco.toString() + u':' + QString::number(s->peerPort()));
        clientes_ << s;
        LogInt(descricao(s) + QStringLiteral(" conectou"));
        connect(s, &QTcpSocket::readyRead, this, [this, s] { recebe(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] { desconectou(s); });
        connect(s, &QTcpSocket::errorOccurred, this, [s](QAbstractSocket::SocketError erro) {
            LogInt(descricao(s) + QStringLiteral(" erro ") + QString::number(int(erro)));
        });
    }
}

void ServidorIntegracao::recebe(QTcpSocket* s) {
    if (!clientes_.contains(s))
        return;
    RecebeDadosIntegracao(c_, chaveDe(s), s->readAll());
}

// Taking the socket off the list is also the guard that makes the clean-up run once per
// connection.
void ServidorIntegracao::desconectou(QTcpSocket* s) {
    if (!clientes_.removeOne(s))
        return;
    LogInt(descricao(s) + QStringLiteral(" desconectou"));
    const QString chave = chaveDe(s);
    TPABXIntegra& in = c_.integracao;
    EsqueceConexaoIntegracao(c_, chave);
    if (in.Existe) {
        // Cleared only if it still names this connection; a subscription held under another key
        // stays.
        if (in.ClienteBilhete == chave)
            in.ClienteBilhete.clear();
        if (in.ClienteAlarme == chave)
            in.ClienteAlarme.clear();
    }
    // Deletion is deferred because this runs inside a signal of the socket, possibly raised by the
    // write in `envia`, which goes on using the pointer.
    s->deleteLater();
}

// True means that at least one connected socket took the data into its buffer, not that the peer
// has read it. An unknown key and a full buffer both give false.
bool ServidorIntegracao::envia(const QString& chave, const QByteArray& dados, bool registra) {
    bool achou = false;
    // A write can find the peer gone and end the connection at once: walk a copy.
    const QList<QTcpSocket*> clientes = clientes_;
    for (QTcpSocket* s : clientes) {
        if (!clientes_.contains(s) || chaveDe(s) != chave || s->state() != QAbstractSocket::ConnectedState)
            continue;
        // A client that does not read keeps at most this much of ours: what does not fit is
        // not sent (forwarded lines then stay in the spool file).
        if (s->bytesToWrite() + dados.size() > MaxPendenteCliente) {
            // The flag limits the log to one line per blockage; it is reset by the next write that
            // fits.
            if (!s->property("saturado").toBool())
                LogInt(descricao(s) + QStringLiteral(" não lê o que recebe: envio suspenso"));
            s->setProperty("saturado", true);
            continue;
        }
        s->setProperty("saturado", false);
        s->write(dados);
        s->flush();
        achou = true;
        if (registra)
            LogInt(QString::fromLatin1(dados));
    }
    return achou;
}

// Bytes handed over but not yet sent; 0 for a key with no connection.
qint64 ServidorIntegracao::pendente(const QString& chave) const {
    qint64 n = 0;
    for (const QTcpSocket* s : clientes_)
        if (chaveDe(s) == chave)
            n += s->bytesToWrite();
    return n;
}

// Can be called repeatedly: it does nothing while the server listens, and after a failure or a
// close it tries again with the same object and the current configuration.
void AbreServidorIntegracao(Integrador& c) {
    TPABXIntegra& in = c.integracao;
    if (!in.Existe)
        return;
    if (!in.servidor)
        in.servidor = std::make_unique<ServidorIntegracao>(c);
    if (in.servidor->escutando())
        return;
    const int porta = c.cfg.PortaBilhetador;
    // The range is checked before the cast, which would turn 65536 into 0 and so into a port of
    // the system's choice.
    if (porta < 0 || porta > 65535 || !in.servidor->abre(quint16(porta), c.cfg.ClientesPermitidos)) {
        LogEvento(QStringLiteral("Servidor de integração: porta %1 indisponível").arg(porta),
                  Prioridade::Erro);
        return;
    }
    LogInt(QStringLiteral("Servidor de integração na porta %1").arg(in.servidor->porta()));
}

// The object stays, only closed, so AbreServidorIntegracao can listen with it again.
void FechaServidorIntegracao(Integrador& c) {
    if (c.integracao.servidor)
        c.integracao.servidor->fecha();
}

bool TemConexaoIntegracao(const Integrador& c) {
    return c.integracao.servidor && c.integracao.servidor->conexoes() > 0;
}

quint16 PortaServidorIntegracao(const Integrador& c) {
    return c.integracao.servidor && c.integracao.servidor->escutando() ? c.integracao.servidor->porta() : 0;
}

// Text goes out as Latin-1, one byte per character, matching how received lines are decoded;
// characters outside it do not survive.
bool EnviaTextoIntegracao(Integrador& c, const QString& chave, const QString& texto, bool registra) {
    if (!c.integracao.servidor || chave.isEmpty())
        return false;
    return c.integracao.servidor->envia(chave, texto.toLatin1(), registra);
}

} // namespace kolvane
