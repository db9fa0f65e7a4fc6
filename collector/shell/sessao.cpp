/*
 * Takes the collector from program entry to its end, reaching the window only through c.vista().
 * At entry, LocalidadeConfigurada either lets the program go on or refuses, and
 * MotivoSemLocalidade then supplies an exit code and a text. The later steps share c.est, where
 * the timer flags, PedidoEncerrar, FechamentoEmCurso and Encerrando record how far a close has
 * got. A close by the user runs through ConfirmaFechamento, which can be refused and then sets the
 * timers going again, while FimSessao asks nothing. Both endings write the status file before the
 * databases are disconnected.
 */
#include "collector/shell/sessao.h"

#include "collector/shell/servico.h"

#include "collector/core/carrega_configuracao.h"
#include "collector/core/eventos.h"
#include "collector/core/log_operacao.h"
#include "collector/core/modelos.h"
#include "collector/core/senhas.h"
#include "collector/extensions/ramais_hooks.h"
#include "collector/identification/identificacao_hooks.h"
#include "collector/integration/integracao_hooks.h"
#include "collector/link/programacao.h"
#include "collector/link/transporte.h"
#include "collector/records/pipeline.h"
#include "collector/shell/acompanha_eventos.h"
#include "collector/shell/codigos_saida.h"
#include "collector/shell/coletor.h"
#include "collector/tariff/carga_tarifacao.h"
#include "platform/aviso.h"
#include "platform/pasta_programa.h"
#include "platform/programa_externo.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace kolvane {
namespace {

// Lowers the three flags that the refusal path in ConfirmaFechamento raises again.
void paraTimers(EstadoPrincipal& e) {
    e.TimerGeralAtivo = false;
    e.TemporizadorAtivo = false;
    e.TimerIDAssAtivo = false;
}

// The link closes before the tariff data and the databases go, and the extension libraries are
// unloaded last. FimSessao keeps the same relative order, with other steps in between.
void liberaTudo(Coletor& c) {
    FechaComunicacao(c);
    LiberaTarifacao(c);
    c.db.desconectaTodas();
    DescarregaBibliotecasRamais(c);
    DescarregaBibliotecasIdentificacao(c);
}

} // namespace

bool LocalidadeConfigurada() {
    if (LeOpcoesInicio().ELocal)
        return true;
    PedidoAviso p;
    p.titulo = QStringLiteral("Aviso");
    p.icone = Icone::Pergunta;
    p.texto = QStringLiteral("A configuração do programa Tarvel não foi concluída.\r"
                             "Este programa necessita da configuração de localidade.\r\r"
                             "Deseja concluir a configuração agora ?");
    p.botoes = {Resposta::Sim, Resposta::Nao};
    p.padrao = Resposta::Nao;
    // Short-circuit matters here: the external program starts only on "Sim", and the log line is
    // written only when that start fails.
    if (Pergunta(p) == Resposta::Sim && !IniciaProgramaExterno(QStringLiteral("RIDudove.EXE")))
        LogOperacao(QStringLiteral("Não foi possível executar RIDudove.EXE"));
    // "Sim" ends here too. ELocal was read before the prompt and is not read again, so a
    // configuration finished meanwhile counts at the next start.
    return false;
}

FalhaInicio MotivoSemLocalidade() {
    const QString arquivo = caminho(QStringLiteral("TARVEL.INI"));
    const QFileInfo info(arquivo);
    // The first three cases keep SaidaConfiguracao and add just the text; the last branch replaces
    // the code as well.
    FalhaInicio f{SaidaConfiguracao, {}};
    // The tests go from the coarsest to the finest: existence, then a plain file that opens, then
    // sections. A directory named TARVEL.INI exists but fails isFile, so it is reported as
    // unreadable.
    if (!info.exists())
        f.motivo = QStringLiteral("o arquivo de configuração não existe: ") + arquivo;
    else if (!info.isFile() || !QFile(arquivo).open(QIODevice::ReadOnly))
        f.motivo = QStringLiteral("o arquivo de configuração não pode ser lido: ") + arquivo;
    else if (ArquivoIni(arquivo).leSecoes().isEmpty())
        f.motivo = QStringLiteral("o arquivo de configuração não tem nenhuma seção: ") + arquivo;
    else
        f = {SaidaLocalidade,
             QStringLiteral("A configuração do programa Tarvel não foi concluída. Este programa "
                            "necessita da configuração de localidade ([Parametros Gerais] "
                            "ELocal=1 em %1); configure-a com %2")
                 .arg(arquivo, ComandoLocalidade())};
    return f;
}

