/*
 * Carries a signal out of its handler: the handler writes its number as one byte into a socket
 * pair, and the notifier on the other end reads it in the event loop, where emitting is allowed.
 */
#include "platform/sinais.h"

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kolvane {
namespace {
int par[2] = {-1, -1};

void trata(int sinal) {
    const unsigned char b = static_cast<unsigned char>(sinal);
    [[maybe_unused]] const ssize_t n = ::write(par[1], &b, 1);
}
} // namespace

SinaisEncerramento::SinaisEncerramento(QObject* pai) : QObject(pai) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par) != 0)
        return;
    ::fcntl(par[1], F_SETFL, O_NONBLOCK);
    notificador_ = std::make_unique<QSocketNotifier>(par[0], QSocketNotifier::Read);
    connect(notificador_.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char b = 0;
        if (::read(par[0], &b, 1) == 1)
            emit pedidoEncerramento(int(b));
    });
    // Set up last, so the pair exists before a handler can write to it.
    struct sigaction sa {};
    sa.sa_handler = trata;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
}

SinaisEncerramento::~SinaisEncerramento() {
    struct sigaction sa {};
    // Default actions return first, so no handler writes to a closed descriptor.
    sa.sa_handler = SIG_DFL;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
    // Must go before the descriptor it watches is closed.
    notificador_.reset();
    for (int& fd : par) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace kolvane
