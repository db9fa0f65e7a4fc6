#pragma once
// One way of carrying bytes between the collector and the exchange: the serial port, the CTI
// server's socket, or a test's scripted stand-in. The link chooses one when it opens and speaks
// its dialogue over it; the transport knows nothing of frames.
#include <QByteArray>
#include <QString>

#include <functional>

namespace kolvane {

class Transporte {
public:
    virtual ~Transporte() = default;
    // A port is open when this returns true (else Falha() says why); a socket has only begun to
    // connect, and Conectado follows.
    virtual bool Abre() = 0;
    virtual void Fecha() = 0;
    // Open (a socket: connected) and able to carry a frame.
    virtual bool Aberto() const = 0;
    // A socket whose connection is under way; a refused or lost one is neither this nor open.
    virtual bool Conectando() const { return false; }
    // Writes the frame as it is; false when not open.
    virtual bool Envia(const QByteArray& quadro) = 0;
    // The modem line of a serial port; transports without one ignore it.
    virtual void DefineDTR(bool) {}
    // Why the last opening failed, in the administrator's terms.
    virtual QString Falha() const { return {}; }

    // What the transport tells the link: bytes in the order they came, the connection made, lost
    // or failing (with the reason).
    std::function<void(const QByteArray&)> Recebidos;
    std::function<void()> Conectado;
    std::function<void()> Desconectado;
    std::function<void(const QString&)> Erro;

protected:
    void recebe(const QByteArray& bytes) {
        if (Recebidos && !bytes.isEmpty())
            Recebidos(bytes);
    }
    static void avisa(const std::function<void()>& f) {
        if (f)
            f();
    }
};

} // namespace kolvane
