#pragma once
// The engine object: the collector's state with every subsystem, and the timers that drive it
// (general 50 ms, fast 20 ms, the idle check and the identification queue's second). It runs the
// same with a window or without one: the main window attaches as the view and detaches when it
// closes; without a display nothing here creates a widget.
#include "collector/shell/coletor.h"
#include "collector/shell/vista_retida.h"

#include <QObject>
#include <QTimer>

namespace kolvane {

class Motor : public QObject {
    Q_OBJECT
public:
    // Runs the window-creation steps and starts the timers; the start-up sequence follows on the
    // tenth general tick.
    explicit Motor(QObject* pai = nullptr);

    Coletor& coletor() { return c_; }

    // A window attaches as the view and at once shows what the engine showed before it came.
    void liga(Vista& janela);
    void desliga(const Vista& janela);
    Vista* janela() const { return vista_.janela(); }

    // The close confirmation, then the end of the run: the timers stop and the event loop is
    // asked to end with the exit code. True when the collector ends; once ended, true at once.
    bool fecha();
    bool encerrado() const { return fechado_; }

public slots:
    // SIGTERM/SIGINT: the orderly end of a system session without confirmation, then the end.
    void encerraSessao();

signals:
    // The session end waits for an open prompt: a window refuses it so that the prompt returns.
    void recusaPrompt();
    // The run ended; a window still open closes.
    void fim();

private:
    VistaRetida vista_;
    Coletor c_;
    QTimer timerGeral_, temporizador_, ocioso_, timerIDAss_;
    int tentativasFim_ = 0;
    bool fimSessao_ = false;
    bool fechado_ = false;
};

} // namespace kolvane
