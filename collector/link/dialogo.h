#pragma once
// What the serial link and the CTI link do differently over their transport: opening it, reading
// a block, waiting for the acknowledgement of a written frame, answering a ticket block. The link
// chooses one dialogue with its transport when it opens, and asks it instead of the configuration.
// Only the link's own files include this.
#include "collector/link/interface_transporte.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kolvane {
class Comunicador;

class Dialogo {
public:
    virtual ~Dialogo() = default;
    // Opens the transport the way this link needs it; false when it could not (the alert has been
    // raised).
    virtual bool Abre(Comunicador& c) const = 0;
    // Sends `pedido`, the request of block `codigo`, and waits for the answer (`esperado` bytes with
    // its envelope on a serial line); true with the data in DadosBloco.
    virtual bool LeBloco(Comunicador& c, uint8_t codigo, const QByteArray& pedido, size_t esperado) const = 0;
    virtual bool EnviaQuadro(Comunicador& c, bool esperaConfirmacao, const QByteArray& quadro) const = 0;
    // Tells the exchange whether a ticket block was taken, where this link acknowledges blocks.
    virtual void Confirma(Comunicador& c, bool aceito, bool agenda) const = 0;
    // Sends the ticket request, the answer then arriving by itself.
    virtual void PedeBilhetes(Comunicador& c, const QByteArray& pedido) const = 0;
    // The connection sequence has ended well.
    virtual void Estabelecido(Comunicador& c) const = 0;
    // The first block went unanswered: true when the link was opened again with the other
    // protocol, to be tried once more.
    virtual bool TrocaProtocolo(Comunicador& c) const = 0;
    // The connection itself was lost while the sequence ran; its reconnection says so, not the
    // unanswered sequence.
    virtual bool ConexaoPerdida(const Comunicador& c) const = 0;
};

const Dialogo& DialogoSerial();
const Dialogo& DialogoCTI();
std::shared_ptr<Transporte> CriaTransporteSerial(Comunicador& c);
std::shared_ptr<Transporte> CriaTransporteCTI(Comunicador& c);

// The one place the configuration names the link: its transport and dialogue are chosen here
// when the link opens, and kept until it opens again.
void EscolheEnlace(Comunicador& c);
// The dialogue chosen when the link last opened; before any opening, the one configured.
const Dialogo& DialogoAtual(Comunicador& c);

// What both dialogues do with a received block.
// Hands the block to the pipeline, keeping the time it took apart from the link's own.
bool entregaBloco(Comunicador& c);
void copiaParaDadosBloco(Comunicador& c, const char* origem, qsizetype n);
// A ticket reply from its count byte on: copied, and the count bounded by the records the reply
// really carried, so that records left in DadosBloco by an earlier reply are never read again.
void copiaBilhetes(Comunicador& c, const char* desdeContagem, qsizetype n);

} // namespace kolvane
