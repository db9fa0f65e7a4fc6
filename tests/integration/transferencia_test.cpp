// The transfer's start rules and its state machine's time limits, without a link: the passes
// run by hand with a clock the test sets.
#include "collector/integration/thread_com_integracao.h"
#include "collector/integration/transferencia.h"
#include "collector/shell/coletor.h"

#include <gtest/gtest.h>

using namespace kolvane;

namespace {

// Sets the three settings that decide which blocks a transfer uses; zuni defaults to false, so
// framed and legacy cases can leave it out.
void modelo(Coletor& c, int m, bool novo, bool zuni = false) {
    c.cfg.ModeloPABX = m;
    c.cfg.ProtocoloNovo = novo;
    c.cfg.ViaZUNI = zuni;
}

} // namespace

TEST(TransferenciaInicio, blocksFirstFaseAndRefusalByModelAndType) {
    // Direction 0 is the write and starts at phase 40. The reads, 1 and 2, start at 20, or at 10
    // where the model is 15 and framed or over CTI. A refused start names block 255 and no second
    // block.
    struct Caso {
        const char* nome;
        int modelo;
        bool novo, zuni;
        uint8_t direcao, tipo;
        bool inicia;
        uint8_t principal, secundario, fase;
    } casos[] = {
        {"legacy 3 accounts", 3, false, false, 1, 2, false, 255, 0, 0},
        {"legacy 0 categories", 0, false, false, 2, 1, true, 1, 2, 20},
        {"legacy 1 wake-up write", 1, false, false, 0, 3, true, 26, 27, 40},
        {"legacy 7 wake-up", 7, false, false, 1, 3, true, 30, 31, 20},
        {"legacy 10 accounts", 10, false, false, 1, 2, true, 28, 161, 20},
        {"legacy 12 wake-up", 12, false, false, 1, 3, true, 30, 0, 20},
        {"legacy 8 wake-up", 8, false, false, 1, 3, true, 10, 0, 20},
        {"framed 15 categories read", 15, true, false, 1, 1, true, 1, 39, 10},
        {"CTI 15 clock read", 15, false, true, 2, 4, true, 0, 0, 10},
        {"legacy 15 has no stop command", 15, false, false, 1, 1, true, 1, 0, 20},
        {"framed 4 accounts write", 4, true, false, 0, 2, true, 17, 139, 40},
        {"framed 14 categories", 14, true, false, 2, 1, true, 1, 0, 20},
        {"unknown type", 14, true, false, 1, 9, false, 255, 0, 0},
    };
    for (const Caso& k : casos) {
        Coletor c;
        modelo(c, k.modelo, k.novo, k.zuni);
        // A leftover result of 2 makes the zero expected below prove that preparing clears it, in
        // refused cases too.
        c.imagem.ResultadoTransferencia = 2;
        EstadoTransferencia t;
        EXPECT_EQ(PreparaTransferencia(c, k.direcao, k.tipo, t), k.inicia) << k.nome;
        EXPECT_EQ(t.BlocoPrincipal, k.principal) << k.nome;
        EXPECT_EQ(t.BlocoSecundario, k.secundario) << k.nome;
        EXPECT_EQ(c.imagem.ResultadoTransferencia, 0) << k.nome;
        // The phase counts only when the transfer starts; in the refused rows that column is just
        // a filler.
        if (k.inicia) {
            EXPECT_EQ(t.FaseTransferencia, k.fase) << k.nome;
        }
    }
    // The same refusal through the outer call: legacy model 3 has no account blocks, so it returns
    // false and no thread may be left behind.
    Coletor c;
    modelo(c, 3, false);
    EXPECT_FALSE(TransfereProgramacao(c, 1, 2));
    EXPECT_EQ(c.imagem.ThreadTransferencia, nullptr);
}

