#pragma once
// State of the exchange link: transports, reception, collection cycle. Owned by the link.
#include "collector/link/recepcao_serial.h"

#include <array>
#include <cstdint>
#include <memory>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

class QTimer;

namespace kolvane {

class Comunicador;
class Transporte;     // interface_transporte.h
class Dialogo;        // dialogo.h
struct ServidorTunel; // the bridge server's socket and clients (servidor_tunel.cpp)

struct Enlace {
    // CTI blocks the pipeline could not store yet, oldest first: the server is not asked for more.
    QList<QByteArray> BlocosRetidos;
    bool SocketZUNIAtivo = false;
    bool RespostaRecebida = false;      // BlocoRecebido: an answer arrived for the current ticket request
    bool MaisBilhetes = false;          // bit 7 of the last ticket block's count byte
    bool ColetaDevida = false;          // a ticket request is due and waits for no answer pending
    uint8_t CodigoSeguinte = 0;         // follow-up code of the block selector run last (0 when none)
    bool ReprogramarBilhetagem = false; // the ticketing options are to be written to the exchange
    QString RamalLimite; // extension control named it to be blocked after this ticket block; empty: none
    // Extensions waiting for their reprogramming, each with the general-timer ticks left of the
    // pause before it, in the order they were named.
    struct RamalEmPausa {
        QString ramal;
        int ticks = 0;
    };
    QList<RamalEmPausa> RamaisEmPausa;
    int BlocosEmEntrega = 0; // ticket blocks being handed to the pipeline right now
    QString MotivoSerial;    // why the serial port last failed to open, for the alert; empty when it opened

    // Serial reception: the buffer block reads watch, and the passive line.
    RecepcaoAtiva Rx;
    RecepcaoPassiva RxPassiva;
    bool SerialOcupada = false;
    QByteArray EntradaSerial;   // bytes that came while the serial handler ran, taken by its loop
    qint64 TempoPipelineMs = 0; // time spent handing ticket blocks to the pipeline (for measurements)

    // CTI: receive buffer, the answer-arrived flag of a block read, the 0x18 acknowledgement.
    QByteArray RxCTI;
    int ContagemRxCTI = 0; // length of the last block answer over the CTI server
    bool RespostaBloco = false;
    bool ConfirmacaoCTI = false;
    uint8_t EstadoCTI = 0; // status byte of the last 0x18 acknowledgement (6 accepted); 0: none since cleared
    bool LoginEnviado = false;
    bool KeepAlive = false;
    bool LendoCTI = false;
    QByteArray EntradaCTI; // bytes not yet taken into RxCTI

    // Bridge: the client's request as received.
    BufferTunel Tunel;

    // Service-post line states by entry (0xBB: not yet reported).
    std::array<uint8_t, 47> EstadoLinhasPSI = [] {
        std::array<uint8_t, 47> a{};
        a.fill(0xBB);
        return a;
    }();

    // The transport of each link, made on first use (a test may put its own in first), and the
    // one chosen with its dialogue when the link last opened.
    std::shared_ptr<Transporte> serial, cti;
    Transporte* transporte = nullptr;
    const Dialogo* dialogo = nullptr;
    std::shared_ptr<QTimer> keepAlive;
    std::shared_ptr<ServidorTunel> servidor;
};

} // namespace kolvane
