#pragma once
// Service-post cabins: charging a cabin call into lgcabpsi, the "PSI:" messages to the counter
// module on the notification server, the line states the CTI server reports, what the server's
// clients send (bridge frames, "PSI" requests, text commands), the operator login and the
// opening of the post through TVPSIDLL.DLL. Main thread only.
#include "collector/records/cobranca.h"
#include <functional>
#include <optional>
#include <QByteArray>
#include <QDate>
#include <QVariantList>

#include "collector/extensions/controle_ramais.h"
#include <QList>
#include <QString>
#include <QStringList>

class QTcpSocket;

namespace kolvane {
class GestorRamais;
class Transacao;
struct CallRecord;

// What the credit and the cabin charge need of a call, from its record or from its LIGTMP row
// (a row that waited for DBDados is charged when it is written).
struct ChamadaCobrada {
    QString tronco, ramal, ndisc, hora, dura, codigo, opera;
    QString ramalBruto; // as the record holds it, for lgcabpsi
    QDate data;
    double valor = 0;
    int tipo = 0; // as the archive keeps it
    int codpre = 0;
};
ChamadaCobrada CobradaDoRegistro(const CallRecord& r);
// The 19 values of a LIGTMP row, in its column order.
ChamadaCobrada CobradaDaLinhaLigTmp(const QVariantList& valores);

// The credit (with `credito`) and the cabin charge (with `cabine`) of one call: read from table
// ramal first, outside any transaction (a failed read must not undo the caller's), then written
// inside `t`, the transaction of the call's LIGTMP row: both or neither.
struct CabinePreparada {
    bool cobrar = false;
    double valorExtra = 0, textras = 0;
};
struct CobrancaPreparada {
    ChamadaCobrada ch;
    CreditoPreparado credito;
    CabinePreparada cabine;
};
CobrancaPreparada PreparaCobranca(GestorRamais& c, const ChamadaCobrada& ch, bool credito, bool cabine);
// False when a write failed (the transaction is then lost).
bool GravaCobranca(Transacao& t, const CobrancaPreparada& p);
// After the commit: the extension that reached a limit is named for the block, the "01" message.
void AposCobranca(GestorRamais& c, const CobrancaPreparada& p);
// The same as the records store it: prepared now, written and told through the charge.
Cobranca CobrancaDe(GestorRamais& c, const ChamadaCobrada& ch, bool credito, bool cabine);

// Charges the cabin of the call `r` in a transaction of its own: the lgcabpsi row
// and rml_textras, then message "01" (the store does the same inside the LIGTMP transaction).
void CobraCabine(GestorRamais& c, const CallRecord& r);
// The extra of a cabin call: tipocab 1 extra per started minute, 2 extra per call, else 0.
double ExtraCabine(int tipocab, double extra, const QString& dura);

// "PSI:" + code + ";" + extension (each cut to 5) to the first client, only while the post is
// open and a client is connected; then the pause.
void AvisaPSI(GestorRamais& c, const QString& codigo, const QString& ramal);
// A CTI line-state event of a channel (0 to 46, others ignored): the channel table keeps the
// extension position first seen on it; busy reports "02" for it, free "03" and forgets it.
void EventoLinhaPSI(GestorRamais& c, int canal, uint8_t posicao, bool ocupado);
// A CTI extension-state event: "02" or "03" for the extension at that 0-based position.
void EventoRamalPSI(GestorRamais& c, uint8_t posicao, bool ocupado);

// What a notification client sent that is not a bridge frame: a "PSI" request (characters 7
// to 11 the extension) asks for the automatic control; any other text is a text command, kept
// until the general timer serves it, with the connection it came from (`origem`).
void RecebeTextoNotificacao(GestorRamais& c, const QByteArray& dados, QTcpSocket* origem = nullptr);

// Operators of table operador, as the login lists them.
struct OperadorPSI {
    int codigo = 0;
    QString nome;
};
QList<OperadorPSI> LeOperadores(GestorRamais& c);
// "nn - nome".
QString ItemOperador(const OperadorPSI& o);
// Whether the typed password (trimmed) is the stored one of that operator, descrambled.
bool ConfereSenhaOperador(GestorRamais& c, int codigo, const QString& digitada);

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
std::optional<int> LoginOperador(GestorRamais& c);
// Action "&PSI": login, then TVPSIDLL.DLL's AtivaPSI until the operator closes the post.
void AcaoPSI(GestorRamais& c);
// TimerPSIAuto: started after the connection sequence; fires once and runs the action.
void IniciaPSIAutomatico(GestorRamais& c);

} // namespace kolvane
