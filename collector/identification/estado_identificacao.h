#pragma once
// State of caller identification that lives for the whole run (member `ident` of Coletor):
// its settings, the queue the pipeline fills, the countdown, the agenda module and the window.
#include "collector/identification/janela_assinante.h"

#include <memory>
#include <QList>
#include <QString>
#include <QStringList>

class QLibrary;

namespace kolvane {

// [KOLVANE] keys of the identification, with their defaults.
struct ConfigIdentificacao {
    bool IdRecebida = true;
    bool IdOriginada = true;
    int AtivacaoIDA = 0; // 0 never, 1 identification records, 2 received calls with a number
    bool SonorizarIDA = false;
    int ControleIDA = 0;  // after the delay: 0 nothing, 1 close, 2 minimise
    int MinimizarIDA = 5; // the delay in seconds
    bool AutoAgendar = false;
};

struct EstadoIdentificacao {
    EstadoIdentificacao() = default;
    // The window pointer may point into this object: it is never copied.
    EstadoIdentificacao(const EstadoIdentificacao&) = delete;
    EstadoIdentificacao& operator=(const EstadoIdentificacao&) = delete;

    ConfigIdentificacao cfg;
    // Numbers waiting (no duplicates) and, at the same positions, the grid rows of their calls.
    QStringList FilaNumeros;
    QList<int> FilaLinhas;
    // 20 ms ticks until the window closes or minimises itself; 0 while hidden.
    int Contagem = 0;
    bool Posicionada = false;
    // "Apresentar agenda" is ticked while the agenda module shows the agenda.
    bool AgendaAberta = false;
    // What the window shows now.
    DadosAssinante dados;

    // AGENDA.DLL, loaded on first use and kept loaded; its two entry points may be null.
    std::shared_ptr<QLibrary> Agenda;
    void* CadastroAgenda = nullptr;
    void* AtivaAgenda = nullptr;
    bool FalhaAgendaRegistrada = false;
    bool FalhaConsultaRegistrada = false;

    JanelaAssinante& janela() { return *janela_; }
    void defineJanela(JanelaAssinante* j) { janela_ = j ? j : &semJanela_; }

private:
    JanelaAssinante semJanela_;
    JanelaAssinante* janela_ = &semJanela_;
};

} // namespace kolvane
