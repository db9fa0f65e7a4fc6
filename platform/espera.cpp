#include "platform/espera.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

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

bool Espera(int ms, const std::function<bool()>& pronto, const bool* pedidoEncerrar) {
    Nivel n;
    QElapsedTimer t;
    t.start();
    const bool comLaco = QCoreApplication::instance() && QThread::currentThread() == qApp->thread();
    for (;;) {
        if (pronto && pronto())
            return true;
        if (pedidoEncerrar && *pedidoEncerrar)
            return false;
        const qint64 resta = ms - t.elapsed();
        if (resta <= 0)
            return false;
        if (comLaco) {
            // processEvents with a time limit never sleeps (it spins); waiting for more events
            // sleeps until the next one, and a 5 ms slice timer bounds that sleep.
            QTimer fatia;
            fatia.setSingleShot(true);
            fatia.setTimerType(Qt::PreciseTimer);
            fatia.start(int(qMin<qint64>(resta, 5)));
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        } else {
            QThread::msleep(1);
        }
    }
}

} // namespace kolvane
