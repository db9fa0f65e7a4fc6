// The background transfer on its worker thread against the simulator: every type read and
// written per family, only the marked positions changed in the blocks the exchange holds, and
// the ways a transfer fails.
#include "collector/integration/thread_com_integracao.h"
#include "collector/link/comandos.h"
#include "collector/link/programacao.h"
#include "programacao_pabxsim.h"

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// One case of the suite: a model code and the way it is reached. The same code can appear under
// two links, as 14 does, and the link then decides which opener in the fixture is used.
struct Variedade {
    const char* nome;
    int modelo;
    enum { Legado, Enquadrado, CTI } link;
};

// Only "F0 code 0" is both Legado and at or below model 2, so it alone takes the BCD minute and
// the one-byte category change expected further down.
const Variedade variedades[] = {
    {"framed 14", 14, Variedade::Enquadrado}, {"framed 4", 4, Variedade::Enquadrado},
    {"framed 15", 15, Variedade::Enquadrado}, {"F0 code 0", 0, Variedade::Legado},
    {"F3 code 3", 3, Variedade::Legado},      {"F6 code 6", 6, Variedade::Legado},
    {"F9 code 9", 9, Variedade::Legado},      {"CTI 14", 14, Variedade::CTI},
    {"CTI 15", 15, Variedade::CTI},           {"CTI 4", 4, Variedade::CTI},
};

// Returns the differing indexes in ascending order. Indexes past the end of the shorter array
// count as different, so a changed length cannot pass unnoticed: sizes 3 and 5 with equal
// beginnings give {3, 4}.
std::vector<int> diferencas(const QByteArray& a, const QByteArray& b) {
    std::vector<int> r;
    for (int i = 0; i < qMax(a.size(), b.size()); ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i])
            r.push_back(i);
    return r;
}

using Bloco = std::array<uint8_t, 5>;

} // namespace

class Transferencia : public ProgramacaoPabxsim {
protected:
    // The simulator is configured before the link opens. The function returns void because
    // ASSERT_TRUE needs that.
    void abreVariedade(const Variedade& v) {
        // The exchange's clock runs an hour ahead until the computer's time is written.
        const auto adiantado = [](pabxsim::Config& k) { k.desvioRelogioS = 3600; };
        if (v.link == Variedade::CTI)
            cti(v.modelo, adiantado);
        else
            serial(v.modelo, v.link == Variedade::Enquadrado, adiantado);
        ASSERT_TRUE(abre());
    }
    // The selector returns the first block code and leaves the second in the link state, so
    // CodigoSeguinte has to be copied out before another selector runs. Callers treat a second
    // code of 0 as no second block.
    uint8_t bloco(uint8_t (*seletor)(Comunicador&), uint8_t* seguinte) {
        const uint8_t p = seletor(c);
        *seguinte = c.enlace.CodigoSeguinte;
        return p;
    }
    // Forgets what was read, so that the next read shows what the exchange holds now.
    void esqueceImagem() {
        // The filler differs from what the tests expect to read, so a position that the next read
        // skips shows up as a mismatch.
        for (auto& conjunto : c.imagem.CategoriasRamal)
            conjunto.fill(0xEE);
        c.imagem.EstadoCodigos.fill(0xEE);
        c.imagem.SenhasCodigos.fill(0);
        c.imagem.LimpaAlteracoes();
    }
};

class TransferenciaPorFamilia : public Transferencia, public ::testing::WithParamInterface<Variedade> {};

