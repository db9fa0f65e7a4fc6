#pragma once
// State of the exchange link: transports, reception, collection cycle. Owned by the link.
#include <QByteArray>
#include <array>
#include <cstdint>

namespace kolvane {

struct Enlace {
    bool SocketZUNIAtivo = false;
    bool RespostaRecebida = false; // an answer block arrived for the current request
    bool MaisBilhetes = false;     // bit 7 of the last ticket block's count byte
};

} // namespace kolvane
