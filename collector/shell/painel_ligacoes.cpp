/*
 * Switches the calls view between open and hidden. Both directions set LigacoesOcultas and then
 * the grid, the password panel and the actions, which must change together.
 */
#include "collector/shell/painel_ligacoes.h"

#include "collector/core/senhas.h"
#include "collector/identification/identificacao.h"
#include "collector/shell/coletor.h"
#include "platform/aviso.h"

namespace kolvane {

bool DesbloqueiaLigacoes(Coletor& c, const QString& digitada) {
    if (!ConfereSenha(digitada, SenhaEmVigor(c.cfg.SenhaLigacoes))) {
        PedidoAviso p;
        p.titulo = QStringLiteral("Erro");
        p.icone = Icone::Erro;
        p.texto = QStringLiteral("Senha para visualização está incorreta");
        Pergunta(p);
        return false;
    }
    Vista& v = c.vista();
    c.est.LigacoesOcultas = false;
    v.MostraGrade(true);
    v.MostraPainelSenha(false);
    v.MostraAcao(Acao::Ligacoes, true);
    // Asked after LigacoesOcultas is cleared, so the answer is taken in the unlocked state.
    v.HabilitaAcao(Acao::Identificacao, IdentificacaoLiberada(c));
    v.HabilitaAcao(Acao::Assinantes, IdentificacaoLiberada(c));
    return true;
}

void OcultaLigacoes(Coletor& c) {
    Vista& v = c.vista();
    // The identification window is closed while the view is still open, before its actions are
    // taken away.
    if (c.ident.janela().Visivel())
        FechaIdentificacao(c);
    c.est.LigacoesOcultas = true;
    v.HabilitaAcao(Acao::Identificacao, false);
    v.HabilitaAcao(Acao::Assinantes, false);
    v.MostraAcao(Acao::Ligacoes, false);
    v.MostraGrade(false);
    v.MostraPainelSenha(true);
}

} // namespace kolvane
