/*
 * Turns a link problem into one dialog and carries out the answer. AlertaComunicacao takes its
 * wording from TextosDoAlerta, which picks the strings by type without changing the collector and
 * gets the server's error texts from TextoErroZUNI. It then closes the link for the types that
 * call for it, updates the panel and the log, asks the question and acts on the reply.
 * EstadoPrincipal::AlertaAberto stays set for that whole span, so an alert raised meanwhile is
 * dropped, not queued.
 */
#include "collector/link/alerta.h"

#include "collector/core/arquivo_estado.h"
#include "collector/core/carrega_configuracao.h"
#include "collector/core/log_operacao.h"
#include "collector/core/regras_configuracao.h"
#include "collector/link/comunicador.h"
#include "collector/link/programacao.h"
#include "collector/link/transporte.h"
#include "platform/aviso.h"
#include "platform/relogio.h"

namespace kolvane {

QString TextoErroZUNI(int codigo) {
    switch (codigo) {
    case 1:
        return QStringLiteral("Erro ao acessar a porta serial");
    case 2:
        return QStringLiteral("Erro ao configur a porta serial");
    case 3:
        return QStringLiteral("Erro ao ler a porta serial");
    case 4:
        return QStringLiteral("Erro ao escrever na porta serial");
    case 5:
        return QStringLiteral("Senha incorreta para conexão");
    // A code outside 1 to 5 still gives a line with its number: 9 gives "Erro 9", and the default
    // argument of AlertaComunicacao gives "Erro 0".
    default:
        return QStringLiteral("Erro %1").arg(codigo);
    }
}

TextosAlerta TextosDoAlerta(const Comunicador& c, TipoAlerta tipo, int codigo) {
    const QString zuni = c.cfg.InterfaceZUNI;
    TextosAlerta t;
    // Stands for the link failures; Calendario and SemOriginadas replace it with a question of
    // their own.
    t.pergunta = QStringLiteral("Continuar execução do programa ?");
    switch (tipo) {
    case TipoAlerta::PortaSerial:
        t.primeira = QStringLiteral("Não foi possível conectar com a ") +
                     DescricaoPorta(c.cfg.Serial, c.cfg.DispositivoSerial);
        if (!c.enlace.MotivoSerial.isEmpty())
            t.primeira += QStringLiteral(": ") + c.enlace.MotivoSerial;
        t.painel = QStringLiteral("Verifique a porta de comunicação serial configurada");
        t.segunda = QStringLiteral("Verifique a porta de comunicação.");
        break;
    case TipoAlerta::SemResposta:
        if (c.cfg.ViaZUNI) {
            t.primeira = QStringLiteral("Não há comunicação com o ") + zuni;
            t.painel = QStringLiteral("Verifique a conexão com o ") + zuni;
            t.segunda = QStringLiteral("Verifique o servidor ") + zuni;
        } else {
            t.primeira = QStringLiteral("Não há comunicação com o PABX");
            t.painel = QStringLiteral("Verifique a conexão com o PABX");
            t.segunda = QStringLiteral("Verifique a conexão com o PABX.");
        }
        break;
    case TipoAlerta::Calendario:
        // With an invalid calendar there is no date worth printing, so DataHoraPABX is formatted
        // in the other case only.
        t.primeira = c.imagem.CalendarioInvalido
                         ? QStringLiteral("Calendário do PABX está incorreto")
                         : QStringLiteral("Calendário do PABX: ") +
                               c.imagem.DataHoraPABX.toString(QStringLiteral("dd/MM/yyyy - hh:mm:ss"));
        t.painel = QStringLiteral("Data do PABX difere da data do computador");
        t.segunda = QStringLiteral("Calendário está diferente do computador.");
        t.pergunta = QStringLiteral("Enviar calendário do computador ao PABX ?");
        // The one type whose default answer is No; the others keep the structure's default of Yes.
        t.padraoSim = false;
        break;
    case TipoAlerta::ConexaoZUNI:
        t.primeira = QStringLiteral("Nao há conexão com o ") + zuni;
        t.painel = QStringLiteral("Não está sendo possível conectar com o ") + zuni;
        t.segunda = QStringLiteral("Verifique o servidor ") + zuni + QLatin1Char('.');
        break;
    case TipoAlerta::ErroZUNI:
        t.primeira = zuni + QStringLiteral(": ") + TextoErroZUNI(codigo);
        t.painel = QStringLiteral("Verifique o servidor ZUNI");
        t.segunda = QStringLiteral("Verifique o servidor ") + zuni + QLatin1Char('.');
        break;
    case TipoAlerta::Programacao:
        t.primeira = QStringLiteral("Não está sendo possível programar o PABX");
        t.painel = QStringLiteral("Verifique a conexão com o PABX");
        t.segunda = QStringLiteral("Verifique a conexão com o PABX.");
        break;
    case TipoAlerta::SemOriginadas:
        t.primeira = QStringLiteral("PABX não está programado para bilhetar originadas");
        t.painel = t.primeira;
        // Holds the complete two-line text, because primeira says the same in one line;
        // AlertaComunicacao therefore leaves primeira out of this dialog.
        t.segunda = QStringLiteral("O PABX não está programado para\rbilhetar as ligações originadas");
        t.pergunta = QStringLiteral("Programar o PABX para bilhetar originadas ?");
        break;
    default:
        break;
    }
    return t;
}

void AlertaComunicacao(Comunicador& c, TipoAlerta tipo, int codigo) {
    EstadoPrincipal& e = c.est;
    const TextosAlerta t = TextosDoAlerta(c, tipo, codigo);
    // Tested before anything is changed: a nested alert or an unknown type must leave the link,
    // the panel and the flag as they are.
    if (e.AlertaAberto || t.primeira.isEmpty())
        return;
    e.AlertaAberto = true;
    // These two types keep the link open, since a Yes to them goes on to program the exchange.
    if (tipo != TipoAlerta::Calendario && tipo != TipoAlerta::SemOriginadas)
        FechaComunicacao(c);

    Vista& v = c.vista();
    v.PanelGeral(t.painel);
    if (tipo == TipoAlerta::ConexaoZUNI)
        v.CorNomeSerial(false);
    LogEvento(t.primeira, Prioridade::Aviso);
    RegistraUltimoAlerta(t.primeira, Agora());

    PedidoAviso p;
    p.titulo = QStringLiteral("Programa de comunicação com o PABX");
    p.cabecalho = QStringLiteral("Comunicação com o PABX");
    p.icone = Icone::Aviso;
    p.destaque = true;
    p.anunciado = true; // LogEvento above
    p.texto = (tipo == TipoAlerta::SemOriginadas ? t.segunda : t.primeira + QLatin1Char('\r') + t.segunda) +
              QStringLiteral("\r\r") + t.pergunta;
    p.botoes = {Resposta::Nao, Resposta::Sim};
    p.padrao = t.padraoSim ? Resposta::Sim : Resposta::Nao;
    p.respostaAutomaticaMs = 10000;
    const bool sim = Pergunta(p) == Resposta::Sim;

    switch (tipo) {
    case TipoAlerta::Calendario:
        // Runs with AlertaAberto still set, so an alert raised inside ProgramaCalendario shows no
        // second dialog; the panel text reports the failure. A No changes nothing.
        if (sim)
            v.PanelGeral(ProgramaCalendario(c)
                             ? QStringLiteral("PABX foi programado com data e hora do computador")
                             : QStringLiteral("Falha ao enviar data e hora ao PABX"));
        break;
    case TipoAlerta::SemOriginadas:
        if (sim) {
            // Set in the configuration, not in the image: PreparaBloco copies these options into
            // the image when it builds the ticketing block. Here the write is only requested,
            // through ReprogramarBilhetagem.
            c.cfg.OpcoesBilhetagem.Originada = true;
            GravaOpcoesBilhetagem(c);
            c.enlace.ReprogramarBilhetagem = true;
        }
        break;
    default:
        // For the link failures Yes keeps the program running with the link marked inactive and No
        // closes the window.
        if (sim) {
            v.HabilitaAcao(Acao::Configurar, true);
            e.EnlaceAtivo = false;
            e.ContagemColeta = 1200;
        } else {
            v.FechaJanela();
        }
        break;
    }
    // Released after the answer has been acted on, not when the dialog closes. A return added
    // above this line would silence every later alert.
    e.AlertaAberto = false;
}

} // namespace kolvane
