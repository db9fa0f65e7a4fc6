#include "collector/shell/ciclo.h"

#include "collector/core/carrega_configuracao.h"
#include "collector/core/log_operacao.h"
#include "collector/core/modelos.h"
#include "collector/core/senhas.h"
#include "collector/extensions/ramais_hooks.h"
#include "collector/identification/identificacao_hooks.h"
#include "collector/integration/comando_texto.h"
#include "collector/integration/integracao_hooks.h"
#include "collector/link/alerta.h"
#include "collector/link/coleta.h"
#include "collector/link/programacao.h"
#include "collector/link/transporte.h"
#include "collector/maintenance/manutencao.h"
#include "collector/records/armazenamento.h"
#include "collector/records/ligtmp.h"
#include "collector/records/monitor.h"
#include "collector/records/pipeline.h"
#include "collector/records/tarifa_pendente.h"
#include "collector/shell/acompanha_eventos.h"
#include "collector/shell/codigos_saida.h"
#include "collector/shell/coletor.h"
#include "collector/shell/configura_programa.h"
#include "collector/shell/servico.h"
#include "collector/shell/sessao.h"
#include "collector/tariff/carga_tarifacao.h"
#include "platform/aviso.h"
#include "platform/espera.h"
#include "platform/pasta_programa.h"

