/*
 * Builds the service manager's messages and sends each as one datagram on a socket opened and
 * closed for that send. The constructor takes the socket name and watchdog period from the
 * environment once; pronto(), estado() and pulsoWatchdog() then all go through envia() to
 * enviaPara(). Only pulsoWatchdog() keeps state between calls, the time of its last ping.
 */
#include "platform/notificacao_servico.h"

#include "platform/relogio.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kolvane {
namespace {

bool enviaPara(const QByteArray& socket, const QByteArray& mensagem) {
    if (socket.isEmpty())
        return false;
    sockaddr_un endereco{};
    endereco.sun_family = AF_UNIX;
    // "@name" is the abstract namespace: a leading NUL, and the length counts exactly the name.
    if (socket.size() >= qsizetype(sizeof(endereco.sun_path)) || (socket[0] != '/' && socket[0] != '@'))
        return false;
    // The structure was zeroed and the size check leaves at least one byte free, so a path ends in
    // NUL without copying one.
    std::memcpy(endereco.sun_path, socket.constData(), size_t(socket.size()));
    if (socket[0] == '@')
        endereco.sun_path[0] = '\0';
    const socklen_t tamanho =
        socklen_t(offsetof(sockaddr_un, sun_path) + size_t(socket.size()) + (socket[0] == '@' ? 0 : 1));
    // Never blocking: a manager that does not read must not stall the main cycle; a lost ping is
    // what a stalled manager would get anyway.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    ssize_t n;
    // A signal may interrupt the call before anything is sent; only that case is tried again.
    do {
        n = ::sendto(fd, mensagem.constData(), size_t(mensagem.size()), MSG_NOSIGNAL | MSG_DONTWAIT,
                     reinterpret_cast<const sockaddr*>(&endereco), tamanho);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n == ssize_t(mensagem.size());
}

QByteArray linhaEstado(const QString& estado) {
    // A line break would start another KEY=value field in the same datagram.
    QString s = estado;
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return "STATUS=" + s.toUtf8();
}

} // namespace

NotificadorServico::NotificadorServico() : socket_(qgetenv("NOTIFY_SOCKET")) {
    bool ok = false;
    const qlonglong usec = qEnvironmentVariable("WATCHDOG_USEC").toLongLong(&ok);
    const QString pid = qEnvironmentVariable("WATCHDOG_PID");
    // No WATCHDOG_PID means the period is for this process; another process's pid leaves periodo_
    // at zero, which turns pulsoWatchdog() off.
    const bool nosso = pid.isEmpty() || pid.toLongLong() == qlonglong(::getpid());
    if (ok && usec > 0 && nosso)
        periodo_ = std::chrono::microseconds(usec);
}

bool NotificadorServico::envia(const QByteArray& mensagem) {
    return enviaPara(socket_, mensagem);
}

bool NotificadorServico::pronto(const QString& estado) {
    return envia("READY=1\n" + linhaEstado(estado));
}

bool NotificadorServico::estado(const QString& estado) {
    return envia(linhaEstado(estado));
}

bool NotificadorServico::pulsoWatchdog() {
    if (periodo_.count() == 0 || !ativo())
        return false;
    // WATCHDOG_USEC=30000000 is 30000 ms, so pings go at least 7500 ms apart. False therefore also
    // means "not due yet", not just a failed send.
    const qint64 quarto = std::chrono::duration_cast<std::chrono::milliseconds>(periodo_).count() / 4;
    const qint64 agora = relogio().monotonicoMs();
    if (ultimoPulsoMs_ >= 0 && agora - ultimoPulsoMs_ < quarto)
        return false;
    // Noted before sending, so a failed ping waits for the next quarter too.
    ultimoPulsoMs_ = agora;
    return envia("WATCHDOG=1");
}

} // namespace kolvane