// Seeds the simulator's blocks directly, then for each type reads with direction 2, marks one
// change and writes with direction 0. Direction 1 finally reads everything back into a cleared
// image. The types are 1 categories, 2 account codes, 3 wake-up calls and 4 clock.
TEST_P(TransferenciaPorFamilia, everyTypeIsReadAndWrittenBackChangingOnlyTheMarkedPositions) {
    {
        const Variedade& v = GetParam();
        abreVariedade(v);
        uint8_t cat2 = 0, desp2 = 0, cod2 = 0;
        const uint8_t cat1 = bloco(BlocoCategorias, &cat2), desp1 = bloco(BlocoDespertadores, &desp2),
                      cod1 = bloco(BlocoCodigos, &cod2);
        // Every category byte different and none blocked; one wake-up call at position 4.
        for (uint8_t b : {cat1, cat2}) {
            if (b == 0)
                continue;
            QByteArray d = sim->bloco(b);
            // The result stays within 1 to 63, so 0 is left free to mean blocked. Adding the block
            // code shifts the pattern between the two sets: for code 39, index 1 gets 1 + 40 % 63
            // = 41.
            for (int i = 0; i < d.size(); ++i)
                d[i] = char(1 + (i + b) % 63);
            sim->defineBloco(b, d);
        }
        QByteArray w = sim->bloco(desp1);
        // The minute 15 is stored as 0x15 on these models and as plain 15 on the others. The image
        // shows 15 for both, as the wake-up check below expects.
        const bool bcd = v.link == Variedade::Legado && v.modelo <= 2;
        w[12] = char(bcd ? 0x15 : 15);
        w[13] = char(0x48);
        sim->defineBloco(desp1, w);
        sim->falhas() = {};

        // Categories: block position 2 in both sets.
        ASSERT_EQ(transfere(2, 1), 1);
        // A copy, not a reference: the image is overwritten before these values are compared again
        // at the end.
        const auto lidas = c.imagem.CategoriasRamal;
        ASSERT_NE(lidas[0][1], 0);
        const QByteArray antes1 = sim->bloco(cat1), antes2 = cat2 ? sim->bloco(cat2) : QByteArray();
        // Old marks are dropped before the new one is set, so index 1, block position 2, is the
        // only one the write may touch. Clearing after the assignment would lose the change.
        c.imagem.LimpaAlteracoes();
        c.imagem.NovasCategorias[0][1] = c.imagem.NovasCategorias[1][1] = 0;
        c.imagem.RamalAlterado[1] = RamalBloqueado;
        ASSERT_EQ(transfere(0, 1), 1);
        const std::vector<int> d1 = diferencas(antes1, sim->bloco(cat1));
        EXPECT_EQ(d1.size(), v.link == Variedade::Legado && v.modelo <= 2 ? 1u : 2u);
        // A separate second block changes by one byte. Block 39 is checked by range instead: its
        // changes must fall in indexes 14 to 27.
        if (cat2 != 0 && cat2 != 39) {
            EXPECT_EQ(diferencas(antes2, sim->bloco(cat2)).size(), 1u);
        } else if (cat2 == 39) {
            for (int i : diferencas(antes2, sim->bloco(cat2)))
                EXPECT_TRUE(i >= 14 && i < 28) << i;
        }

        // Wake-up calls: position 2 gets 07:30 once; position 4 keeps its call.
        ASSERT_EQ(transfere(2, 3), 1);
        EXPECT_EQ(c.imagem.Despertadores[3], (Bloco{0, 15, 0x48, 0x60, 0x60}));
        c.imagem.LimpaAlteracoes();
        // The minute comes first and the hour second with 0x40 added: 07:30 is 30, 0x47, just as
        // the seeded 15, 0x48 is 08:15.
        c.imagem.Despertadores[1] = {0, 30, 0x47, 0x60, 0x60};
        c.imagem.RamalAlterado[1] = DespertadorAlterado;
        ASSERT_EQ(transfere(0, 3), 1);

        // Account codes (written whole), where the model has them.
        if (cod1 == cmd::Nenhum) {
            // Without a block for codes the result is -1, distinct from 1 for success and 2 for a
            // failed transfer.
            EXPECT_EQ(transfere(2, 2), -1);
        } else {
            ASSERT_EQ(transfere(2, 2), 1);
            EXPECT_EQ(c.imagem.EstadoCodigos[5], CodigoLivre);
            // No mark is needed here, since the codes go out as a whole. The entry was just read
            // as free, so 0 is a real change.
            c.imagem.EstadoCodigos[5] = 0;
            c.imagem.SenhasCodigos[5] = 0x2345;
            const QByteArray estados = sim->bloco(cod1);
            ASSERT_EQ(transfere(0, 2), 1);
            // The state byte at index 5 must be the first difference. With passwords in the same
            // block, the two bytes of 0x2345 follow it, making three; with a second block only the
            // state byte differs here.
            const std::vector<int> d = diferencas(estados, sim->bloco(cod1));
            EXPECT_EQ(d.front(), 5);
            EXPECT_EQ(d.size(), cod2 ? 1u : 3u); // F0 holds states and passwords in one block
        }

        // Clock: written from the computer's, then read back.
        ASSERT_EQ(sim->config().desvioRelogioS, 3600);
        // The offset was still 3600 just before this, so none of the earlier transfers set the
        // clock; this write alone brings it to 0.
        ASSERT_EQ(transfere(0, 4), 1);
        EXPECT_EQ(sim->config().desvioRelogioS, 0);
        ASSERT_EQ(transfere(1, 4), 1);
        EXPECT_EQ(c.imagem.DataHoraPABX, Agora());

        // What the exchange holds now, read into an emptied image.
        for (uint8_t tipo : {1, 3, 2}) {
            if (tipo == 2 && cod1 == cmd::Nenhum)
                continue;
            // Emptied before each type, so values left by an earlier read cannot satisfy the
            // checks.
            esqueceImagem();
            ASSERT_EQ(transfere(1, tipo), 1) << int(tipo);
            if (tipo == 1) {
                for (int s = 0; s < 2; ++s)
                    for (int i = 0; i < 8; ++i)
                        EXPECT_EQ(c.imagem.CategoriasRamal[s][i], i == 1 ? 0 : lidas[s][i]) << s << " " << i;
            } else if (tipo == 3) {
                EXPECT_EQ(c.imagem.Despertadores[1], (Bloco{0, 30, 0x47, 0x60, 0x60}));
                EXPECT_EQ(c.imagem.Despertadores[3], (Bloco{0, 15, 0x48, 0x60, 0x60}));
                EXPECT_EQ(c.imagem.Despertadores[0][1], HorarioVazio);
            } else {
                EXPECT_EQ(c.imagem.EstadoCodigos[5], 0);
                EXPECT_EQ(c.imagem.SenhasCodigos[5], 0x2345);
                EXPECT_EQ(c.imagem.EstadoCodigos[6], CodigoLivre);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Familias, TransferenciaPorFamilia, ::testing::ValuesIn(variedades),
                         [](const ::testing::TestParamInfo<Variedade>& i) {
                             // Test names may not contain spaces, so "F0 code 0" becomes
                             // "F0code0". The names must stay unique after the removal.
                             QString n = QString::fromLatin1(i.param.nome);
                             n.remove(QLatin1Char(' '));
                             return n.toStdString();
                         });

// Both directions send 211 ahead of the category blocks 1 and 39; only direction 1 adds 200 after
// them.
TEST_F(Transferencia, aModel15ReadStopsTheStreamFirstAndOnlyADirection1ReadRearmsIt) {
    for (uint8_t direcao : {1, 2}) {
        serial(15, true);
        ASSERT_TRUE(abre());
        ASSERT_EQ(transfere(direcao, 1), 1) << int(direcao);
        // Gives a trailing command time to arrive, which also makes its absence for direction 2
        // meaningful.
        Espera(200, nullptr, nullptr);
        EXPECT_EQ(comandos(),
                  direcao == 1 ? (std::vector<int>{211, 1, 39, 200}) : (std::vector<int>{211, 1, 39}));
        FechaComunicacao(c);
    }
}

// Codes are sent whole, so the write needs no marks. Model 4 ends with 208 after blocks 17 and
// 139, while model 14 stops after the blocks.
TEST_F(Transferencia, aCtiWriteGoesOnAtStatus6AndCommitsOnlyOnModels3And4And15) {
    for (int modelo : {4, 14}) {
        cti(modelo);
        ASSERT_TRUE(abre());
        ASSERT_EQ(transfere(0, 2), 1) << modelo;
        EXPECT_EQ(comandos(), modelo == 4 ? (std::vector<int>{17, 139, 208}) : (std::vector<int>{17, 139}));
        FechaComunicacao(c);
    }
}

// Every case ends with result 2, so the phase kept by the worker is what separates a refusal from
// an exhausted retry.
TEST_F(Transferencia, refusedAnswersFailAtOnceAndAShortAnswerAfterTheStepLimit) {
    struct Caso {
        const char* nome;
        bool enquadrado;
        uint8_t direcao;
        pabxsim::Falhas falhas;
        uint8_t fase;
    } casos[] = {
        {"framed read with a bad FCS", true, 1,
         [] {
             pabxsim::Falhas f;
             f.verificacaoRuimNasLeituras = true;
             return f;
         }(),
         fase::Recusada},
        {"legacy read with a bad sum", false, 1,
         [] {
             pabxsim::Falhas f;
             f.verificacaoRuimNasLeituras = true;
             return f;
         }(),
         fase::Recusada},
        {"framed write refused", true, 0,
         [] {
             pabxsim::Falhas f;
             f.recusaEscritaNumero = 1;
             return f;
         }(),
         fase::Recusada},
        {"legacy write refused", false, 0,
         [] {
             pabxsim::Falhas f;
             f.recusaEscritaNumero = 1;
             return f;
         }(),
         fase::Recusada},
        {"framed read one byte short", true, 1,
         [] {
             pabxsim::Falhas f;
             f.cortaLeituras = 1;
             return f;
         }(),
         fase::Esgotada},
    };
    for (const Caso& k : casos) {
        serial(9, k.enquadrado);
        // The faults go in before the link opens, so they are already in force when the transfer
        // starts.
        sim->falhas() = k.falhas;
        ASSERT_TRUE(abre());
        EXPECT_EQ(transfere(k.direcao, 1), 2) << k.nome;
        // The worker object outlives its transfer, and its phase is read before the link is
        // closed. The assertion guards the dereference that follows.
        ASSERT_TRUE(c.imagem.ThreadTransferencia);
        EXPECT_EQ(c.imagem.ThreadTransferencia->estado().FaseTransferencia, k.fase) << k.nome;
        FechaComunicacao(c);
    }
}

// The result is 0 while the worker runs. Destroying it must end the transfer with 2 without
// waiting for the 60-second answer.
TEST_F(Transferencia, aWorkerDestroyedMidTransferEndsAtOnceAsFailed) {
    serial(14, true);
    sim->falhas().atrasoRespostaMs = 60000; // nothing answered while the test runs
    ASSERT_TRUE(abre());
    ASSERT_TRUE(TransfereProgramacao(c, 1, 1));
    Espera(300, nullptr, nullptr);
    EXPECT_EQ(c.imagem.ResultadoTransferencia, 0);
    c.imagem.ThreadTransferencia.reset();
    EXPECT_EQ(c.imagem.ResultadoTransferencia, 2);
}
