#pragma once
// Service-post cabins: charging a cabin call into lgcabpsi, the "PSI:" messages to the counter
// module on the notification server, the line states the CTI server reports, what the server's
// clients send (bridge frames, "PSI" requests, text commands), the operator login and the
// opening of the post through TVPSIDLL.DLL. Main thread only.
#include <functional>
#include <optional>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QTcpSocket;

namespace kolvane {
class Coletor;

// Charges the cabin of the call in c.reg.Registro (called by the store of LIGORI): the
// lgcabpsi row and rml_textras in one transaction, then message "01".
void CobraCabine(Coletor& c);
// The extra of a cabin call: tipocab 1 extra per started minute, 2 extra per call, else 0.
double ExtraCabine(int tipocab, double extra, const QString& dura);

// "PSI:" + code + ";" + extension (each cut to 5) to the first client, only while the post is
// open and a client is connected; then the pause.
void AvisaPSI(Coletor& c, const QString& codigo, const QString& ramal);
// A CTI line-state event of a channel (0 to 46, others ignored): the channel table keeps the
// extension position first seen on it; busy reports "02" for it, free "03" and forgets it.
void EventoLinhaPSI(Coletor& c, int canal, uint8_t posicao, bool ocupado);
// A CTI extension-state event: "02" or "03" for the extension at that 0-based position.
void EventoRamalPSI(Coletor& c, uint8_t posicao, bool ocupado);

// What a notification client sent that is not a bridge frame: a "PSI" request (characters 7
// to 11 the extension) asks for the automatic control; any other text is a text command, kept
// until the general timer serves it, with the connection it came from (`origem`).
void RecebeTextoNotificacao(Coletor& c, const QByteArray& dados, QTcpSocket* origem = nullptr);

// Operators of table operador, as the login lists them.
struct OperadorPSI {
    int codigo = 0;
    QString nome;
};
QList<OperadorPSI> LeOperadores(Coletor& c);
// "nn - nome".
QString ItemOperador(const OperadorPSI& o);
// Whether the typed password (trimmed) is the stored one of that operator, descrambled.
bool ConfereSenhaOperador(Coletor& c, int codigo, const QString& digitada);

// The windows of the service post, installed by the window layer; without them the login is
// cancelled and the screen is taken as wide enough. The tray item's mark goes through the Vista.
struct InterfacePostoServico {
    // The login dialog "Informe a senha": the chosen item and the typed password, or nullopt
    // on "&Cancela".
    std::function<std::optional<std::pair<QString, QString>>(const QStringList& itens)> pedeSenha;
    std::function<int()> larguraTela;
    // The application window handle handed to the modules.
    std::function<uintptr_t()> janela;
};
void instalaInterfacePostoServico(const InterfacePostoServico& i);
const InterfacePostoServico& interfacePostoServico();

// The login before opening the post: the operator number, or nullopt when it failed.
std::optional<int> LoginOperador(Coletor& c);
// Action "&PSI": login, then TVPSIDLL.DLL's AtivaPSI until the operator closes the post.
void AcaoPSI(Coletor& c);
// TimerPSIAuto: started after the connection sequence; fires once and runs the action.
void IniciaPSIAutomatico(Coletor& c);

} // namespace kolvane
