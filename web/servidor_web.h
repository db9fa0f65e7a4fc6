#pragma once
// The HTTP side of the console: Qt HttpServer parses, ConsoleWeb answers. Connections come
// through our own listener, which refuses peers outside [Web] ClientesPermitidos before a byte
// is parsed, caps the connections, and closes one whose request is too large or too slow (the
// integration server's bounds), with TLS when [Web] Certificado and Chave are given.
#include "web/console_web.h"

#include <QAbstractHttpServer>
#include <QSslConfiguration>
#include <QTcpServer>

namespace kolvane::web {

class OuvinteWeb : public QTcpServer {
    Q_OBJECT
public:
    OuvinteWeb(const ConsoleWeb& console, QObject* pai = nullptr);
    // TLS for every connection from now on.
    void defineTls(const QSslConfiguration& c) {
        tls_ = c;
        usaTls_ = true;
    }
    int conexoes() const { return conexoes_; }

protected:
    void incomingConnection(qintptr descritor) override;

private:
    void vigia(QTcpSocket* s);
    void entrega(QTcpSocket* s);
    const ConsoleWeb& console_;
    QSslConfiguration tls_;
    bool usaTls_ = false;
    int conexoes_ = 0;
};

class ServidorWeb : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit ServidorWeb(ConsoleWeb& console, QObject* pai = nullptr);
    // Listens on the configured address and port (0: any free port, for tests); false with the reason.
    bool inicia(QString* erro);
    quint16 porta() const;
    OuvinteWeb* ouvinte() const { return ouvinte_; }

protected:
    bool handleRequest(const QHttpServerRequest& pedido, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& pedido, QTcpSocket* socket) override;

private:
    ConsoleWeb& console_;
    OuvinteWeb* ouvinte_;
};

} // namespace kolvane::web
