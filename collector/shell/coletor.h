#pragma once
// The collector's state: the shared parts and every subsystem's own, owned by the engine object.
// A subsystem that has its own class is handed that class (a Coletor converts to it); the
// subsystems still written against the whole state take the Coletor itself.
#include "collector/core/nucleo.h"
#include "collector/extensions/gestor_ramais.h"
#include "collector/identification/identificador.h"
#include "collector/integration/integrador.h"
#include "collector/link/comunicador.h"
#include "collector/maintenance/manutencao_subsistema.h"
#include "collector/records/registrador.h"
#include "collector/tariff/tarifador.h"

#include <array>
#include <cstdint>

namespace kolvane {

class Coletor : public Nucleo {
public:
    explicit Coletor(Vista* vista = nullptr);

    operator Tarifador&() { return tarifador_; }
    operator const Tarifador&() const { return tarifador_; }
    operator Identificador&() { return identificador_; }
    operator const Identificador&() const { return identificador_; }
    operator Manutencao&() { return manutencao_; }
    operator const Manutencao&() const { return manutencao_; }
    operator Comunicador&() { return comunicador_; }
    operator const Comunicador&() const { return comunicador_; }
    operator Registrador&() { return registrador_; }
    operator const Registrador&() const { return registrador_; }
    operator GestorRamais&() { return gestor_; }
    operator const GestorRamais&() const { return gestor_; }
    operator Integrador&() { return integrador_; }
    operator const Integrador&() const { return integrador_; }

private:
    Tarifador tarifador_{*this};
    Comunicador comunicador_{*this};
    Registrador registrador_{*this, tarifador_, comunicador_};
    GestorRamais gestor_{*this, comunicador_, registrador_, tarifador_};
    Integrador integrador_{*this, comunicador_, registrador_, gestor_, tarifador_};

public:
    Enlace& enlace = comunicador_.enlace;
    ImagemProgramacao& imagem = comunicador_.imagem;
    std::array<uint8_t, 2048>& DadosBloco = comunicador_.DadosBloco;
    Registros& reg = registrador_.reg;
    Tarifacao& tarifa = tarifador_.tarifa;
    Integracao& integracao = integrador_.integracao;
    EstadoRamais& ramais = gestor_.ramais;

private:
    Identificador identificador_{*this, reg, tarifador_};
    Manutencao manutencao_{*this, reg, tarifador_};

public:
    EstadoIdentificacao& ident = identificador_.ident;
    EstadoManutencao& manutencao = manutencao_.manutencao;
};

} // namespace kolvane
