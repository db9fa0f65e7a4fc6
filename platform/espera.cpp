#include "platform/espera.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

namespace kolvane {

void ProcessaMensagens() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool Espera(int ms, const std::function<bool()>& pronto, const bool* pedidoEncerrar) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (pronto && pronto())
            return true;
        if (pedidoEncerrar && *pedidoEncerrar)
            return false;
        const qint64 resta = ms - t.elapsed();
        if (resta <= 0)
            return false;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            int(qMin<qint64>(resta, 5)));
        else
            QThread::msleep(1);
    }
}

} // namespace kolvane
