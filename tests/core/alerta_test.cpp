/*
 * Checks the alerts raised when communication with the exchange goes wrong, from their wording to
 * what each answer sets in motion. TextosDoAlerta supplies the texts and the default answer, and
 * AlertaComunicacao puts them to the installed notice service, writes the log and the panel, and
 * acts on the reply. The fixture's recording service takes replies from a queue and falls back to
 * the default when the queue is empty. Two tests swap in an unattended service, which is global
 * state and has to be put back before its local object goes out of scope.
 */
#include "collector/core/carrega_configuracao.h"
#include "collector/core/log_operacao.h"
#include "collector/link/alerta.h"
#include "collector/shell/coletor.h"
#include "support/coletor_teste.h"
#include "support/pasta_temporaria.h"
#include "support/vista_gravada.h"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <QFile>
#include <unistd.h>

using namespace kolvane;

namespace {
// Inheriting the collector helper puts c, aviso, vista and pasta directly in reach of the test
// bodies, fresh for each test.
struct Alerta : ::testing::Test, teste::ColetorTeste {};
} // namespace

TEST_F(Alerta, textsAndDefaultsByType) {
    // Both values end up in the expected texts: the port name in the PortaSerial line and the
    // exchange's clock in the Calendario line.
    c.cfg.Serial = "COM3";
    c.imagem.DataHoraPABX = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    struct Caso {
        TipoAlerta tipo;
        int codigo;
        bool zuni;
        const char *primeira, *painel, *pergunta;
        bool padraoSim;
    } casos[] = {
        {TipoAlerta::PortaSerial, 0, false, "Não foi possível conectar com a COM3",
         "Verifique a porta de comunicação serial configurada", "Continuar execução do programa ?", true},
        {TipoAlerta::SemResposta, 0, false, "Não há comunicação com o PABX", "Verifique a conexão com o PABX",
         "Continuar execução do programa ?", true},
        {TipoAlerta::SemResposta, 0, true, "Não há comunicação com o ZUNI A",
         "Verifique a conexão com o ZUNI A", "Continuar execução do programa ?", true},
        {TipoAlerta::Calendario, 0, false, "Calendário do PABX: 02/01/2026 - 03:04:05",
         "Data do PABX difere da data do computador", "Enviar calendário do computador ao PABX ?", false},
        {TipoAlerta::ConexaoZUNI, 0, true, "Nao há conexão com o ZUNI A",
         "Não está sendo possível conectar com o ZUNI A", "Continuar execução do programa ?", true},
        {TipoAlerta::ErroZUNI, 5, true, "ZUNI A: Senha incorreta para conexão", "Verifique o servidor ZUNI",
         "Continuar execução do programa ?", true},
        {TipoAlerta::Programacao, 0, false, "Não está sendo possível programar o PABX",
         "Verifique a conexão com o PABX", "Continuar execução do programa ?", true},
        {TipoAlerta::SemOriginadas, 0, false, "PABX não está programado para bilhetar originadas",
         "PABX não está programado para bilhetar originadas", "Programar o PABX para bilhetar originadas ?",
         true},
    };
    for (const Caso& k : casos) {
        // The same type is worded for the exchange or for the ZUNI according to this flag, so it
        // is set before each lookup. SemResposta appears in the table once with each value.
        c.cfg.ViaZUNI = k.zuni;
        const TextosAlerta t = TextosDoAlerta(c, k.tipo, k.codigo);
        EXPECT_EQ(t.primeira, QString::fromUtf8(k.primeira)) << int(k.tipo);
        EXPECT_EQ(t.painel, QString::fromUtf8(k.painel)) << int(k.tipo);
        EXPECT_EQ(t.pergunta, QString::fromUtf8(k.pergunta)) << int(k.tipo);
        EXPECT_EQ(t.padraoSim, k.padraoSim) << int(k.tipo);
    }
    // The invalid flag wins over the date still held in DataHoraPABX. A type value that has no
    // texts gives empty strings.
    c.imagem.CalendarioInvalido = true;
    EXPECT_EQ(TextosDoAlerta(c, TipoAlerta::Calendario, 0).primeira, "Calendário do PABX está incorreto");
    EXPECT_TRUE(TextosDoAlerta(c, TipoAlerta(6), 0).primeira.isEmpty());
    EXPECT_EQ(TextoErroZUNI(2), "Erro ao configur a porta serial");
}

TEST_F(Alerta, linkAlertLogsAsksWithAutomaticAnswerAndActs) {
    c.est.EnlaceAtivo = true;
    // No reply is queued, so the default Sim is taken and the program goes on: the link is marked
    // inactive and configuration is enabled.
    AlertaComunicacao(c, TipoAlerta::SemResposta);
    ASSERT_EQ(aviso.aviso.perguntas.size(), 1);
    const PedidoAviso& p = aviso.aviso.perguntas[0];
    EXPECT_EQ(p.respostaAutomaticaMs, 10000);
    EXPECT_EQ(p.padrao, Resposta::Sim);
    EXPECT_EQ(
        p.texto,
        "Não há comunicação com o PABX\rVerifique a conexão com o PABX.\r\rContinuar execução do programa ?");
    EXPECT_TRUE(log().contains(" -> Não há comunicação com o PABX\n"));
    EXPECT_EQ(vista.paineisGeral.last(), "Verifique a conexão com o PABX");
    EXPECT_FALSE(c.est.EnlaceAtivo);
    EXPECT_EQ(c.est.ContagemColeta, 1200);
    EXPECT_TRUE(vista.habilitadas.value(int(Acao::Configurar)));
    // The flag must be released on the way out, since an alert raised while it is set is dropped.
    EXPECT_FALSE(c.est.AlertaAberto);

    // Answering no to whether the program should continue closes the window, which the view
    // counts.
    aviso.aviso.respostas.enqueue(Resposta::Nao);
    AlertaComunicacao(c, TipoAlerta::PortaSerial);
    EXPECT_EQ(vista.fechamentos, 1);
}