void CriacaoJanela(Coletor& c) {
    EstadoPrincipal& e = c.est;
    Vista& v = c.vista();
    // Thousands ".", decimals ",", dates "dd/mm/yy" for the whole process.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    e.PedidoEncerrar = false;
    c.cfg.ModeloPABX = 0;
    v.PanelPABX(QStringLiteral("Modelo do PABX"));
    for (Acao a :
         {Acao::Configurar, Acao::Agenda, Acao::Assinantes, Acao::PSI, Acao::CtrlRamal, Acao::ToolButton2})
        v.HabilitaAcao(a, false);
    e.ContagemInicio = 10;

    ArquivoIni ini = Tarvel();
    c.cfg.DirWinSecao = ini.leInteiro(QStringLiteral("Parametros Gerais"), QStringLiteral("DirWinSecao"), 0);
    c.cfg.DirWinPath = ini.leTexto(QStringLiteral("Parametros Gerais"), QStringLiteral("DirWinPath"));
    c.cfg.MaxBilComparacao =
        ini.leInteiro(QStringLiteral("Comunicacao"), QStringLiteral("MaxBilComparacao"), 0);
    // These writes are the probe for a writable file, so their results matter. Both run before the
    // test, and one failure is enough: Carrega written but Protegido refused gives !true ||
    // !false, which is read-only.
    const bool carrega = ini.escreveBooleano(QStringLiteral("Comunicacao"), QStringLiteral("Carrega"), false);
    const bool protegido =
        ini.escreveBooleano(QStringLiteral("Comunicacao"), QStringLiteral("Protegido"), false);
    e.INISomenteLeitura = !carrega || !protegido;
    // Existing files writable in a folder that takes no new one: nothing the collector creates
    // (its logs, the status file, the databases' journals) could be kept.
    QString erro;
    if (!e.INISomenteLeitura && !PastaAceitaArquivos(pastaPrograma(), &erro)) {
        e.INISomenteLeitura = true;
        // The reason is filled in for this case alone; a failed key write above leaves it
        // untouched.
        e.MotivoSomenteLeitura =
            QStringLiteral("a pasta do programa %1 não aceita arquivos novos: %2").arg(pastaPrograma(), erro);
    }
    if (!e.INISomenteLeitura)
        CarregaComparacao(c);
    // Raised last, so that the ticks find the countdown, the settings and the read-only flag
    // already in place.
    e.TimerGeralAtivo = true;
}

void ConectaBancos(Coletor& c) {
    const ConfigBanco cfg = leConfigBanco(caminho(QStringLiteral("TARVEL.INI")));
    // The two databases are tried independently: a failure of Dados does not keep Bilhetes from
    // being connected.
    for (Base b : {Base::Dados, Base::Bilhetes}) {
        QString erro;
        if (!c.db.conecta(b, cfg, &erro)) {
            // The raw error goes through conexaoSemSenha both here and for the log, so neither
            // place receives the unfiltered text.
            ConexaoFalhou(b, conexaoSemSenha(erro));
            LogEvento(QStringLiteral("Falha ao conectar o banco de dados %1: %2")
                          .arg(b == Base::Dados ? QStringLiteral("DBDados") : QStringLiteral("DBBilhetes"),
                               conexaoSemSenha(erro)),
                      Prioridade::Erro);
        } else {
            // Success is reported through the same call, with an empty text in place of the error.
            ConexaoFalhou(b, QString());
        }
    }
}

void AcaoEncerrar(Coletor& c) {
    if (c.est.FechamentoEmCurso)
        return;
    if (c.est.TemporizadorAtivo)
        c.est.PedidoEncerrar = true;
    else
        c.vista().FechaJanela();
}

// With a password the question is dropped, because the buttons are then "Cancela" and "Ok" rather
// than "Não" and "Sim".
QString TextoConfirmacaoFechamento(bool comSenha) {
    QString t = QStringLiteral("Este programa está para ser fechado\rencerrando a comunicação com o PABX.");
    if (!comSenha)
        t += QStringLiteral("\r\rConfirma encerramento do programa ?");
    return t;
}

