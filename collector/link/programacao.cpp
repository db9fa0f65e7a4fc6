/*
 * Writes the calendar, the ticketing options and the blocking of single extensions into the
 * exchange. A selector picks the block codes for the configured variant and leaves the follow-up
 * code in the shared CodigoSeguinte; EscreveBloco then sends each block. An extension to be
 * blocked either has its pause waited out in place or is queued in RamaisEmPausa. Both ways hand
 * it over in RamalLimite to ReprogramaRamal, which on models with continuous transmission stops
 * the tickets before the write and asks for them again afterwards.
 */
#include "collector/link/programacao.h"

#include "collector/core/carrega_configuracao.h"
#include "collector/core/log_operacao.h"
#include "collector/core/modelos.h"
#include "collector/link/alerta.h"
#include "collector/link/coleta.h"
#include "collector/link/comandos.h"
#include "collector/link/comunicador.h"
#include "collector/link/quadro.h"
#include "collector/link/ramal_codigo.h"
#include "collector/link/transporte.h"
#include "platform/espera.h"

namespace kolvane {

namespace {

uint8_t seleciona(Comunicador& c, Operacao op) {
    const BlocosOperacao b = BlocosDe(VarianteDe(c.cfg), op);
    // Set to 0 when the model has no such block, so a follow-up code from an earlier selection
    // cannot be sent by mistake.
    c.enlace.CodigoSeguinte = b.primeiro == cmd::Nenhum ? 0 : b.seguinte;
    return b.primeiro;
}

} // namespace

uint8_t BlocoCalendario(Comunicador& c) {
    return seleciona(c, Operacao::Calendario);
}
uint8_t BlocoCategorias(Comunicador& c) {
    return seleciona(c, Operacao::CategoriasRamais);
}
uint8_t BlocoCodigos(Comunicador& c) {
    return seleciona(c, Operacao::CodigosConta);
}
uint8_t BlocoDespertadores(Comunicador& c) {
    return seleciona(c, Operacao::Despertadores);
}
uint8_t BlocoOpcoes(Comunicador& c) {
    return seleciona(c, Operacao::OpcoesBilhetagem);
}

bool EscreveOperacao(Comunicador& c, uint8_t primeiro, uint8_t seguinte) {
    if (primeiro == cmd::Nenhum)
        return false;
    // EscreveBloco adds the commit after the follow-up block where the exchange needs it.
    if (!EscreveBloco(c, primeiro))
        return false;
    // A follow-up of 0 leaves the first block's success as the result; false may therefore also
    // mean that the first block was written and the second was not.
    return seguinte == 0 || EscreveBloco(c, seguinte);
}

bool ParaTransmissao(Comunicador& c) {
    // Only the framed protocol (serial or CTI) has the command; a legacy line would wait in vain.
    const Variante v = VarianteDe(c.cfg);
    if (!TransmissaoContinua(v.modelo) || !v.enquadrado())
        return true;
    return EnviaQuadro(c, true, EnviaComando(v, cmd::FimTransmissao));
}

bool ProgramaCalendario(Comunicador& c) {
    // Passing 0 writes the first block alone, whatever CodigoSeguinte the selector has just
    // stored.
    return EscreveOperacao(c, BlocoCalendario(c), 0);
}

bool ProgramaOpcoesBilhetagem(Comunicador& c) {
    const uint8_t bloco = BlocoOpcoes(c);
    // A model without this block gives false with no alert, and the configured options stay as
    // they are.
    if (bloco == cmd::Nenhum)
        return false;
    if (EscreveBloco(c, bloco)) {
        c.enlace.ReprogramarBilhetagem = false;
        c.vista().PanelGeral(QStringLiteral("PABX foi programado com as configurações de bilhetagem"));
        RegistraOpcoes(c);
        return true;
    }
    // An exchange that would not take the options must not be believed to bill originated calls.
    c.cfg.OpcoesBilhetagem.Originada = false;
    GravaOpcoesBilhetagem(c);
    AlertaComunicacao(c, TipoAlerta::Programacao);
    return false;
}

// The flags come from the configuration, the time from the image. With just Originada and
// NaoAtendida set the line begins "Bilhetagem=ORI NAT  CAL: "; a DataHoraPABX that was never read
// prints as empty text.
void RegistraOpcoes(Comunicador& c) {
    const OpcoesBilhetagemT& o = c.cfg.OpcoesBilhetagem;
    QString linha = QStringLiteral("Bilhetagem=");
    if (o.Originada)
        linha += QStringLiteral("ORI ");
    if (o.Recebida)
        linha += QStringLiteral("REC ");
    if (o.NaoAtendida)
        linha += QStringLiteral("NAT ");
    if (o.Identificacao)
        linha += QStringLiteral("IDA ");
    if (o.BloqueioBufferCheio)
        linha += QStringLiteral("BCH ");
    linha += QStringLiteral(" CAL: ") + c.imagem.DataHoraPABX.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    LogOperacao(linha);
}

void ProgramaRamalPendente(Comunicador& c) {
    ProcessaMensagens();
    Espera(PausaProgramacaoRamalMs, nullptr, &c.est.PedidoEncerrar);
    ReprogramaRamal(c);
}

void ReprogramaRamal(Comunicador& c) {
    const bool continua = TransmissaoContinua(c.cfg.ModeloPABX);
    if (continua)
        ParaTransmissao(c);
    // Marks left by earlier changes go first, so that the hook below starts from an image without
    // any.
    c.imagem.LimpaAlteracoes();
    const QString ramal = c.enlace.RamalLimite;
    const int capacidade = GetMaxRamais(c.cfg.ModeloPABX, VarianteDe(c.cfg).enquadrado());
    int posicao = -1;
    // Bounded by the model's capacity and by the 96 entries of the image arrays. An empty name
    // matches nothing. The hook takes positions from 1, so a match at index 4 gives position 5.
    for (int i = 0; i < capacidade && i < MaxPosicoesRamal; ++i)
        if (!ramal.isEmpty() && StRamal(c, i) == ramal) {
            posicao = i + 1;
            break;
        }
    if (posicao > 0 && !c.est.PedidoEncerrar && c.ganchos.BloqueiaCategorias &&
        c.ganchos.BloqueiaCategorias(ramal, posicao)) {
        // The selector runs in a statement of its own because the next line reads the
        // CodigoSeguinte it sets.
        const uint8_t primeiro = BlocoCategorias(c);
        if (EscreveOperacao(c, primeiro, c.enlace.CodigoSeguinte))
            if (c.ganchos.GravaTarefasRamais)
                c.ganchos.GravaTarefasRamais();
    }
    // Runs even when nothing was written, since the transmission was stopped above in any case.
    if (continua)
        SolicitaBilhetes(c);
    c.enlace.RamalLimite.clear();
}

bool RamalAguardaProgramacao(Comunicador& c) {
    return !c.enlace.RamalLimite.isEmpty();
}

void PedeProgramacaoRamal(Comunicador& c) {
    Enlace& e = c.enlace;
    const QString ramal = e.RamalLimite;
    e.RamalLimite.clear();
    if (ramal.isEmpty())
        return;
    for (const Enlace::RamalEmPausa& p : e.RamaisEmPausa)
        if (p.ramal == ramal)
            return;
    // 200 ms at 50 ms a tick gives 4 ticks. Each entry starts with the same count and goes to the
    // end, so the first is never due later than those behind it.
    e.RamaisEmPausa.append({ramal, TicksPausaProgramacaoRamal});
}

void ContaPausaProgramacaoRamal(Comunicador& c) {
    for (Enlace::RamalEmPausa& p : c.enlace.RamaisEmPausa)
        if (p.ticks > 0)
            --p.ticks;
}

bool ProgramacaoRamalDevida(const Comunicador& c) {
    const QList<Enlace::RamalEmPausa>& l = c.enlace.RamaisEmPausa;
    if (l.isEmpty())
        return false;
    // On shutdown neither the pause nor a busy link holds the list back: ReprogramaRamal then
    // takes entries off without writing them.
    if (c.est.PedidoEncerrar)
        return true;
    return l.first().ticks == 0 && EnlaceLivreParaProgramar(c);
}

void ReprogramaRamalDevido(Comunicador& c) {
    if (c.enlace.RamaisEmPausa.isEmpty())
        return;
    c.enlace.RamalLimite = c.enlace.RamaisEmPausa.takeFirst().ramal;
    ReprogramaRamal(c);
}

bool EnlaceLivreParaProgramar(const Comunicador& c) {
    return c.est.ContagemResposta == 0 && c.enlace.BlocosEmEntrega == 0 && !c.imagem.TransferenciaNoEnlace;
}

} // namespace kolvane