namespace kolvane {
namespace {

// Decrements a running countdown; true on the tick it goes from 1 to 0.
template <typename T> bool conta(T& contador) {
    if (contador <= 0)
        return false;
    --contador;
    return contador == 0;
}

void fimProtegido(Coletor& c) {
    // The log may be as unwritable as the configuration: the reason goes to standard error too.
    QString texto = QStringLiteral("Não é possível gravar informações (write protected)");
    if (!c.est.MotivoSomenteLeitura.isEmpty())
        texto += QStringLiteral(": ") + c.est.MotivoSomenteLeitura;
    LogEvento(texto, Prioridade::Erro);
    c.est.TimerGeralAtivo = false;
    c.est.ContagemInicio = 100;
    c.est.ConfirmacaoRemovida = true;
    c.vista().RemoveConfirmacaoFechamento();
    c.est.CodigoSaida = SaidaSemGravacao;
    PedidoAviso p;
    p.titulo = QStringLiteral("Aviso");
    p.icone = Icone::Aviso;
    p.texto = QStringLiteral("Não está sendo possível gravar informações. Verifique se\r"
                             "o usuário possui permissão de escrita na pasta do Tarvel.\r\r"
                             "Este programa será finalizado.");
    Pergunta(p);
    c.vista().FechaJanela();
}

// The start-up steps that need the link open. A link that could not be opened at start leaves
// them to its first connection, so that a collector started before its exchange still prices
// calls and serves its clients.
void completaInicio(Coletor& c) {
    EstadoPrincipal& e = c.est;
    Vista& v = c.vista();
    e.InicioPendente = false;
    v.PanelGeral(QStringLiteral("Carregando informações para tarifação..."));
    Tarvel().escreveBooleano(QStringLiteral("Comunicacao"), QStringLiteral("Carrega"), false);
    CarregaTarifacao(c);
    v.PanelGeral(QStringLiteral("Aguardando comunicação com o PABX"));
    if (c.cfg.ColetaAtiva)
        e.ContagemColeta = 2;
    AbreServidorTunel(c);
    if (c.cfg.Hotel)
        AbreServidorIntegracao(c);
}

// A subsystem's task, run with the collector handed as that subsystem.
template <typename S> void tarefa(Coletor& c, void (*f)(S&)) {
    c.est.TarefaEmCurso = true;
    f(c);
    c.est.TarefaEmCurso = false;
}

} // namespace

void SequenciaInicio(Coletor& c) {
    EstadoPrincipal& e = c.est;
    Vista& v = c.vista();
    LimpaArquivosAntigos(c);
    LogOperacao(QStringLiteral("Inicializando"));
    e.TimerGeralAtivo = false;
    ConectaBancos(c);
    CriaPABXIntegracao(c);
    CarregaConfiguracao(c);
    CarregaConfiguracaoIdentificacao(c);
    CarregaListasSigilo(c);
    MarcaBackupMensal(c);
    // The day's table is checked (and created) whatever "CarregaLigacoesTemp" says; the refill
    // itself shows nothing when it is off. Skipping the check left a new folder without LIGTMP,
    // and every call then missed the day's table.
    if (c.db.conectado(Base::Dados)) {
        VerificaLigTmp(c);
        RecarregaGrade(c);
    }
    InstalaExecutaveis(c);
    e.InicioPendente = false;
    if (AbreComunicacao(c)) {
        if (c.cfg.ColetaAtiva) {
            v.PanelGeral(QStringLiteral("Estabelecendo comunicação com PABX..."));
            SequenciaConexao(c);
        } else {
            v.PanelGeral(QStringLiteral("Aguardando informações do PABX..."));
        }
        ProcessaMensagens();
        if (!e.PedidoEncerrar)
            completaInicio(c);
    } else {
        e.InicioPendente = !e.PedidoEncerrar;
    }
    v.HabilitaAcao(Acao::Configurar, true);
    v.HabilitaAcao(Acao::Agenda, c.cfg.Agenda);
    // Behind the view password the identification stays off until the password is typed.
    v.HabilitaAcao(Acao::Assinantes, IdentificacaoLiberada(c));
    v.HabilitaAcao(Acao::ToolButton2, IdentificacaoLiberada(c));
    e.ContagemManutencao = 10;
    e.TimerGeralAtivo = true;
    e.TimerIDAssAtivo = true;
    ServicoPronto(c);
}

void ServePedidos(Coletor& c) {
    EstadoPrincipal& e = c.est;
    // A text command runs a step per tick: collection goes on between its replies' pauses.
    if (ComandoTextoEmCurso(c))
        AvancaComandoTexto(c);
    else if (e.PedidoIntegracao && !e.TarefaEmCurso)
        ComandoTextoIntegracao(c);
    // The pause before an extension's reprogramming is counted in ticks, so collection goes on
    // meanwhile; the write waits for a moment when no ticket block can cross it.
    ContaPausaProgramacaoRamal(c);
    if (e.PedidoProgramacaoRamal && !e.TarefaEmCurso) {
        e.PedidoProgramacaoRamal = false;
        PedeProgramacaoRamal(c);
    }
    if (!e.TarefaEmCurso && ProgramacaoRamalDevida(c))
        tarefa(c, ReprogramaRamalDevido);
    if (e.PedidoControleRamais && !e.TarefaEmCurso)
        tarefa(c, ControleAutomaticoRamais);
}

void TickGeral(Coletor& c) {
    EstadoPrincipal& e = c.est;
    AcompanhaServico(c); // watchdog keep-alive and status file
    AcompanhaEventos(c); // link, reconnections and the hourly count, for the administrator
    AtualizaSubSistema(c);
    // 1. Hide the window a few seconds after start.
    if (conta(e.ContagemMinimizar))
        c.vista().OcultaJanela();
    // 2. A bridge client let go of the exchange.
    if (e.TunelAtivo && !e.TunelAberto) {
        e.TunelAtivo = false;
        e.ContagemColeta = 5;
    }
    if (e.ContagemInicio != 0) {
        // 3. Start-up phase.
        if (e.INISomenteLeitura) {
            fimProtegido(c);
            return;
        }
        if (conta(e.ContagemInicio))
            SequenciaInicio(c);
    } else {
        // 4. Running phase.
        CuidaPendentesLigTmp(c); // rows of LIGTMP that waited for DBDados
        VerificaServidorTunel(c);
        RetentaTarifacao(c);
        CuidaTarifaPendente(c); // calls stored while the tariff data could not load
        if (c.cfg.ColetaAtiva)
            CicloColeta(c);
        else
            CicloPassivo(c);
        if (e.InicioPendente && !e.PedidoEncerrar &&
            (c.cfg.ColetaAtiva ? e.EnlaceAtivo : PortaSerialAberta(c)))
            completaInicio(c);
        if (e.PedidoConfigurar && !e.TarefaEmCurso) {
            e.TarefaEmCurso = true;
            e.PedidoConfigurar = false;
            c.vista().PanelGeral(QStringLiteral("Configuração da comunicação com o PABX"));
            ConfiguraPrograma(c);
            if (TransmissaoContinua(c.cfg.ModeloPABX))
                c.vista().PanelGeral(QStringLiteral("Aguardando envio de ligações registradas"));
            e.TarefaEmCurso = false;
        }
    }
    // 5. Requests raised by event handlers.
    ServePedidos(c);
    // 6. Maintenance.
    if (conta(e.ContagemManutencao))
        VerificacaoManutencao(c);
    // 7. One passive line per tick: the text-ticket steps take it from the ring themselves,
    //    guarded by ConsumindoFila.
    ProcessaLinhaTexto(c);
    // 8. The CTI socket failed: reconnect after the alert.
    if (e.PedidoReabrir) {
        e.PedidoReabrir = false;
        e.EnlaceAtivo = false;
        c.enlace.SocketZUNIAtivo = false;
        c.vista().CorNomeSerial(false);
        AlertaComunicacao(c, TipoAlerta::ConexaoZUNI);
    }
}

void TickRapido(Coletor& c) {
    EstadoPrincipal& e = c.est;
    // 1. DTR pulse 6 s after the last passive reception.
    if (conta(e.ContagemDTR))
        PulsoDTR(c);
    // 2. Identification window countdowns.
    ContagensIdentificacao(c);
    // 3. Answer timeout of a ticket request.
    if (conta(e.ContagemResposta)) {
        if (c.enlace.RespostaRecebida || c.cfg.ViaZUNI) {
            e.ContagemColeta = c.cfg.IntervaloColeta;
        } else if (e.FalhasResposta < 6) {
            ++e.FalhasResposta;
        } else if (!e.IdentificacaoOcupada) {
            e.ContagemColeta = 0;
            e.EnlaceAtivo = false;
            e.FalhasResposta = 0;
            AlertaComunicacao(c, TipoAlerta::SemResposta);
        } else {
            e.FalhasResposta = 0;
        }
    }
    // 4. Bridge forwarding.
    if (e.PedidoTunel && !e.TarefaEmCurso) {
        e.PedidoTunel = false;
        tarefa(c, EncaminhaTunel);
    }
}

void PulsoGeral(Coletor& c) {
    if (c.est.TimerGeralAtivo)
        TickGeral(c);
}

void PulsoRapido(Coletor& c) {
    if (c.est.TemporizadorAtivo)
        TickRapido(c);
}

void Ocioso(Coletor& c) {
    EstadoPrincipal& e = c.est;
    if (e.PedidoEncerrar && !e.TarefaEmCurso && e.TemporizadorAtivo) {
        e.TemporizadorAtivo = false;
        c.vista().FechaJanela();
    }
}

} // namespace kolvane