bool ConfirmaFechamento(Coletor& c) {
    EstadoPrincipal& e = c.est;
    // Set by FimSessao, which does the release itself, so the window may close without a prompt or
    // a second release.
    if (e.ConfirmacaoRemovida)
        return true;
    // A modal prompt runs its own event loop, so another close request can arrive while the first
    // is unanswered. It is refused without touching the state of the first.
    if (e.FechamentoEmCurso)
        return false;
    e.FechamentoEmCurso = true;
    // The common way out of a refusal. It drops the pending request, so that the same close is not
    // tried again, and raises the timer flags. Without a link it also enables the configuration
    // action and sets the collection countdown to 1200.
    const auto recusado = [&c, &e] {
        e.PedidoEncerrar = false;
        e.TimerGeralAtivo = e.TemporizadorAtivo = e.TimerIDAssAtivo = true;
        e.AlertaAberto = false;
        if (!e.EnlaceAtivo) {
            c.vista().HabilitaAcao(Acao::Configurar, true);
            e.ContagemColeta = 1200;
        }
        e.FechamentoEmCurso = false;
        return false;
    };
    if (e.PostoServicoMarcado) {
        PedidoAviso p;
        p.titulo = QStringLiteral("Informação");
        p.icone = Icone::Informacao;
        p.texto = QStringLiteral("Encerre o posto de serviço antes de finalizar a comunicação com o PABX.");
        Pergunta(p);
        return recusado();
    }
    paraTimers(e);
    e.AlertaAberto = true;
    const bool comSenha = c.cfg.SenhaEncerramento != QLatin1String(SemProtecao);
    PedidoAviso p;
    p.titulo = QStringLiteral("Programa de comunicação com o PABX");
    p.cabecalho = QStringLiteral("Comunicação com o PABX");
    p.icone = Icone::Pergunta;
    p.texto = TextoConfirmacaoFechamento(comSenha);
    if (comSenha) {
        p.botoes = {Resposta::Cancelar, Resposta::Ok};
        p.rotulos = {QStringLiteral("&Cancela"), QStringLiteral("&Ok")};
        p.padrao = Resposta::Cancelar;
        p.rotuloSenha = QStringLiteral("Senha para encerramento");
        // The expected password is worked out once and copied into the callback, which therefore
        // does not depend on this block's variables.
        const QString esperada = SenhaEmVigor(c.cfg.SenhaEncerramento);
        p.confereSenha = [esperada](const QString& s) { return ConfereSenha(s, esperada); };
    } else {
        p.botoes = {Resposta::Nao, Resposta::Sim};
        // Here the default confirms, whereas the password prompt above defaults to "Cancelar".
        p.padrao = Resposta::Sim;
    }
    if (!confirma(Pergunta(p)))
        return recusado();

    // A raised PedidoEncerrar makes running waits give up. It is lowered while ParaTransmissao
    // runs, so that stopping the transmission can wait for the exchange, and raised again
    // afterwards.
    if (TransmissaoContinua(c.cfg.ModeloPABX) && e.EnlaceAtivo) {
        e.PedidoEncerrar = false;
        ParaTransmissao(c);
        e.PedidoEncerrar = true;
    }
    FechaServidorTunel(c);
    ResumoEventos(c);
    LogOperacao(QStringLiteral("Encerrando"));
    e.Encerrando = true;
    // Must come before liberaTudo, which disconnects the databases that the day's figures are read
    // from.
    ServicoEncerrado(c);
    liberaTudo(c);
    DestroiPABXIntegracao(c);
    e.FechamentoEmCurso = false;
    return true;
}

void FimSessao(Coletor& c) {
    EstadoPrincipal& e = c.est;
    paraTimers(e);
    e.PedidoEncerrar = true; // every wait still running gives up
    ResumoEventos(c);
    LogOperacao(QStringLiteral("Encerrando (End Session)"));
    // From here on ConfirmaFechamento returns true at once, so closing the window cannot hold up
    // the end of the session.
    e.ConfirmacaoRemovida = true;
    c.vista().RemoveConfirmacaoFechamento();
    e.Encerrando = true;
    FechaServidorTunel(c);
    FechaComunicacao(c);
    ServicoEncerrado(c);
    DestroiPABXIntegracao(c);
    LiberaTarifacao(c);
    c.db.desconectaTodas();
    DescarregaBibliotecasRamais(c);
    DescarregaBibliotecasIdentificacao(c);
    e.CodigoSaida = 0;
}

} // namespace kolvane
