#pragma once
// What every subsystem shares: the main cycle's flags, the configuration, the store and the view.
// The engine owns one; each subsystem sees it through the Subsistema base below.
#include "collector/core/configuracao.h"
#include "collector/core/estado_principal.h"
#include "collector/core/vista.h"
#include "platform/banco_dados.h"

namespace kolvane {

class Nucleo {
public:
    explicit Nucleo(Vista* vista = nullptr) : vista_(vista ? vista : &vistaNula_) {}
    Nucleo(const Nucleo&) = delete;
    Nucleo& operator=(const Nucleo&) = delete;

    Vista& vista() const { return *vista_; }
    void defineVista(Vista* v) { vista_ = v ? v : &vistaNula_; }

    EstadoPrincipal est;
    Configuracao cfg;
    BancoDados db;

private:
    Vista vistaNula_;
    Vista* vista_;
};

// The shared parts under the names every subsystem's code uses (c.cfg, c.est, c.db, c.vista()).
class Subsistema {
public:
    explicit Subsistema(Nucleo& n) : est(n.est), cfg(n.cfg), db(n.db), nucleo_(n) {}
    Subsistema(const Subsistema&) = delete;
    Subsistema& operator=(const Subsistema&) = delete;

    Vista& vista() const { return nucleo_.vista(); }
    Nucleo& nucleo() const { return nucleo_; }
    operator Nucleo&() const { return nucleo_; }

    EstadoPrincipal& est;
    Configuracao& cfg;
    BancoDados& db;

private:
    Nucleo& nucleo_;
};

} // namespace kolvane
