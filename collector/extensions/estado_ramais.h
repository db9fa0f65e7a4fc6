#pragma once
// State of extension control and of the service post that lives for the whole run (member
// `ramais` of Coletor).
#include "collector/core/relator_uma_vez.h"

#include <memory>
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>

class QLibrary;
class QTcpSocket;
class QTimer;

namespace kolvane {

// A text command's run, served by the general timer a step at a time: the collection cycle goes
// on between the pauses its peer needs.
struct TrabalhoTexto {
    bool EmCurso = false;
    bool SeguraTarefa = false;   // this run set TarefaEmCurso; it lets go before the stored lines
    QPointer<QTcpSocket> Origem; // the connection the text came from: every reply goes there
    QStringList Respostas;       // replies waiting for their pause, in order
    bool FasesPendentes = false; // the exchange writes, once the replies before them went
    bool Categorias = false, Despertadores = false;
    bool Guardadas = false;      // stored ticket lines still to send (after "HABILITA BILHETAGEM")
    qint64 PosicaoGuardadas = 0; // bytes of the stored-lines file already taken
    qint64 ProximoEnvio = 0;     // monotonic ms before which nothing more goes out
};

struct EstadoRamais {
    // The automatic control is running: the collection countdown text is not refreshed.
    bool ControleEmCurso = false;
    // A "PSI" message asked for the control; its extension text gets the "OK " reply.
    bool PedidoPSI = false;
    QString RamalPSI;
    // The last text a notification client sent (not a bridge frame, not "PSI"); a newer one
    // replaces it before the general timer serves it.
    QByteArray TextoRecebido;
    QPointer<QTcpSocket> OrigemTexto; // the connection that sent TextoRecebido
    TrabalhoTexto Texto;
    // The connection that sent "HABILITA BILHETAGEM": the live "BIL:" lines go to it first.
    QPointer<QTcpSocket> DestinoBilhetes;
    // Some client is connected to the notification server (set on connect, cleared on any
    // disconnect, as the suite's module expects).
    bool ClienteConectado = false;
    // Pause after each text-command reply and each stored "BIL:" line, and after each "PSI:"
    // message; the peers of the suite pace themselves on them.
    int PausaRespostaMs = 500;
    int PausaPSIMs = 200;

    std::shared_ptr<QLibrary> BibliotecaCtrlRamal; // CTRLRAMAL.DLL, loaded on first use
    std::shared_ptr<QLibrary> BibliotecaPSI;       // TVPSIDLL.DLL, loaded on first use

    std::shared_ptr<QTimer> TimerPSIAuto; // one shot after the connection sequence

    RelatorUmaVez FalhasRelatadas;
};

} // namespace kolvane
