#pragma once
// The view the engine always talks to: it passes every request on to the window attached, if
// any, and keeps what a window shows (panel texts, the actions' states, grid or password panel),
// so that a window attached later shows the same at once. Without a window a close request goes
// to the engine itself.
#include "collector/core/vista.h"

#include <functional>
#include <vector>

namespace kolvane {

class VistaRetida : public Vista {
public:
    explicit VistaRetida(std::function<void()> fechaSemJanela);

    // Attaches a window and brings it up to date; nullptr detaches.
    void liga(Vista* janela);
    // Detaches the window when it is the one attached.
    void desliga(const Vista* janela);
    Vista* janela() const { return janela_; }

    void PanelGeral(const QString& texto) override;
    void PanelPABX(const QString& texto) override;
    void PanelNomeSerial(const QString& texto, bool conectado) override;
    void CorNomeSerial(bool conectado) override;
    void HabilitaAcao(Acao a, bool habilitada) override;
    void MostraAcao(Acao a, bool visivel) override;
    void MostraGrade(bool visivel) override;
    void MostraPainelSenha(bool visivel) override;
    void OcultaJanela() override;
    void MostraJanela() override;
    void FechaJanela() override;
    void RemoveConfirmacaoFechamento() override;
    void MarcaAcao(Acao a, bool marcada) override;
    bool AbreConfiguracao(bool cancelavel) override;

private:
    enum class Tipo { Geral, PABX, NomeSerial, Cor, Habilita, Mostra, Marca, Grade, PainelSenha };
    struct Estado {
        Tipo tipo;
        int acao;
        QString texto;
        bool valor;
    };
    // The newest request of each kind (and action) replaces the older one and goes last: a window
    // that maps two actions to one control ends as the engine last asked.
    void guarda(Tipo tipo, int acao, const QString& texto, bool valor);
    static void aplica(Vista& v, const Estado& e);

    std::function<void()> fechaSemJanela_;
    Vista* janela_ = nullptr;
    std::vector<Estado> estado_;
};

} // namespace kolvane
