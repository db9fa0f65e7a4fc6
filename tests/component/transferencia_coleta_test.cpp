// A programming transfer and the ticket collection on one framed line to the simulator: the two
// never have a request out at the same moment, and neither loses the other's answer. The
// transfer's passes are driven here one by one, so each crossing happens exactly where wanted.
#include "collector/integration/thread_com_integracao.h"
#include "collector/link/programacao.h"
#include "programacao_pabxsim.h"

using namespace kolvane;
using namespace kolvane::teste;

namespace {

class TransferenciaColeta : public ProgramacaoPabxsim {
protected:
    EstadoTransferencia t;
    uint8_t blocoCategorias = 0;

    void SetUp() override {
        serial(14, true);
        ASSERT_TRUE(abre());
        blocoCategorias = BlocoCategorias(c);
        // The write sends back what was read: read it first, alone on the line.
        ASSERT_EQ(transfere(2, 1), 1);
        c.imagem.ThreadTransferencia.reset();
        c.imagem.LimpaAlteracoes();
        c.imagem.NovasCategorias[0][1] = c.imagem.NovasCategorias[1][1] = 0;
        c.imagem.RamalAlterado[1] = RamalBloqueado;
        c.est.EnlaceAtivo = true;
        c.est.ContagemColeta = 0;
        c.est.ContagemResposta = 0;
        ASSERT_TRUE(PreparaTransferencia(c, 0, 1, t));
    }
    bool passa() { return PassagemTransferencia(c, t, TicksTransferencia()); }
    // The remaining passes, 50 ms apart as on the worker; the result (1 done, 2 failed).
    int terminaTransferencia() {
        while (passa())
            Espera(IntervaloPassagemMs, nullptr, nullptr);
        return c.imagem.ResultadoTransferencia;
    }
    // The collection step with a ticket request due.
    void coletaDevida() {
        c.enlace.ColetaDevida = true;
        CicloColeta(c);
    }
    bool respostaBilhetes() {
        return Espera(
            3000, [&] { return c.enlace.RespostaRecebida && c.est.ContagemResposta == 0; }, nullptr);
    }
};

} // namespace

TEST_F(TransferenciaColeta, aTicketRequestDueWhileTheWriteAwaitsItsAcknowledgementWaitsForIt) {
    const qsizetype antes = recebidos();
    const QByteArray escrito = sim->bloco(blocoCategorias);
    ASSERT_TRUE(passa());
    ASSERT_EQ(t.FaseTransferencia, 41);
    // The acknowledgement is in, not yet taken by the transfer, when the request falls due.
    ASSERT_TRUE(Espera(
        2000, [&] { return c.enlace.Rx.Contagem() >= 8; }, nullptr));
    coletaDevida();
    EXPECT_EQ(comandos(antes), (std::vector<int>{blocoCategorias}));
    EXPECT_TRUE(c.enlace.ColetaDevida);

    EXPECT_EQ(terminaTransferencia(), 1);
    EXPECT_NE(sim->bloco(blocoCategorias), escrito);
    // Nothing lost: the request goes out at the next step and gets its answer.
    CicloColeta(c);
    EXPECT_FALSE(c.enlace.ColetaDevida);
    EXPECT_TRUE(respostaBilhetes());
    EXPECT_EQ(comandos(antes), (std::vector<int>{blocoCategorias, 200}));
}

TEST_F(TransferenciaColeta, aTransferStepDueWhileATicketAnswerIsPendingWaitsForTheAnswer) {
    const qsizetype antes = recebidos();
    coletaDevida();
    ASSERT_GT(c.est.ContagemResposta, 0);
    // The write is due, but the line has a request out: it stays pending.
    ASSERT_TRUE(passa());
    EXPECT_EQ(t.FaseTransferencia, 40);
    EXPECT_TRUE(respostaBilhetes());
    EXPECT_EQ(comandos(antes), (std::vector<int>{200}));

    EXPECT_EQ(terminaTransferencia(), 1);
    EXPECT_EQ(comandos(antes), (std::vector<int>{200, blocoCategorias}));
}

TEST_F(TransferenciaColeta, aTransferStepWaitsWhileATimerTaskHoldsTheLinkAndHoldsItWhileItAwaitsItsAnswer) {
    c.est.TarefaEmCurso = true;
    ASSERT_TRUE(passa());
    EXPECT_EQ(t.FaseTransferencia, 40);
    c.est.TarefaEmCurso = false;
    ASSERT_TRUE(passa());
    ASSERT_EQ(t.FaseTransferencia, 41);
    // No timer task may start on the line until the acknowledgement is taken.
    EXPECT_TRUE(c.est.TarefaEmCurso);
    EXPECT_EQ(terminaTransferencia(), 1);
    EXPECT_FALSE(c.est.TarefaEmCurso);
}

TEST_F(TransferenciaColeta, aStepHeldBackPastTheStepLimitFailsTheTransferAndLeavesTheTaskItsHold) {
    c.est.TarefaEmCurso = true;
    const int64_t t0 = TicksTransferencia();
    EXPECT_TRUE(PassagemTransferencia(c, t, t0));
    EXPECT_FALSE(PassagemTransferencia(c, t, t0 + LimitePassoMs + 1));
    EXPECT_EQ(t.FaseTransferencia, fase::Esgotada);
    EXPECT_EQ(c.imagem.ResultadoTransferencia, 2);
    EXPECT_TRUE(c.est.TarefaEmCurso);
    c.est.TarefaEmCurso = false;
}
