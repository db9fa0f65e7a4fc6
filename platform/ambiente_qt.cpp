#include "platform/ambiente_qt.h"

#include <cstdlib>
#include <QByteArray>
#include <sys/stat.h>
#include <unistd.h>

namespace kolvane {
namespace {

// Ours alone: a real folder (not a link), owned by this user, mode 0700 as Qt demands.
bool pastaPrivada(const QByteArray& p) {
    struct stat s {};
    return !p.isEmpty() && ::lstat(p.constData(), &s) == 0 && S_ISDIR(s.st_mode) && s.st_uid == ::geteuid() &&
           (s.st_mode & 0777) == 0700;
}

bool gravavel(const QByteArray& p) {
    struct stat s {};
    return !p.isEmpty() && ::stat(p.constData(), &s) == 0 && S_ISDIR(s.st_mode) &&
           ::access(p.constData(), W_OK | X_OK) == 0;
}

// A folder of this user under the temporary folder: the fixed name when it is ours (or can be
// made), else a fresh one, so that a folder planted by someone else is never used.
QByteArray criaPastaPrivada(const char* nome) {
    QByteArray tmp = qgetenv("TMPDIR");
    if (!gravavel(tmp))
        tmp = "/tmp";
    const QByteArray fixa = tmp + '/' + nome + '-' + QByteArray::number(uint(::geteuid()));
    struct stat s {};
    if (::mkdir(fixa.constData(), 0700) == 0 ||
        (::lstat(fixa.constData(), &s) == 0 && S_ISDIR(s.st_mode) && s.st_uid == ::geteuid())) {
        ::chmod(fixa.constData(), 0700);
        if (pastaPrivada(fixa))
            return fixa;
    }
    QByteArray modelo = fixa + "-XXXXXX";
    if (::mkdtemp(modelo.data()))
        return modelo;
    return {};
}

} // namespace

QString PastaExecucaoPrivada() {
    const QByteArray p = qgetenv("XDG_RUNTIME_DIR");
    return pastaPrivada(p) ? QString::fromLocal8Bit(p) : QString();
}

bool PreparaAmbienteQt() {
    const bool semTela =
        qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (semTela && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!pastaPrivada(qgetenv("XDG_RUNTIME_DIR"))) {
        const QByteArray p = criaPastaPrivada("kolvane-runtime");
        if (!p.isEmpty())
            qputenv("XDG_RUNTIME_DIR", p);
    }
    // Without TZ the C library checks /etc/localtime at every local-time conversion, and the
    // collector converts the clock for every call it prices.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    if (!gravavel(qgetenv("HOME")) && !gravavel(qgetenv("XDG_CACHE_HOME"))) {
        const QByteArray p = criaPastaPrivada("kolvane-cache");
        if (!p.isEmpty())
            qputenv("XDG_CACHE_HOME", p);
    }
    return semTela;
}

} // namespace kolvane
