#pragma once
// The link subsystem: the exchange link's state, the programming image and the last reply's data,
// over the shared parts. What the link asks of the subsystems above it (the pipeline, extension
// control, the service post, account codes) goes through its hooks, wired by the collector.
#include "collector/core/nucleo.h"
#include "collector/link/enlace.h"
#include "collector/link/imagem_programacao.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>

class QTcpSocket;

namespace kolvane {

// What the link asks of the subsystems above it. Unset, a hook does nothing and a question
// gets the answer of a collector without that subsystem.
struct GanchosEnlace {
    // The pipeline: a ticket block received; true when each of its tickets is stored or kept.
    std::function<bool(std::span<const uint8_t>)> BlocoDeBilhetes;
    // The pipeline: the CTI blocks a hold kept, stored in order; false while one still cannot be.
    std::function<bool()> RepoeBlocosRetidos;
    // The pipeline: a text ticket line read on the passive serial link.
    std::function<void(const QByteArray&)> LinhaDeTexto;
    // Extension control.
    std::function<void()> ControleAutomaticoRamais;
    std::function<bool()> ControleRamaisEmCurso;
    std::function<bool(const QString& ramal, int posicao)> BloqueiaCategorias;
    std::function<void()> GravaTarefasRamais;
    // The service post and the notification server.
    std::function<void()> IniciaPSIAutomatico;
    std::function<void(int canal, uint8_t posicao, bool ocupado)> EventoLinhaPSI;
    std::function<void(uint8_t posicao, bool ocupado)> EventoRamalPSI;
    std::function<void(const QByteArray& dados, QTcpSocket* origem)> TextoNotificacao;
    std::function<void(bool)> ClienteTunelConectado;
    // Account codes: the table compared with the exchange's after a start.
    std::function<void()> ReconciliaCodigos;
};

class Comunicador : public Subsistema {
public:
    explicit Comunicador(Nucleo& n) : Subsistema(n) {}

    Enlace enlace;
    ImagemProgramacao imagem;
    // Data buffer of the last reply; a ticket block is a count byte then the tickets.
    std::array<uint8_t, 2048> DadosBloco{};
    GanchosEnlace ganchos;
};

} // namespace kolvane
