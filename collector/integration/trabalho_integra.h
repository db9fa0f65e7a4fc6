#pragma once
// The integration object's worker, ExecutaIntegra.
//
// Threading contract:
// - The worker thread only keeps the rhythm: it sleeps 20 ms between passes and checks its
//   stop flag. Each pass (PassoExecutaIntegra: the Estado table, the main-thread step
//   PassoIntegra, the run limit) runs on the main thread through a blocking queued call, so
//   the queues, the sockets, the database and the programming image are touched by the main
//   thread only. The queues are also filled by the main thread between passes; reading them
//   from the worker would race with those appends.
// - Crossing threads: the stop flag (atomic) and the pass result returned by the blocking call.
// - Stopping: ParaTrabalhoIntegra sets the flag and waits, delivering only the calls already
//   posted to the worker's object, which return at once once the flag is set.
#include <QStringList>
#include <QThread>

#include <atomic>
#include <cstdint>

namespace kolvane {

class Integrador;

enum class FilaIntegracao { Ramais, Codigos, Despertador, Diversos, Envio };
QStringList& Fila(Integrador& c, FilaIntegracao f);

// Queues an entry, or keeps it aside while a run is going (it joins the next run). While a
// batch is being checked the entry is held until ConfirmaLoteColetado.
void EnfileiraIntegracao(Integrador& c, FilaIntegracao f, const QString& entrada);
// The end of a batch's check: an accepted batch queues the entries it held, a refused one none.
void ConfirmaLoteColetado(Integrador& c, bool aceito);

// Milliseconds of a monotonic clock, wrapping like a tick count.
uint32_t TicksIntegracao();

enum class FimPasso { Continua, Fim, NovaExecucao };
// The start of a run: Prazo = agora + 10 000, Estado = 1.
void IniciaExecucaoIntegra(Integrador& c, uint32_t agora);
// One pass of the run at tick `agora`.
FimPasso PassoExecutaIntegra(Integrador& c, uint32_t agora);
// The end of the worker: the four operation queues are cleared; entries kept aside join the
// queues, and when the batch in execution is over the next waiting one is taken. True when a
// start was asked for meanwhile, so a new run follows at once.
bool TerminaIntegra(Integrador& c);

class TrabalhoIntegra : public QThread {
public:
    explicit TrabalhoIntegra(Integrador& c) : c_(c) {}
    std::atomic<bool> parar{false};

protected:
    void run() override; // ExecutaIntegra

private:
    Integrador& c_;
};

// Stops the worker thread (when there is one) without leaving a call of it pending.
void ParaTrabalhoIntegra(Integrador& c);

} // namespace kolvane
