#pragma once
// A transport with no device for the link's tests: it keeps what the link sent and answers from a
// script, every arrival coming through the event loop as a port's or a socket's does. Put into
// `c.enlace.serial` or `c.enlace.cti` before the link opens; the real dialogue then runs over it.
#include "collector/link/interface_transporte.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kolvane::teste {

class TransporteRoteirizado final : public Transporte {
public:
    // The answer to a frame sent (empty: none), and how many bytes each arrival carries (0: all at
    // once).
    std::function<QByteArray(const QByteArray&)> responde;
    int pedaco = 0;
    // What Abre answers, and whether a connection then follows (a socket's Conectado).
    bool abre = true;
    QString falha = QStringLiteral("o dispositivo não existe");
    bool conecta = false;

    std::vector<QByteArray> enviados;
    std::vector<bool> dtr; // every change asked of the modem line
    int aberturas = 0;
    int fechamentos = 0;

    bool Abre() override;
    void Fecha() override;
    bool Aberto() const override { return aberto_; }
    bool Conectando() const override { return conectando_; }
    bool Envia(const QByteArray& quadro) override;
    void DefineDTR(bool alto) override { dtr.push_back(alto); }
    QString Falha() const override { return falha; }

    // Bytes the exchange sends unasked, through the event loop.
    void Chega(const QByteArray& bytes);
    // The other side closes the connection; what it sent before still arrives, as a socket's
    // buffered bytes do. A close of the link's own drops them.
    void Cai();

private:
    void entrega(const QByteArray& bytes);
    std::unique_ptr<QObject> vida_ = std::make_unique<QObject>(); // arrivals die with the transport
    bool aberto_ = false;
    bool conectando_ = false;
    int geracao_ = 0; // arrivals of an earlier opening are dropped
};

} // namespace kolvane::teste