TEST(TransferenciaInicio, aWakeUpReadEmptiesEveryRecordFirstAndAWriteKeepsThem) {
    // Five bytes of 0x60 are an empty record.
    const std::array<uint8_t, 5> programado = {3, 30, 0x47, 0, 0}, vazio = {0x60, 0x60, 0x60, 0x60, 0x60};
    for (uint8_t direcao : {0, 1, 2}) {
        Coletor c;
        modelo(c, 14, true);
        // Filling the whole table first means that a record the read fails to empty is caught at
        // any position.
        c.imagem.Despertadores.fill(programado);
        EstadoTransferencia t;
        ASSERT_TRUE(PreparaTransferencia(c, direcao, 3, t));
        for (const auto& d : c.imagem.Despertadores)
            ASSERT_EQ(d, direcao == 0 ? programado : vazio) << int(direcao);
    }
}

TEST(TransferenciaFases, aStepWithoutProgressFailsOnlyAfterFourSeconds) {
    // No link is open: the write goes nowhere and its acknowledgement never comes.
    Coletor c;
    modelo(c, 14, true);
    EstadoTransferencia t;
    ASSERT_TRUE(PreparaTransferencia(c, 0, 1, t));
    const int64_t t0 = 100000;
    // The first pass runs phase 40, moves on to 41 and sets the limit four seconds ahead of the
    // clock it was given.
    EXPECT_TRUE(PassagemTransferencia(c, t, t0));
    EXPECT_EQ(t.FaseTransferencia, 41);
    EXPECT_EQ(t.PrazoPasso, t0 + 4000);
    // These 80 passes make no progress and must not push the limit forward; the one at exactly t0
    // + 4000 still counts as in time.
    for (int64_t ms = t0 + 50; ms <= t0 + 4000; ms += 50)
        ASSERT_TRUE(PassagemTransferencia(c, t, ms));
    EXPECT_FALSE(PassagemTransferencia(c, t, t0 + 4001));
    EXPECT_EQ(t.FaseTransferencia, fase::Esgotada);
    EXPECT_EQ(c.imagem.ResultadoTransferencia, 2);
}

TEST(TransferenciaFases, aStopRequestLeavesTheStepUnrunAndTheTimeLimitEndsIt) {
    Coletor c;
    modelo(c, 15, true);
    c.est.PedidoEncerrar = true;
    EstadoTransferencia t;
    ASSERT_TRUE(PreparaTransferencia(c, 1, 1, t));
    // A clock of 1 is enough: the step that would set a new limit is skipped, so this first pass
    // already ends the transfer.
    EXPECT_FALSE(PassagemTransferencia(c, t, 1));
    EXPECT_EQ(t.FaseTransferencia, fase::Esgotada);
    EXPECT_EQ(c.imagem.ResultadoTransferencia, 2);
}

TEST(TransferenciaFases, aWriteWithoutCommitEndsDoneAfterItsAcknowledgement) {
    // Over CTI the acknowledgement is the status byte; model 14 needs no commit.
    Coletor c;
    modelo(c, 14, false, true);
    EstadoTransferencia t;
    ASSERT_TRUE(PreparaTransferencia(c, 0, 4, t));
    ASSERT_TRUE(PassagemTransferencia(c, t, 10));
    ASSERT_EQ(t.FaseTransferencia, 41);
    // Set by hand in place of the link: 6 is the accepting status, and 0x15 further down the
    // refusing one.
    c.enlace.EstadoCTI = 6;
    ASSERT_TRUE(PassagemTransferencia(c, t, 60));   // 41 -> 43
    ASSERT_TRUE(PassagemTransferencia(c, t, 110));  // 43 -> 60
    EXPECT_FALSE(PassagemTransferencia(c, t, 160)); // 60 -> 128: no commit on model 14
    EXPECT_EQ(c.imagem.ResultadoTransferencia, 1);

    // A refused write over CTI fails at once instead of waiting for the time limit.
    ASSERT_TRUE(PreparaTransferencia(c, 0, 4, t));
    // The state that just ended is used again, so preparing must bring it back to a phase that can
    // run.
    ASSERT_TRUE(PassagemTransferencia(c, t, 200));
    c.enlace.EstadoCTI = 0x15;
    // Only 50 ms have gone by, so the time limit cannot be the cause. Both failures give result 2,
    // and only the phase tells them apart.
    EXPECT_FALSE(PassagemTransferencia(c, t, 250));
    EXPECT_EQ(t.FaseTransferencia, fase::Recusada);
    EXPECT_EQ(c.imagem.ResultadoTransferencia, 2);
}
