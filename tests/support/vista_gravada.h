/*
 * Stands in for the window and for the prompts in tests. The engine calls the view's methods,
 * which store the request in public fields for the test to read afterwards. AvisoInstalado does
 * the same job for prompts by installing a scripted service process-wide while it lives.
 */
#pragma once
// A Vista that records what the engine asked of the window.
#include "collector/core/vista.h"
#include "platform/aviso.h"

#include <functional>
#include <QMap>
#include <QStringList>

namespace kolvane::teste {

class VistaGravada : public Vista {
public:
    // A list and not a single text, so a test can tell how often and in what order the panel was
    // written.
    QStringList paineisGeral;
    QString pabx, nomeSerial;
    bool serialConectada = true;
    // Keyed by the action's number. An action that is absent was never mentioned, and a repeated
    // request overwrites the earlier one.
    QMap<int, bool> habilitadas, visiveis;
    bool grade = true, painelSenha = false, oculta = false;
    int fechamentos = 0;
    bool confirmacaoRemovida = false;

    void PanelGeral(const QString& t) override { paineisGeral << t; }
    void PanelPABX(const QString& t) override { pabx = t; }
    void PanelNomeSerial(const QString& t, bool c) override {
        nomeSerial = t;
        serialConectada = c;
    }
    void CorNomeSerial(bool c) override { serialConectada = c; }
    void HabilitaAcao(Acao a, bool h) override { habilitadas[int(a)] = h; }
    void MostraAcao(Acao a, bool v) override { visiveis[int(a)] = v; }
    void MostraGrade(bool v) override { grade = v; }
    void MostraPainelSenha(bool v) override { painelSenha = v; }
    void OcultaJanela() override { oculta = true; }
    void MostraJanela() override { oculta = false; }
    void FechaJanela() override { ++fechamentos; }
    void RemoveConfirmacaoFechamento() override { confirmacaoRemovida = true; }
    QMap<int, bool> marcadas;
    QList<bool> configuracoesAbertas; // the cancelavel argument of each opening
    std::function<bool()> respostaConfiguracao;
    void MarcaAcao(Acao a, bool m) override { marcadas[int(a)] = m; }
    bool AbreConfiguracao(bool cancelavel) override {
        configuracoesAbertas << cancelavel;
        // With no scripted reply the configuration counts as not accepted.
        return respostaConfiguracao ? respostaConfiguracao() : false;
    }
};

// Installs a scripted prompt service for one test.
struct AvisoInstalado {
    // The destructor uninstalls the service before this member is destroyed, so no dangling
    // pointer stays installed.
    AvisoRoteirizado aviso;
    AvisoInstalado() { instalaServicoAviso(&aviso); }
    ~AvisoInstalado() { instalaServicoAviso(nullptr); }
};

} // namespace kolvane::teste
