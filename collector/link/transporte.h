#pragma once
// Moving bytes between the collector and the exchange: the serial port or the CTI server's
// socket, the reception handlers, the passive line, the DTR line, the CTI login and keep-alive,
// and the local bridge server. Every wait runs pending events and ends at once on PedidoEncerrar.
#include <cstddef>
#include <cstdint>
#include <QByteArray>
#include <QString>

class QTcpSocket;

namespace kolvane {
class Comunicador;
// Why a serial device did not open, in the administrator's terms: it does not exist, the user
// lacks the device's group (named), or another program holds it; else Qt's own text.
QString MotivoFalhaSerial(const QString& dispositivo, int erroPorta, const QString& textoPorta);
// Opens the serial port or the CTI socket as configured, the transport and its dialogue chosen
// here until the next opening; false when it could not be opened (the alert has then been raised).
bool AbreComunicacao(Comunicador& c);
void FechaComunicacao(Comunicador& c);
// The fast timer's DTR pulse on the serial line (DTR low for 500 ms, then high again).
void PulsoDTR(Comunicador& c);
// The local bridge server ServerSocket1 on "PortaServidor" (the service post, the text commands
// and the bridge all come through it). A port it cannot listen on is said once on the log and
// standard error, kept for the status file, and tried again every minute by VerificaServidorTunel.
void AbreServidorTunel(Comunicador& c);
void FechaServidorTunel(Comunicador& c);
constexpr int IntervaloRetentativaServidor = 60; // seconds
void VerificaServidorTunel(Comunicador& c);
// Why the server does not listen; empty while it does (or was never opened).
QString FalhaServidorTunel(const Comunicador& c);
// One whole message of the CTI server (as the socket reader delivers it), dispatched by its type.
void TrataMensagemCTI(Comunicador& c, const QByteArray& m);
// Forwards the pending bridge frame to the exchange.
void EncaminhaTunel(Comunicador& c);
// Hands an exchange's answer to the bridge client that asked for it.
void RespondeClienteTunel(Comunicador& c, const QByteArray& quadro);
// One read of a bridge-server client (`doTunel`: this client holds the bridge request): a bridge
// frame, the rest of the held request, or a text for the service post and the text commands.
// True when the read went to the bridge; its client then holds the request. A text remembers
// `origem`, the client it came from, for its replies.
bool RecebeLeituraServidor(Comunicador& c, bool doTunel, const QByteArray& dados,
                           QTcpSocket* origem = nullptr);

// CTI keep-alive every half "Limite Refresh" while the socket is up.
void IniciaKeepAlive(Comunicador& c);
void ParaKeepAlive(Comunicador& c);

// Reads block `codigo` and stores it (InterpretaBloco); `esperado` is the whole answer's length
// (TamanhoDados with envelope). False when no sound answer came in time.
bool LeBloco(Comunicador& c, uint8_t codigo, size_t esperado);
// Sends a frame; with `esperaConfirmacao` waits for the exchange's acknowledgement.
bool EnviaQuadro(Comunicador& c, bool esperaConfirmacao, const QByteArray& quadro);
// Writes block `codigo` from the programming image: two attempts, with the commit 208 after
// the follow-up block where the exchange needs it.
bool EscreveBloco(Comunicador& c, uint8_t codigo);
// Acknowledges (or rejects) a received ticket block on a serial link; with `agenda`, a pending
// extension reprogramming is requested.
void Confirma(Comunicador& c, bool aceito, bool agenda);
// Sends bytes on the link as they are, over the transport chosen when it opened: serial byte by
// byte (legacy with the "TATRBytes" pause before each), CTI in one write. False when not open.
bool EnviaBytes(Comunicador& c, const QByteArray& bytes);

// Whether the serial port or the CTI socket is open (for tests and status).
bool PortaSerialAberta(Comunicador& c);
bool SocketZUNIConectado(Comunicador& c);
// The bridge server is also the notification server of the service post and the text commands:
// whether it has a connection, and a text sent to the first one (false when there is none).
bool NotificacaoConectada(Comunicador& c);
bool EnviaNotificacao(Comunicador& c, const QString& texto);
// The port the bridge server listens on (0 when closed).
uint16_t PortaServidorTunel(Comunicador& c);
} // namespace kolvane
