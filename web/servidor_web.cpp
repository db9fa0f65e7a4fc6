/*
 * Carries a connection from its acceptance to the written answer. OuvinteWeb filters the new
 * socket by address and by number of connections, puts it under size and time limits, and hands it
 * to Qt HttpServer, with TLS only once the handshake is done. ServidorWeb then copies each parsed
 * request into a PedidoWeb, has ConsoleWeb answer it and writes the RespostaWeb back. Both keep a
 * reference to the same ConsoleWeb, which must outlive them.
 */
#include "web/servidor_web.h"

#include "platform/relogio.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

namespace kolvane::web {
namespace {

// Serves only the answers encerra writes by hand; those of ServidorWeb get their reason phrase
// from Qt.
QByteArray textoStatus(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 303:
        return "See Other";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

QByteArray metodo(QHttpServerRequest::Method m) {
    switch (m) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    default:
        return "OTHER";
    }
}

// Closing words for a connection we end ourselves: an answer it can read, then the close.
void encerra(QTcpSocket* s, int status, const QByteArray& texto) {
    // Empties the read buffer, so a later handler of the same readyRead, such as the HTTP parser,
    // finds nothing to read.
    s->readAll();
    s->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + textoStatus(status) +
             "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
             QByteArray::number(texto.size()) + "\r\n\r\n" + texto);
    // Sends what is still buffered before closing, where abort() would drop the answer.
    s->disconnectFromHost();
}

} // namespace

OuvinteWeb::OuvinteWeb(const ConsoleWeb& console, QObject* pai) : QTcpServer(pai), console_(console) {}

void OuvinteWeb::incomingConnection(qintptr descritor) {
    // The class is chosen before the descriptor is attached, since only a QSslSocket can start
    // encryption later.
    QTcpSocket* s = usaTls_ ? new QSslSocket(this) : new QTcpSocket(this);
    if (!s->setSocketDescriptor(descritor)) {
        delete s;
        return;
    }
    const QHostAddress origem = s->peerAddress();
    if (!console_.permitido(origem)) {
        RelataWeb(QStringLiteral("recusa ") + origem.toString(),
                  QStringLiteral("Console web: conexão de %1 recusada (fora de [Web] ClientesPermitidos)")
                      .arg(origem.toString()));
        s->abort();
        s->deleteLater();
        return;
    }
    // A connection refused here is not counted and never reaches Qt HttpServer, so its deletion is
    // arranged here. With maxConexoes at 2, the third gets the 503 and conexoes_ stays at 2.
    if (conexoes_ >= console_.config().maxConexoes) {
        encerra(s, 503, "muitas conexões\n");
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        return;
    }
    ++conexoes_;
    // Tied to the destruction of the socket, not to its disconnection, so a place is freed only
    // when the object is gone.
    connect(s, &QObject::destroyed, this, [this] { --conexoes_; });
    // Started before the handshake, so that a peer that stalls in it also runs into the deadline.
    vigia(s);
    if (usaTls_) {
        auto* tls = static_cast<QSslSocket*>(s);
        tls->setSslConfiguration(tls_);
        connect(tls, &QSslSocket::encrypted, this, [this, tls] { entrega(tls); });
        connect(tls, &QSslSocket::sslErrors, tls, [tls] { tls->abort(); });
        tls->startServerEncryption();
        return;
    }
    entrega(s);
}

void OuvinteWeb::entrega(QTcpSocket* s) {
    // Qt HttpServer deletes the sockets it was handed once they disconnect.
    addPendingConnection(s);
    // Emitted by hand because a TLS socket becomes ready after incomingConnection has returned,
    // too late for the signal QTcpServer sends itself.
    emit newConnection();
}

