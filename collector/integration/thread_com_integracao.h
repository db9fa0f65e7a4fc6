#pragma once
// The background transfer of programming blocks (TransfereProgramacao starts it).
//
// Threading contract
// - ThreadCOMIntegracao::run() is the only code on the worker thread. It does nothing but pace
//   the transfer: every 50 ms it makes one blocking queued call onto the main thread
//   (QMetaObject::invokeMethod with Qt::BlockingQueuedConnection on the thread object, which
//   lives there) and that call runs PassagemTransferencia.
// - Everything else runs on the main thread inside that call: the Fase action, the check of
//   whether an answer is complete, SynchroFuncCOMTXRXIntegracao's sends, checks, decodes and
//   encodes, the step time-out. So the link, its buffers, the programming image and the
//   EstadoTransferencia held by the thread object are touched by the main thread only, and
//   the blocking call orders each pass after the one before it.
// - The one field read from other threads is c.imagem.ResultadoTransferencia (atomic): the
//   integration worker polls it.
// - Stopping: the destructor (main thread) raises an atomic flag, then waits for the worker
//   while delivering the pending queued call itself, which returns at once once the flag is
//   up; a stop request (PedidoEncerrar) leaves the pending steps unrun so that the step
//   time-out ends the transfer.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <QThread>

namespace kolvane {

class Integrador;

constexpr int LimitePassoMs = 4000;
constexpr int IntervaloPassagemMs = 50;

namespace fase {
constexpr uint8_t Concluida = 128;
constexpr uint8_t Recusada = 129;
constexpr uint8_t Esgotada = 144;
} // namespace fase

struct EstadoTransferencia {
    uint8_t DirecaoTransferencia = 0; // 0 write, 1 read then re-arm on model 15, 2 read before a write
    uint16_t TipoTransferencia = 0;   // 1 categories, 2 account codes, 3 wake-up calls, 4 clock
    uint8_t BlocoPrincipal = 255;     // 255: the model has no such block
    uint8_t BlocoSecundario = 0;      // 0: none
    uint8_t FaseTransferencia = 0;
    uint8_t PassoTransferencia = 0;
    int64_t PrazoPasso = 0;           // monotonic ms by which the current step must progress
    size_t TamanhoEsperado = 0;       // bytes the answer to the last send must reach
    bool ConfirmacaoEsperada = false; // the last send was a command (211, 208) that gets an acknowledgement
    bool SeguraTarefa = false;        // this transfer set TarefaEmCurso while its answer is out
};

// Fills `t` for a transfer (blocks of the type for the current model, the worker's first
// Fase) and clears the result; false when the model has no block for the type.
bool PreparaTransferencia(Integrador& c, uint8_t direcao, uint8_t tipo, EstadoTransferencia& t);

// One pass of the worker, on the main thread: the Fase action, then the pending step unless
// PedidoEncerrar is set, then the step time-out. Returns true while the transfer runs; when it
// ends it sets ResultadoTransferencia (1 at Fase 128, else 2).
// The link is one request at a time: a step that sends is held back (its time running) while a
// ticket answer is pending or a timer task holds the link; from a send until its answer is
// taken the transfer holds the link itself (TransferenciaNoEnlace, and TarefaEmCurso when free).
bool PassagemTransferencia(Integrador& c, EstadoTransferencia& t, int64_t agoraMs);

// The step named by PassoTransferencia (main thread); it sets the next Fase and PrazoPasso.
void SynchroFuncCOMTXRXIntegracao(Integrador& c, EstadoTransferencia& t, int64_t agoraMs);

// Gives back the link a transfer holds (its end, or its worker destroyed mid-step).
void LiberaEnlace(Integrador& c, EstadoTransferencia& t);

// Monotonic milliseconds, the clock of PrazoPasso.
int64_t TicksTransferencia();

class ThreadCOMIntegracao : public QThread {
public:
    ThreadCOMIntegracao(Integrador& c, const EstadoTransferencia& t);
    ~ThreadCOMIntegracao() override;
    // The state, for the main thread only.
    const EstadoTransferencia& estado() const { return t_; }
    // The last pass has run: the thread is ending or has ended (main thread only).
    bool terminou() const { return terminou_; }

protected:
    void run() override;

private:
    Integrador& c_;
    EstadoTransferencia t_;
    std::atomic<bool> parar_{false};
    bool terminou_ = false; // main thread only
};

} // namespace kolvane