TEST_F(Alerta, alertsNeverNest) {
    // Stands in for an alert already on screen. The second one must return before it asks or logs
    // anything.
    c.est.AlertaAberto = true;
    AlertaComunicacao(c, TipoAlerta::SemResposta);
    EXPECT_TRUE(aviso.aviso.perguntas.isEmpty());
    EXPECT_FALSE(log().contains("PABX"));
}

TEST_F(Alerta, originatedTicketingAlertSavesTheOptionOnYes) {
    // The default answer is Sim. It sets the option in memory, saves it to the settings file and
    // flags the link to reprogram the exchange.
    AlertaComunicacao(c, TipoAlerta::SemOriginadas);
    EXPECT_TRUE(c.cfg.OpcoesBilhetagem.Originada);
    EXPECT_TRUE(c.enlace.ReprogramarBilhetagem);
    EXPECT_TRUE(Tarvel().leBooleano("Bilhetagem", "Originada", false));
    EXPECT_TRUE(aviso.aviso.perguntas[0].texto.startsWith("O PABX não está programado para\rbilhetar"));
}

TEST_F(Alerta, calendarAlertDefaultsToNoAndLeavesTheClock) {
    AlertaComunicacao(c, TipoAlerta::Calendario);
    EXPECT_EQ(aviso.aviso.perguntas[0].padrao, Resposta::Nao);
    EXPECT_TRUE(vista.paineisGeral.endsWith("Data do PABX difere da data do computador"));
    // The first alert took the default Nao and left only the panel text. This queued Sim makes the
    // second one try to send the clock, so the panel shows the failed attempt.
    aviso.aviso.respostas.enqueue(Resposta::Sim);
    AlertaComunicacao(c, TipoAlerta::Calendario);
    EXPECT_EQ(vista.paineisGeral.last(), "Falha ao enviar data e hora ao PABX"); // programming not built here
}

TEST_F(Alerta, unattendedServiceAnswersDefaultAtOnceAndLogsTitleAndText) {
    QStringList registrados;
    AvisoSemOperador sem([&](const QString& t, const QString& x) { registrados << t + ": " + x; });
    instalaServicoAviso(&sem);
    AlertaComunicacao(c, TipoAlerta::Calendario);
    // The recording service is restored before the first assertion that can leave the test;
    // otherwise the global pointer would outlive the local service.
    instalaServicoAviso(&aviso.aviso);
    ASSERT_EQ(registrados.size(), 1);
    EXPECT_TRUE(
        registrados[0].startsWith("Programa de comunicação com o PABX: Comunicação com o PABX\rCalendário"));
    EXPECT_EQ(vista.paineisGeral.last(), "Data do PABX difere da data do computador"); // "Não": nothing sent
}

// Unattended under the journal, the link alert is said once on standard error (the event), and
// its box is one readable line in the log.
TEST_F(Alerta, unattendedLinkAlertIsSaidOnceAndItsBoxReadsAsOneLine) {
    AvisoSemOperador sem(nullptr);
    sem.registraPedido(RegistraAvisoSemOperador);
    instalaServicoAviso(&sem);
    const QString erros = pasta.caminho("erros.txt");
    // Text already buffered is flushed to the real standard error before descriptor 2 is
    // redirected; the later flush, before descriptor 2 is restored, does the same for the file.
    std::fflush(stderr);
    // Keeps a duplicate of the original standard error, so that descriptor 2 can be pointed back
    // to it afterwards.
    const int antes = ::dup(2);
    const int arquivo = ::open(QFile::encodeName(erros).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(arquivo, 2);
    // systemd sets this variable for services whose output goes to the journal, so setting it
    // makes the process look like one of them. It is removed right after the alert so that later
    // tests do not inherit it.
    qputenv("JOURNAL_STREAM", "1:1");
    AlertaComunicacao(c, TipoAlerta::SemResposta);
    qunsetenv("JOURNAL_STREAM");
    std::fflush(stderr);
    ::dup2(antes, 2);
    ::close(antes);
    ::close(arquivo);
    instalaServicoAviso(&aviso.aviso);
    const QString saida = QString::fromUtf8(pasta.le("erros.txt"));
    // The event and the box both contain this sentence, so a count of 1 shows that only one of
    // them reached standard error.
    EXPECT_EQ(saida.count("Não há comunicação com o PABX"), 1) << saida.toStdString();
    // In the log the box's carriage returns become " / ", with a run of several giving a single
    // separator.
    EXPECT_TRUE(
        log().contains(" -> Programa de comunicação com o PABX: Comunicação com o PABX / Não há comunicação "
                       "com o PABX / Verifique a conexão com o PABX. / Continuar execução do programa ?\n"))
        << log().toStdString();
}