void OuvinteWeb::vigia(QTcpSocket* s) {
    // Connected before the HTTP parser's own handler, so an oversized request is dropped unread.
    auto* relogio = new QTimer(s);
    relogio->setSingleShot(true);
    // Shared by the two handlers below, which keep the counters alive as long as the socket's
    // connections exist.
    auto recebidos = std::make_shared<qint64>(0);
    auto emPedido = std::make_shared<bool>(false);
    const ConfigWeb& cfg = console_.config();
    connect(relogio, &QTimer::timeout, s, [s] { s->abort(); });
    connect(s, &QTcpSocket::readyRead, s, [s, relogio, recebidos, emPedido, &cfg] {
        *recebidos += s->bytesAvailable();
        // The sum runs over headers and body. With maxPedido at 1000, reads of 600 and 500 bytes
        // reach 1100 and end in a 413, while exactly 1000 still passes.
        if (*recebidos > cfg.maxPedido) {
            relogio->stop();
            encerra(s, 413, "pedido grande demais\n");
            return;
        }
        // Only the first bytes of a request restart the clock, so sending a little at a time does
        // not extend it. With a prazoPedidoMs of 10000, first bytes at 9000 ms put the cutoff at
        // 19000 ms.
        if (!*emPedido) {
            *emPedido = true;
            relogio->start(cfg.prazoPedidoMs);
        }
    });
    connect(s, &QTcpSocket::bytesWritten, s, [s, relogio, recebidos, emPedido, &cfg] {
        // A large answer leaves in several writes; only when the last one is out do the counters
        // reset and the idle time begin.
        if (s->bytesToWrite() > 0)
            return;
        *recebidos = 0;
        *emPedido = false;
        relogio->start(cfg.ociosoMs);
    });
    relogio->start(cfg.prazoPedidoMs);
}

ServidorWeb::ServidorWeb(ConsoleWeb& console, QObject* pai)
    : QAbstractHttpServer(pai), console_(console), ouvinte_(new OuvinteWeb(console, this)) {}

bool ServidorWeb::inicia(QString* erro) {
    const ConfigWeb& cfg = console_.config();
    if (cfg.tls()) {
        QFile fc(cfg.certificado), fk(cfg.chave);
        if (!fc.open(QIODevice::ReadOnly) || !fk.open(QIODevice::ReadOnly)) {
            *erro = QStringLiteral("não foi possível ler [Web] Certificado ou Chave");
            return false;
        }
        const QSslCertificate certificado(fc.readAll(), QSsl::Pem);
        const QByteArray pem = fk.readAll();
        // The key type is not known beforehand, so the same PEM bytes are tried as RSA and then as
        // EC.
        QSslKey chave(pem, QSsl::Rsa, QSsl::Pem);
        if (chave.isNull())
            chave = QSslKey(pem, QSsl::Ec, QSsl::Pem);
        if (certificado.isNull() || chave.isNull()) {
            *erro = QStringLiteral("[Web] Certificado ou Chave não é um PEM válido");
            return false;
        }
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.setLocalCertificate(certificado);
        c.setPrivateKey(chave);
        c.setPeerVerifyMode(QSslSocket::VerifyNone);
        // Has to come before listen(), or a first connection could be accepted without TLS.
        ouvinte_->defineTls(c);
    }
    if (!ouvinte_->listen(cfg.endereco, cfg.porta)) {
        *erro = QStringLiteral("não foi possível escutar em %1:%2: %3")
                    .arg(cfg.endereco.toString())
                    .arg(cfg.porta)
                    .arg(ouvinte_->errorString());
        return false;
    }
    // bind() expects a server that is already listening, hence its place after listen().
    bind(ouvinte_);
    return true;
}

// Asks the listener instead of the configuration, so a configured 0 yields the port really in use.
quint16 ServidorWeb::porta() const {
    return ouvinte_->serverPort();
}

bool ServidorWeb::handleRequest(const QHttpServerRequest& pedido, QTcpSocket* socket) {
    PedidoWeb p;
    p.metodo = metodo(pedido.method());
    p.caminho = pedido.url().path();
    p.consulta = pedido.query();
    // Header names are case-insensitive in HTTP; storing them in lower case lets ConsoleWeb look
    // them up in one form.
    for (const auto& [nome, valor] : pedido.headers())
        p.cabecalhos.insert(nome.toLower(), valor);
    p.corpo = pedido.body();
    p.origem = pedido.remoteAddress();
    const RespostaWeb r = console_.atende(p);
    QHttpServerResponder resp = makeResponder(pedido, socket);
    resp.writeStatusLine(QHttpServerResponder::StatusCode(r.status));
    resp.writeHeader("Content-Type", r.tipo);
    resp.writeHeader("Content-Length", QByteArray::number(r.corpo.size()));
    for (const auto& [nome, valor] : r.cabecalhos)
        resp.writeHeader(nome, valor);
    resp.writeBody(r.corpo);
    // Tells Qt HttpServer that the request was answered; false would make it call missingHandler,
    // which writes a 404 to the same socket.
    return true;
}

void ServidorWeb::missingHandler(const QHttpServerRequest& pedido, QTcpSocket* socket) {
    makeResponder(pedido, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

} // namespace kolvane::web
