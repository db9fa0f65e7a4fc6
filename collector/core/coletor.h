#pragma once
// The collector's process-wide state, owned by the main window and handed to every operation.
// It needs no window: the window layer drives it through the tick handlers and sees it through
// the Vista seam. Each member is owned by the subsystem whose folder declares its type.
#include "collector/core/configuracao.h"
#include "collector/core/estado_principal.h"
#include "collector/core/vista.h"
#include "collector/extensions/estado_ramais.h"
#include "collector/identification/estado_identificacao.h"
#include "collector/integration/integracao.h"
#include "collector/link/enlace.h"
#include "collector/link/imagem_programacao.h"
#include "collector/maintenance/estado_manutencao.h"
#include "collector/records/registros.h"
#include "collector/tariff/tarifacao.h"
#include "platform/banco_dados.h"

#include <array>
#include <cstdint>

namespace kolvane {

class Coletor {
public:
    explicit Coletor(Vista* vista = nullptr) : vista_(vista ? vista : &vistaNula_) {}
    Coletor(const Coletor&) = delete;
    Coletor& operator=(const Coletor&) = delete;

    Vista& vista() { return *vista_; }
    void defineVista(Vista* v) { vista_ = v ? v : &vistaNula_; }

    EstadoPrincipal est;
    Configuracao cfg;
    BancoDados db;
    Enlace enlace;
    ImagemProgramacao imagem;
    // Data buffer of the last reply; a ticket block is a count byte then the tickets.
    std::array<uint8_t, 2048> DadosBloco{};
    Registros reg;
    Tarifacao tarifa;
    Integracao integracao;
    EstadoRamais ramais;
    EstadoIdentificacao ident;
    EstadoManutencao manutencao;

private:
    Vista vistaNula_;
    Vista* vista_;
};

} // namespace kolvane
