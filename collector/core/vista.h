#pragma once
// What the engine asks of the main window. The window layer implements it; unattended runs
// and tests use the default (no window) or a recording double.
#include <QString>

namespace kolvane {

enum class Acao { Configurar, Agenda, Assinantes, PSI, CtrlRamal, ToolButton2, Ligacoes, Identificacao };

class Vista {
public:
    virtual ~Vista() = default;
    virtual void PanelGeral(const QString& /*texto*/) {}
    virtual void PanelPABX(const QString& /*texto*/) {}
    // conectado: green text, otherwise red.
    virtual void PanelNomeSerial(const QString& /*texto*/, bool /*conectado*/) {}
    virtual void CorNomeSerial(bool /*conectado*/) {}
    virtual void HabilitaAcao(Acao, bool /*habilitada*/) {}
    virtual void MostraAcao(Acao, bool /*visivel*/) {}
    virtual void MostraGrade(bool /*visivel*/) {}
    // The password panel that stands in for the grid while the calls are protected.
    virtual void MostraPainelSenha(bool /*visivel*/) {}
    virtual void OcultaJanela() {}
    virtual void MostraJanela() {}
    // Asks the main window to close; the close confirmation follows.
    virtual void FechaJanela() {}
    // Removes the close confirmation (read-only folder, session end).
    virtual void RemoveConfirmacaoFechamento() {}
    // Puts or takes off the mark of an action's tray item (an open dialog or module).
    virtual void MarcaAcao(Acao, bool /*marcada*/) {}
    // Shows the configuration dialog modally ("&Cancelar" disabled unless cancelavel); true
    // when it ended with "&Ok". Without a window nobody can answer it: cancelled at once.
    virtual bool AbreConfiguracao(bool /*cancelavel*/) { return false; }
};

} // namespace kolvane
