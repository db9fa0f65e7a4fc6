#include "platform/espera.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <limits>

namespace kolvane {
namespace {
int profundidade = 0;
struct Nivel {
    Nivel() { ++profundidade; }
    ~Nivel() { --profundidade; }
};
} // namespace

int ProfundidadeEspera() {
    return profundidade;
}

void ProcessaMensagens() {
    Nivel n;
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

namespace {
bool espera(int ms, const std::function<bool()>& pronto, const bool* pedidoEncerrar, bool fatiar) {
    Nivel n;
    QElapsedTimer t;
    t.start();
    const bool comLaco = QCoreApplication::instance() && QThread::currentThread() == qApp->thread();
    // processEvents with a time limit never sleeps (it spins); waiting for more events sleeps
    // until the next one. Every event is followed by a look at the condition and the stop
    // request, so the timer only bounds the sleep: to the end of the wait when nothing but
    // events can change the outcome, to a short slice when a condition may change elsewhere.
    QTimer despertador;
    despertador.setSingleShot(true);
    despertador.setTimerType(Qt::PreciseTimer);
    for (;;) {
        if (pronto && pronto())
            return true;
        if (pedidoEncerrar && *pedidoEncerrar)
            return false;
        const qint64 resta = ms - t.elapsed();
        if (resta <= 0)
            return false;
        if (comLaco) {
            const qint64 fatia = fatiar ? qMin<qint64>(resta, 5) : resta;
            if (!despertador.isActive() || despertador.remainingTime() > fatia)
                despertador.start(int(qMin<qint64>(fatia, std::numeric_limits<int>::max())));
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        } else {
            QThread::msleep(1);
        }
    }
}
} // namespace

bool Espera(int ms, const std::function<bool()>& pronto, const bool* pedidoEncerrar) {
    return espera(ms, pronto, pedidoEncerrar, bool(pronto));
}

bool EsperaEvento(int ms, const std::function<bool()>& pronto, const bool* pedidoEncerrar) {
    return espera(ms, pronto, pedidoEncerrar, false);
}

} // namespace kolvane
