/*
 * Stands between the engine and a window that may come and go. Requests that describe a lasting
 * state go through guarda, which records them and passes them on; liga replays the record to a new
 * window. Requests for a single act, such as showing or closing, are forwarded at once and not
 * recorded.
 */
#include "collector/shell/vista_retida.h"

#include <algorithm>

namespace kolvane {

VistaRetida::VistaRetida(std::function<void()> fechaSemJanela) : fechaSemJanela_(std::move(fechaSemJanela)) {}

// Replays oldest first. The window must not send state requests back to this object meanwhile, as
// guarda would change estado_ under the loop.
void VistaRetida::liga(Vista* janela) {
    janela_ = janela;
    if (janela_)
        for (const Estado& e : estado_)
            aplica(*janela_, e);
}

// A late call from a window already replaced leaves the new one attached.
void VistaRetida::desliga(const Vista* janela) {
    if (janela_ == janela)
        janela_ = nullptr;
}

void VistaRetida::guarda(Tipo tipo, int acao, const QString& texto, bool valor) {
    // Kind and action together form the key. Habilita for actions 2, 3 and 2 again leaves two
    // entries, 3 and then 2.
    std::erase_if(estado_, [&](const Estado& e) { return e.tipo == tipo && e.acao == acao; });
    estado_.push_back({tipo, acao, texto, valor});
    if (janela_)
        aplica(*janela_, estado_.back());
}

// Has a case for each Tipo; a new one needs its case here or it would be recorded without reaching
// the window.
void VistaRetida::aplica(Vista& v, const Estado& e) {
    switch (e.tipo) {
    case Tipo::Geral:
        return v.PanelGeral(e.texto);
    case Tipo::PABX:
        return v.PanelPABX(e.texto);
    case Tipo::NomeSerial:
        return v.PanelNomeSerial(e.texto, e.valor);
    case Tipo::Cor:
        return v.CorNomeSerial(e.valor);
    case Tipo::Habilita:
        return v.HabilitaAcao(Acao(e.acao), e.valor);
    case Tipo::Mostra:
        return v.MostraAcao(Acao(e.acao), e.valor);
    case Tipo::Marca:
        return v.MarcaAcao(Acao(e.acao), e.valor);
    case Tipo::Grade:
        return v.MostraGrade(e.valor);
    case Tipo::PainelSenha:
        return v.MostraPainelSenha(e.valor);
    }
}

void VistaRetida::PanelGeral(const QString& texto) {
    guarda(Tipo::Geral, -1, texto, false);
}
void VistaRetida::PanelPABX(const QString& texto) {
    guarda(Tipo::PABX, -1, texto, false);
}
void VistaRetida::PanelNomeSerial(const QString& texto, bool conectado) {
    guarda(Tipo::NomeSerial, -1, texto, conectado);
}
// Kept apart from NomeSerial although that also sets the colour: whichever came last is replayed
// last and decides it.
void VistaRetida::CorNomeSerial(bool conectado) {
    guarda(Tipo::Cor, -1, {}, conectado);
}
void VistaRetida::HabilitaAcao(Acao a, bool habilitada) {
    guarda(Tipo::Habilita, int(a), {}, habilitada);
}
void VistaRetida::MostraAcao(Acao a, bool visivel) {
    guarda(Tipo::Mostra, int(a), {}, visivel);
}
void VistaRetida::MarcaAcao(Acao a, bool marcada) {
    guarda(Tipo::Marca, int(a), {}, marcada);
}
void VistaRetida::MostraGrade(bool visivel) {
    guarda(Tipo::Grade, -1, {}, visivel);
}
void VistaRetida::MostraPainelSenha(bool visivel) {
    guarda(Tipo::PainelSenha, -1, {}, visivel);
}

void VistaRetida::OcultaJanela() {
    if (janela_)
        janela_->OcultaJanela();
}
void VistaRetida::MostraJanela() {
    if (janela_)
        janela_->MostraJanela();
}
void VistaRetida::FechaJanela() {
    if (janela_)
        janela_->FechaJanela();
    else if (fechaSemJanela_)
        fechaSemJanela_();
}
void VistaRetida::RemoveConfirmacaoFechamento() {
    if (janela_)
        janela_->RemoveConfirmacaoFechamento();
}
// Without a window the answer is false, the same as for a cancelled dialog.
bool VistaRetida::AbreConfiguracao(bool cancelavel) {
    return janela_ && janela_->AbreConfiguracao(cancelavel);
}

} // namespace kolvane
