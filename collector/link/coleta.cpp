/*
 * Brings the link up and then paces the ticket requests, driven by ticks of the general timer.
 * CicloColeta counts ContagemColeta down: with the link up, zero marks a request as due; with it
 * down, zero reopens the line and runs SequenciaConexao, which reads the blocks step by step
 * through PegaBlocoPABX. SolicitaBilhetes restarts that countdown with its request. CicloPassivo
 * only reopens a closed port. EnlaceAtivo decides between the two branches of CicloColeta, and
 * PedidoEncerrar cuts the connection sequence short.
 */
#include "collector/link/coleta.h"

#include "collector/core/carrega_configuracao.h"
#include "collector/core/modelos.h"
#include "collector/core/senhas.h"
#include "collector/link/alerta.h"
#include "collector/link/comandos.h"
#include "collector/link/comunicador.h"
#include "collector/link/dialogo.h"
#include "collector/link/programacao.h"
#include "collector/link/quadro.h"
#include "collector/link/trace.h"
#include "collector/link/transporte.h"
#include "platform/espera.h"

namespace kolvane {

namespace {

constexpr int TicksReconexao = 1200; // 60 s
constexpr int TicksTransmissaoContinua = 300 * 20;
// One second under the 300 s that an unreadable calendar stores, so that value counts as out of
// tolerance too.
constexpr int DiferencaTolerada = 4 * 60 + 59; // seconds

void mostraRecursos(Comunicador& c) {
    c.vista().HabilitaAcao(Acao::Configurar, true);
    c.vista().HabilitaAcao(Acao::Agenda, c.cfg.Agenda);
    c.vista().HabilitaAcao(Acao::Assinantes, IdentificacaoLiberada(c));
    c.vista().HabilitaAcao(Acao::ToolButton2, IdentificacaoLiberada(c));
}

// EnlaceAtivo is set before the alerts and hooks run, so they already see the link as up. The
// hooks are optional, hence the test before each call.
void conexaoEstabelecida(Comunicador& c) {
    GravaE1(c.imagem.PossuiE1);
    c.est.EnlaceAtivo = true;
    if (c.imagem.DiferencaRelogio > DiferencaTolerada || c.imagem.CalendarioInvalido)
        AlertaComunicacao(c, TipoAlerta::Calendario);
    c.vista().HabilitaAcao(Acao::CtrlRamal, c.cfg.ControleRamais);
    c.vista().HabilitaAcao(Acao::PSI, c.cfg.PostoServico);
    const GanchosEnlace& g = c.ganchos;
    if (c.cfg.PostoServico && c.cfg.PSIAtivacao && g.IniciaPSIAutomatico)
        g.IniciaPSIAutomatico();
    DialogoAtual(c).Estabelecido(c);
    if (g.ControleAutomaticoRamais)
        g.ControleAutomaticoRamais();
    // The account codes were just read: a change cut short before this start shows here.
    if (g.ReconciliaCodigos)
        g.ReconciliaCodigos();
    const OpcoesBilhetagemT& lidas = c.imagem.OpcoesBilhetagem.opcoes;
    if (!lidas.Originada && c.cfg.AlertaOriginada)
        AlertaComunicacao(c, TipoAlerta::SemOriginadas);
    // Only without a pending reprogramming do the options just read replace the configured ones.
    if (c.enlace.ReprogramarBilhetagem) {
        ProgramaOpcoesBilhetagem(c);
    } else {
        c.cfg.OpcoesBilhetagem = c.imagem.OpcoesBilhetagem.opcoes;
        GravaOpcoesBilhetagem(c);
        RegistraOpcoes(c);
    }
}

} // namespace

QString TempoRestante(int ticks, int ticksPorSegundo) {
    // qMax keeps a tick rate of 0 from dividing by zero. 73300 ticks at 20 a second are 3665 s,
    // shown as 01:01:05.
    const int s = ticks / qMax(1, ticksPorSegundo);
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

bool PegaBlocoPABX(Comunicador& c, int passo) {
    static constexpr Operacao operacoes[] = {Operacao::Calendario,    Operacao::NumeracaoRamais,
                                             Operacao::CodigosConta,  Operacao::CategoriasRamais,
                                             Operacao::Despertadores, Operacao::OpcoesBilhetagem,
                                             Operacao::ListaPlacas};
    if (passo < 1 || passo > 7)
        return false;
    // The family is that of the model known now: step 1 may have changed it.
    const Variante v = VarianteDe(c.cfg);
    const BlocosOperacao b = BlocosDe(v, operacoes[passo - 1]);
    // F3 keeps its categories in block 1, read already by step 2: only a write selects it again.
    if (operacoes[passo - 1] == Operacao::CategoriasRamais && FamiliaDe(v) == Familia::F3)
        return true;
    // A family without this block counts as a step done, not as a failure, so the sequence goes
    // on.
    if (b.primeiro == cmd::Nenhum)
        return true;
    if (!LeBloco(c, b.primeiro, TamanhoDados(v, b.primeiro, true)))
        return false;
    // A follow-up of 0 means none; a shutdown request also ends here with success, and
    // SequenciaConexao tests PedidoEncerrar itself.
    if (b.seguinte == 0 || c.est.PedidoEncerrar)
        return true;
    const Variante w = VarianteDe(c.cfg);
    return LeBloco(c, b.seguinte, TamanhoDados(w, b.seguinte, true));
}

bool SequenciaConexao(Comunicador& c) {
    Vista& vista = c.vista();
    vista.HabilitaAcao(Acao::Configurar, false);
    vista.HabilitaAcao(Acao::Agenda, false);
    vista.HabilitaAcao(Acao::Assinantes, false);
    c.est.EnlaceAtivo = false;
    // Seven steps are assumed until step 1 has reported the model; then ultimo is set again after
    // each good step.
    int passo = 1, ultimo = 7;
    bool ok = true, trocou = false;
    while (passo <= ultimo && ok && !c.est.PedidoEncerrar) {
        ProcessaMensagens();
        ok = PegaBlocoPABX(c, passo);
        if (!ok && !c.est.PedidoEncerrar)
            ok = PegaBlocoPABX(c, passo);
        Espera(200, nullptr, &c.est.PedidoEncerrar);
        if (c.est.PedidoEncerrar)
            break;
        if (ok) {
            ultimo = FatosDoModelo(c.cfg.ModeloPABX).listaPlacas ? 7 : 6;
            vista.CorNomeSerial(true);
            vista.PanelGeral(QStringLiteral("PABX conectado: carregando informações..."));
            if (passo == 1) {
                vista.PanelPABX(NomeModelo(c.cfg.ModeloPABX, VarianteDe(c.cfg).enquadrado()));
                GravaModelo(c);
            }
            ++passo;
        } else if (passo == 1 && !trocou) {
            // Only a failed first step may switch protocol, and just once; passo stays at 1, so a
            // successful switch reads the calendar again in the new protocol.
            trocou = true;
            ok = DialogoAtual(c).TrocaProtocolo(c);
        }
    }
    if (c.est.PedidoEncerrar)
        return false;
    if (ok && passo > ultimo)
        conexaoEstabelecida(c);
    else if (!DialogoAtual(c).ConexaoPerdida(c))
        AlertaComunicacao(c, TipoAlerta::SemResposta);
    return c.est.EnlaceAtivo;
}

void SolicitaBilhetes(Comunicador& c) {
    Enlace& e = c.enlace;
    e.RespostaRecebida = false;
    // Nonzero before the request goes out: PedeBilhetes may let events in, and CicloColeta sends
    // no request while this count runs.
    c.est.ContagemResposta = 60;
    c.vista().PanelGeral(QStringLiteral("Solicitando ligações registradas"));
    const Variante v = VarianteDe(c.cfg);
    const QByteArray pedido = EnviaComando(v, CodigoPedidoBilhetes(v));
    // No block answer is awaited now: with the code of an earlier read left here, TrataMensagemCTI
    // could take a message for that block's answer.
    e.Rx.contexto.CodigoEsperado = 255;
    DialogoAtual(c).PedeBilhetes(c, pedido);
    TraceEnviado(c, pedido);
    const bool continua = TransmissaoContinua(c.cfg.ModeloPABX);
    // Exchanges with continuous transmission are asked again only after 300 s, unless
    // IntervaloJalde3 is set.
    c.est.ContagemColeta =
        continua && !c.cfg.IntervaloJalde3 ? TicksTransmissaoContinua : c.cfg.IntervaloColeta;
    if (continua)
        c.vista().PanelGeral(QStringLiteral("Aguardando envio de ligações registradas"));
    c.est.ContagemResposta = c.cfg.ProtocoloNovo ? 60 : 100;
}

void CicloColeta(Comunicador& c) {
    EstadoPrincipal& est = c.est;
    if (est.ContagemColeta > 0) {
        --est.ContagemColeta;
        const QString texto = QStringLiteral("Tempo para a próxima comunicação com o PABX-> ") +
                              TempoRestante(est.ContagemColeta, est.TicksPorSegundo);
        if (est.EnlaceAtivo) {
            // The extension control shows its own text while it runs.
            if (!(TransmissaoContinua(c.cfg.ModeloPABX) && !c.cfg.IntervaloJalde3) &&
                !(c.ganchos.ControleRamaisEmCurso && c.ganchos.ControleRamaisEmCurso()))
                c.vista().PanelGeral(texto);
            // Only marked here: the request itself waits below until no answer is pending and no
            // transfer holds the link.
            if (est.ContagemColeta == 0)
                c.enlace.ColetaDevida = true;
        } else {
            c.vista().PanelGeral(texto);
            if (est.ContagemColeta == 0) {
                FechaComunicacao(c);
                if (!est.PedidoEncerrar) {
                    // PSI and CtrlRamal come back here only through conexaoEstabelecida, the
                    // others through mostraRecursos even when the attempt fails.
                    for (Acao a : {Acao::Configurar, Acao::Agenda, Acao::Assinantes, Acao::ToolButton2,
                                   Acao::PSI, Acao::CtrlRamal})
                        c.vista().HabilitaAcao(a, false);
                    if (AbreComunicacao(c)) {
                        c.vista().PanelGeral(QStringLiteral("Estabelecendo comunicação com PABX..."));
                        SequenciaConexao(c);
                        c.vista().PanelGeral(QStringLiteral("Aguardando comunicação com o PABX"));
                        // A failed start is tried again after 60 s; a good one waits the
                        // collection interval before its first request.
                        est.ContagemColeta = est.EnlaceAtivo ? c.cfg.IntervaloColeta : TicksReconexao;
                    }
                    mostraRecursos(c);
                }
            }
        }
    }
    // A transfer step waiting for its answer keeps the request due until that answer is taken.
    if (c.enlace.ColetaDevida && est.ContagemResposta == 0 && est.EnlaceAtivo &&
        !c.imagem.TransferenciaNoEnlace) {
        // Cleared first: one expiry gives one attempt, and if held blocks still cannot be stored
        // the countdown starts over instead.
        c.enlace.ColetaDevida = false;
        // CTI blocks that could not be stored are tried again first; the server is asked for
        // more only once they are.
        if (c.ganchos.RepoeBlocosRetidos && !c.ganchos.RepoeBlocosRetidos())
            c.est.ContagemColeta = c.cfg.IntervaloColeta;
        else
            SolicitaBilhetes(c);
    }
}

void CicloPassivo(Comunicador& c) {
    EstadoPrincipal& est = c.est;
    // Zero means no countdown is set; without this return the count would go negative.
    if (est.ContagemColeta <= 0)
        return;
    --est.ContagemColeta;
    // With the port open the count still runs down, but shows and reopens nothing.
    if (PortaSerialAberta(c))
        return;
    c.vista().PanelGeral(QStringLiteral("Tempo para a próxima comunicação com o PABX-> ") +
                         TempoRestante(est.ContagemColeta, est.TicksPorSegundo));
    if (est.ContagemColeta != 0 || est.PedidoEncerrar)
        return;
    // A port that fails again raises alert 1, whose answer schedules the next attempt.
    if (AbreComunicacao(c))
        c.vista().PanelGeral(QStringLiteral("Aguardando informações do PABX..."));
}

} // namespace kolvane
