#pragma once
// What the three transport files share and nothing else includes: the Qt objects behind the
// link, the small helpers every reception path uses, and the event handlers wired to the objects.
#include "collector/link/comandos.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdint>
#include <span>

namespace kolvane {
class Coletor;

// The Qt objects behind the link, created on first use and owned by the collector's state.
struct DispositivosEnlace {
    QSerialPort porta;   // VaComm1
    QTcpSocket socket;   // ClientSocket
    QTcpServer servidor; // ServerSocket1
    QList<QPointer<QTcpSocket>> clientes;
    QTimer keepAlive;
    bool passivo = false; // reception routed to the passive line handler
    bool lendoCTI = false;
    QPointer<QTcpSocket> clienteTunel; // the client whose bridge request is held
    bool servidorPedido = false;       // opened by the start-up, until closed
    QString falhaServidor;             // why listen failed; empty while it listens
    QDateTime tentativaServidor;
};

namespace enlace_interno {

DispositivosEnlace& dispositivos(Coletor& c);
Variante variante(const Coletor& c);
std::span<const uint8_t> bytesDe(const QByteArray& a);
// Hands the block to the pipeline, keeping the time it took apart from the link's own.
bool entregaBloco(Coletor& c);
void copiaParaDadosBloco(Coletor& c, const char* origem, qsizetype n);
// A ticket reply from its count byte on: copied, and the count bounded by the records the reply
// really carried, so that records left in DadosBloco by an earlier reply are never read again.
void copiaBilhetes(Coletor& c, const char* desdeContagem, qsizetype n);

// Serial transport (transporte_serial.cpp).
QString dispositivoSerial(const Coletor& c);
void defineDTR(DispositivosEnlace& d, bool alto);
bool enviaSerial(Coletor& c, const QByteArray& bytes);
void VaComm1RxChar(Coletor& c);
void VaComm1RxCharDCD(Coletor& c);

// CTI dispatch (despacho_cti.cpp).
void ClientSocketConnect(Coletor& c);
void ClientSocketRead(Coletor& c);

// Bridge server (servidor_tunel.cpp).
void RespondeClienteTunel(Coletor& c, const QByteArray& quadro);
// Wires a new client's events; connect, disconnect and error are the notification server's.
void ServerSocket1ClientConnect(Coletor& c, QTcpSocket* cliente);
void ServerSocket1ClientRead(Coletor& c, QTcpSocket* cliente);
void ServerSocket1ClientError(Coletor& c, QAbstractSocket::SocketError erro);

} // namespace enlace_interno
} // namespace kolvane
