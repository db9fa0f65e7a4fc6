/*
 * Plays the device's side of the link. Abre, Envia and Chega queue their effects on the event
 * loop, while Fecha and Cai report a lost connection at once. The opening counter geracao_ ties
 * queued bytes to the connection they were meant for.
 */
#include "support/transporte_roteirizado.h"

#include <QTimer>

namespace kolvane::teste {

bool TransporteRoteirizado::Abre() {
    ++aberturas;
    ++geracao_;
    if (!abre)
        return false;
    if (!conecta) {
        aberto_ = true;
        return true;
    }
    conectando_ = true;
    QTimer::singleShot(0, vida_.get(), [this] {
        // Fecha may have run before this queued step; it clears conectando_, and the connection is
        // then not announced.
        if (!conectando_)
            return;
        conectando_ = false;
        aberto_ = true;
        avisa(Conectado);
    });
    return true;
}

void TransporteRoteirizado::Fecha() {
    ++fechamentos;
    ++geracao_;
    const bool estava = aberto_;
    aberto_ = conectando_ = false;
    // As a socket aborted while connected says.
    if (estava && conecta)
        avisa(Desconectado);
}

bool TransporteRoteirizado::Envia(const QByteArray& quadro) {
    if (!aberto_)
        return false;
    enviados.push_back(quadro);
    if (responde)
        entrega(responde(quadro));
    return true;
}

void TransporteRoteirizado::Chega(const QByteArray& bytes) {
    entrega(bytes);
}

void TransporteRoteirizado::Cai() {
    if (!aberto_)
        return;
    aberto_ = false;
    avisa(Desconectado);
}

void TransporteRoteirizado::entrega(const QByteArray& bytes) {
    // With pedaco 4, ten bytes arrive as 4, 4 and 2. An empty answer queues nothing.
    const int n = pedaco > 0 ? pedaco : int(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); i += n) {
        const QByteArray parte = bytes.mid(i, n);
        QTimer::singleShot(0, vida_.get(), [this, parte, g = geracao_] {
            if (g == geracao_)
                recebe(parte);
        });
    }
}

} // namespace kolvane::teste
