#pragma once
// The service manager's notification protocol: one datagram of "KEY=value" lines sent to the
// Unix socket named by NOTIFY_SOCKET (a path, or "@name" in the abstract namespace). Without the
// variable every call does nothing, so the collector runs the same way outside a service.
//
// READY=1 tells the manager that start-up is over; WATCHDOG=1 is the keep-alive it expects at
// least once per WATCHDOG_USEC when the unit has a watchdog (and WATCHDOG_PID, when set, is ours).
#include <chrono>
#include <QByteArray>
#include <QString>

namespace kolvane {

class NotificadorServico {
public:
    // Reads NOTIFY_SOCKET, WATCHDOG_USEC and WATCHDOG_PID of the environment now.
    NotificadorServico();

    bool ativo() const { return !socket_.isEmpty(); }
    // The watchdog period; zero when the unit has none.
    std::chrono::microseconds periodoWatchdog() const { return periodo_; }

    // READY=1 with a status text for `systemctl status`.
    bool pronto(const QString& estado);
    bool estado(const QString& estado);
    // WATCHDOG=1, at most once per quarter of the period, so calling it on every tick costs nothing.
    bool pulsoWatchdog();

private:
    bool envia(const QByteArray& mensagem);
    QByteArray socket_;
    std::chrono::microseconds periodo_{0};
    qint64 ultimoPulsoMs_ = -1; // on the process clock's monotonic reading; -1 before the first
};

} // namespace kolvane
