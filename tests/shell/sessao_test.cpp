/*
 * Checks the session rules without a main window: whether the locality is set, who may close the
 * program, and what a session end or a damaged database does. Each test gets a fresh collector,
 * temporary folder and recording view, and feeds the prompt service by queueing answers and
 * passwords before the call. Results are then read from the recorded prompts, the collector's
 * state flags and the month's log.
 */
#include "collector/core/senhas.h"
#include "collector/shell/coletor.h"
#include "collector/shell/sessao.h"
#include "support/coletor_teste.h"
#include "support/pasta_temporaria.h"
#include "support/vista_gravada.h"

#include <gtest/gtest.h>
#include <QFile>

using namespace kolvane;

namespace {
// ColetorTeste brings the members the tests use directly (pasta, vista, aviso, c) and is built
// anew for each test, so queued answers and recorded prompts do not leak between them.
struct Sessao : ::testing::Test, teste::ColetorTeste {};
} // namespace

TEST_F(Sessao, missingLocalityAsksWithNoAsDefaultAndStartsNothing) {
    pasta.escreve("TARVEL.INI", "[Parametros Gerais]\nOutra=1\n");
    EXPECT_FALSE(LocalidadeConfigurada());
    ASSERT_EQ(aviso.aviso.perguntas.size(), 1);
    EXPECT_EQ(aviso.aviso.perguntas[0].padrao, Resposta::Nao);
    EXPECT_TRUE(aviso.aviso.perguntas[0].texto.endsWith("Deseja concluir a configuração agora ?"));
    // Even a "Sim" returns false: the configuration program is not in the temporary folder, so
    // starting it fails and is logged, and the locality is still not set.
    aviso.aviso.respostas.enqueue(Resposta::Sim);
    EXPECT_FALSE(LocalidadeConfigurada());
    EXPECT_TRUE(log().contains("Não foi possível executar RIDudove.EXE"));

    pasta.escreve("TARVEL.INI", "[Parametros Gerais]\nELocal=1\n");
    EXPECT_TRUE(LocalidadeConfigurada());
    // Still two prompts, the ones from the earlier calls: once ELocal=1 is on disk, nothing is
    // asked.
    EXPECT_EQ(aviso.aviso.perguntas.size(), 2);
}

TEST_F(Sessao, closeWithoutPasswordAsksYesNoAndEndsInOrder) {
    c.cfg.SenhaEncerramento = SemProtecao;
    aviso.aviso.respostas.enqueue(Resposta::Nao);
    EXPECT_FALSE(ConfirmaFechamento(c));
    EXPECT_TRUE(aviso.aviso.perguntas[0].texto.endsWith("Confirma encerramento do programa ?"));
    // A refusal must leave the collector as it was, with its timers running and no closing flag
    // left set. Otherwise collection would stop although the program stays open.
    EXPECT_TRUE(c.est.TimerGeralAtivo && c.est.TemporizadorAtivo && c.est.TimerIDAssAtivo);
    EXPECT_FALSE(c.est.AlertaAberto || c.est.FechamentoEmCurso || c.est.PedidoEncerrar);
    EXPECT_EQ(c.est.ContagemColeta, 1200);

    EXPECT_TRUE(ConfirmaFechamento(c)); // default "Sim"
    EXPECT_TRUE(c.est.Encerrando);
    EXPECT_FALSE(c.est.TimerGeralAtivo || c.est.TemporizadorAtivo);
    EXPECT_TRUE(log().contains(" -> Encerrando\n"));
}

TEST_F(Sessao, closingPasswordIsCheckedAndAWrongOneKeepsAsking) {
    c.cfg.SenhaEncerramento = "fim123";
    aviso.aviso.respostas.enqueue(Resposta::Ok);
    // Both passwords are tried within one password prompt, so two prompts are recorded in all:
    // that one and the error notice. The blanks around the second password do not count against
    // it.
    aviso.aviso.senhas << "errada"
                       << " fim123 ";
    EXPECT_TRUE(ConfirmaFechamento(c));
    const QList<PedidoAviso>& p = aviso.aviso.perguntas;
    ASSERT_EQ(p.size(), 2);
    EXPECT_EQ(p[0].rotulos, (QStringList{"&Cancela", "&Ok"}));
    EXPECT_EQ(p[0].rotuloSenha, "Senha para encerramento");
    EXPECT_EQ(p[0].respostaAutomaticaMs, 0);
    EXPECT_EQ(p[1].titulo, "Erro");
    EXPECT_EQ(p[1].texto, "Senha incorreta");

    // Unattended, nobody can type it: the close is refused.
    Coletor outro(&vista);
    outro.cfg.SenhaEncerramento = "fim123";
    AvisoSemOperador sem(nullptr);
    // The service without an operator replaces the scripted one for this call alone.
    instalaServicoAviso(&sem);
    EXPECT_FALSE(ConfirmaFechamento(outro));
    // The fixture's service goes back before sem leaves scope, so that the installed pointer does
    // not outlive the object.
    instalaServicoAviso(&aviso.aviso);
}

TEST_F(Sessao, emptyClosingColumnUsesTheClockPassword) {
    // The expected password is built from the clock, so the clock is fixed first. Its digits are
    // day 18, hour 10, month 12 and minute 42, in that order.
    pasta.relogio.define(QDateTime(QDate(2026, 12, 18), QTime(10, 42)));
    c.cfg.SenhaEncerramento.clear();
    aviso.aviso.respostas.enqueue(Resposta::Ok);
    aviso.aviso.senhas << "18101242";
    EXPECT_TRUE(ConfirmaFechamento(c));
}

TEST_F(Sessao, openServicePostRefusesToClose) {
    c.est.PostoServicoMarcado = true;
    EXPECT_FALSE(ConfirmaFechamento(c));
    ASSERT_EQ(aviso.aviso.perguntas.size(), 1);
    EXPECT_EQ(aviso.aviso.perguntas[0].titulo, "Informação");
    EXPECT_FALSE(c.est.Encerrando);
}

TEST_F(Sessao, sessionEndLogsAndRemovesTheConfirmation) {
    // The database is connected first so that the disconnection by FimSessao can be seen. The
    // later ConfirmaFechamento then agrees without a prompt, as the session end has already
    // settled the close.
    ConectaBancos(c);
    ASSERT_TRUE(c.db.conectado(Base::Dados));
    FimSessao(c);
    EXPECT_TRUE(log().contains(" -> Encerrando (End Session)\n"));
    EXPECT_TRUE(vista.confirmacaoRemovida);
    EXPECT_FALSE(c.db.conectado(Base::Dados));
    EXPECT_TRUE(ConfirmaFechamento(c));
    EXPECT_TRUE(aviso.aviso.perguntas.isEmpty());
}

TEST_F(Sessao, aFileThatIsNotADatabaseIsLoggedAndLeftDisconnected) {
    // These 4096 bytes do not start with the SQLite file header, so the file is refused when used.
    // The failure stays with this one base: the ticket base is still connected.
    pasta.escreve("DADOS/dados.db", QByteArray(4096, 'x'));
    ConectaBancos(c);
    EXPECT_FALSE(c.db.conectado(Base::Dados));
    EXPECT_TRUE(c.db.conectado(Base::Bilhetes));
    EXPECT_TRUE(log().contains("Falha ao conectar o banco de dados DBDados"));
}
