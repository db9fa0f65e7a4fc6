#pragma once
// Section [Web] of TARVEL.INI: where the console listens, who may connect, the login.
#include <QHostAddress>
#include <QString>
#include <QStringList>

namespace kolvane {
class ArquivoIni;
}
namespace kolvane::web {

struct ConfigWeb {
    QHostAddress endereco = QHostAddress(QHostAddress::LocalHost);
    quint16 porta = 8480;
    QString clientesPermitidos = QStringLiteral("127.0.0.0/8, ::1"); // the integration server's form
    QString certificado, chave;                                      // PEM files; both given: HTTPS
    QString usuario = QStringLiteral("admin");
    QString senha; // the PBKDF2 hash written by kolvane-admin web-senha
    int sessaoMinutos = 30;
    // Other program folders (sites of one central PostgreSQL) whose collectors "Estado" and /metrics show
    // too.
    QStringList sitios;
    // Bounds of one connection (the integration server's kind): tests shorten the times.
    int prazoPedidoMs = 10000; // a request must arrive whole within this
    int ociosoMs = 60000;      // a connection idle this long is closed
    int maxPedido = 64 * 1024; // bytes of one request, headers and body
    int maxConexoes = 64;
    bool tls() const { return !certificado.isEmpty() && !chave.isEmpty(); }
};

// Reads the section; a value that does not read keeps its default and is named in *avisos.
ConfigWeb LeConfigWeb(const ArquivoIni& ini, QStringList* avisos);

} // namespace kolvane::web
