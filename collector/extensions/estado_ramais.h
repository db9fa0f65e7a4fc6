#pragma once
// State of extension control and of the service post that lives for the whole run (member
// `ramais` of Coletor).
#include <memory>
#include <QByteArray>
#include <QSet>
#include <QString>

class QLibrary;
class QTimer;

namespace kolvane {

struct EstadoRamais {
    // The automatic control is running: the collection countdown text is not refreshed.
    bool ControleEmCurso = false;
    // A "PSI" message asked for the control; its extension text gets the "OK " reply.
    bool PedidoPSI = false;
    QString RamalPSI;
    // The last text a notification client sent (not a bridge frame, not "PSI"); a newer one
    // replaces it before the general timer serves it.
    QByteArray TextoRecebido;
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

    // Causes already reported in the operation log, so that each is logged once.
    QSet<QString> FalhasRelatadas;
};

} // namespace kolvane
