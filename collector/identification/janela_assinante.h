#pragma once
// What the caller-identification engine asks of its window TFormaAssina. The window layer
// implements it; without a window (unattended, engine tests) this default keeps only the state,
// so every rule runs the same.
#include <array>
#include <cstdint>
#include <QString>

namespace kolvane {

// What the window shows: the trunk and direction labels, the number, the seven values of the
// detail grid ("Nome", "Endereço", "Cidade", "CEP", "EMail", "Contato", "Grupo") and whether
// "&Agendar" is enabled.
struct DadosAssinante {
    QString tronco, direcao, numero;
    std::array<QString, 7> valores;
    bool agendar = false;
};

class JanelaAssinante {
public:
    virtual ~JanelaAssinante() = default;
    virtual bool Visivel() const { return visivel_; }
    virtual bool Minimizada() const { return minimizada_; }
    virtual void Mostra() { visivel_ = true; }
    virtual void Oculta() { visivel_ = minimizada_ = false; }
    virtual void Minimiza() { minimizada_ = visivel_; }
    // Back to normal size (from minimised).
    virtual void Restaura() { minimizada_ = false; }
    // The first placement, next to the main window's grid.
    virtual void Posiciona() {}
    virtual void TrazFrente() {}
    virtual void Sinal() {}
    virtual void Exibe(const DadosAssinante&) {}
    // The tick of the tray item "Visualizar identificação de assinante".
    virtual void MarcaMenu(bool) {}
    // The native identifier of the main window, handed to the agenda module.
    virtual uint64_t IdentificadorJanelaPrincipal() const { return 0; }

private:
    bool visivel_ = false;
    bool minimizada_ = false;
};

} // namespace kolvane
