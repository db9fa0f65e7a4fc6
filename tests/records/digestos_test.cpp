// The digests of stored tickets: written with their rows, recognised when the ticket comes
// again, pruned after their period, and never written for text lines.
#include "armazenamento_fixture.h"
#include "collector/records/armazenamento.h"
#include "collector/records/digestos.h"
#include "collector/records/pipeline.h"
#include "pipeline_fixture.h"

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// Uses the stores and the block path together. Each database has its own LIGDIGESTO table, so a
// ticket can be known to one and new to the other.
class Digestos : public BancoRegistros {
protected:
    void SetUp() override {
        BancoRegistros::SetUp();
        c.cfg.ModeloPABX = 9;
        c.cfg.ProtocoloNovo = true;
        c.cfg.Hotel = true;
        c.cfg.BilController = false;
        c.cfg.MaxBilComparacao = 0;
    }
    // Fills the block with the count in byte 0 and 32 bytes a ticket after it, then processes it
    // at once, so each call acts as one block arriving from the exchange.
    void bloco(const std::vector<std::array<uint8_t, 32>>& bilhetes) {
        c.DadosBloco.fill(0);
        c.DadosBloco[0] = uint8_t(bilhetes.size());
        for (size_t i = 0; i < bilhetes.size(); ++i)
            std::memcpy(c.DadosBloco.data() + 1 + i * 32, bilhetes[i].data(), 32);
        ProcessaDadosBloco(c);
    }
};

TEST_F(Digestos, aTicketTheMemoryForgotIsRefusedByTheDatabaseAndSendsNoSecondLine) {
    // Eight different tickets push the first out of the seven-slot memory.
    std::vector<std::array<uint8_t, 32>> oito;
    for (int i = 1; i <= 8; ++i)
        oito.push_back(Bilhete32(i));
    // Seven tickets fill the memory and the eighth, in its own block, pushes ticket 1 out. When
    // ticket 1 returns, the memory lets it through and the stored digest is what stops it.
    bloco({oito.begin(), oito.begin() + 7});
    bloco({oito[7]});
    // Counted before the repeat, so the check below shows that a refused ticket queues nothing for
    // the integration.
    const auto linhas = c.integracao.FilaEnvio.size();
    bloco({oito[0]});
    EXPECT_EQ(conta(Base::Bilhetes, "SELECT COUNT(*) FROM LIGORI"), 8);
    EXPECT_EQ(conta(Base::Dados, "SELECT COUNT(*) FROM LIGTMP"), 8);
    EXPECT_EQ(c.integracao.FilaEnvio.size(), linhas);
    // The refused ticket uses up no sequence number either, so the next call would still be number
    // 9.
    EXPECT_EQ(c.reg.monitor.Sequencia, 8);
    EXPECT_EQ(conta(Base::Bilhetes, "SELECT COUNT(*) FROM LIGDIGESTO"), 8);
    EXPECT_EQ(conta(Base::Dados, "SELECT COUNT(*) FROM LIGDIGESTO"), 8);
}

TEST_F(Digestos, aTicketWhoseArchiveRowAloneCommittedGetsOnlyItsLigTmpRow) {
    digesto = DigestoBilhete(QByteArray(32, '\x07'));
    EXPECT_FALSE(ArmazenaArquivo(c, r, "LIGORI", false, digesto).repetido);
    // The archive refuses the second copy by its digest. The LIGTMP store then still accepts the
    // ticket, because its own database has not seen it; this repairs a stop between the two
    // commits.
    EXPECT_TRUE(ArmazenaArquivo(c, r, "LIGORI", false, digesto).repetido);
    const ResultadoLigTmp primeiro = ArmazenaLigTmp(c, r, digesto);
    EXPECT_GE(primeiro.linha, 0);
    EXPECT_FALSE(primeiro.repetido);
    const ResultadoLigTmp segundo = ArmazenaLigTmp(c, r, digesto);
    // A repeat gives row -1, which tells the caller that no grid row was added.
    EXPECT_EQ(segundo.linha, -1);
    EXPECT_TRUE(segundo.repetido);
    EXPECT_EQ(conta(Base::Bilhetes, "SELECT COUNT(*) FROM LIGORI"), 1);
    EXPECT_EQ(conta(Base::Dados, "SELECT COUNT(*) FROM LIGTMP"), 1);
}

TEST_F(Digestos, aFailedArchiveInsertLeavesNoDigestSoTheResentTicketIsStored) {
    digesto = DigestoBilhete(QByteArray(32, '\x09'));
    // Without its table the insert fails after the digest is known. The digest must not stay
    // behind, or the ticket would be refused as a repeat when sent again, with no row stored.
    ASSERT_TRUE(c.db.executa(Base::Bilhetes, "DROP TABLE LIGORI"));
    EXPECT_FALSE(ArmazenaArquivo(c, r, "LIGORI", false, digesto).gravado);
    EXPECT_EQ(conta(Base::Bilhetes, "SELECT COUNT(*) FROM LIGDIGESTO"), 0);
    // The failed call is not lost: it leaves exactly one line in the recovery file of its month.
    EXPECT_EQ(leArquivoTexto(ArquivoRecuperacao(QDate(2026, 12, 18))).count('\n'), 1);
}

TEST_F(Digestos, textLinesWriteNoDigestAndDigestsArePrunedAfterTheirPeriod) {
    c.reg.Linhas.Produz("05  201   33334444          14:30:00 00:02:15 18/12/26");
    ProcessaLinhaTexto(c);
    EXPECT_EQ(conta(Base::Bilhetes, "SELECT COUNT(*) FROM LIGORI"), 1);
    // Makes sure the table exists before it is counted, since a text line alone gives no reason to
    // create it.
    ASSERT_TRUE(CriaDigestos(c.db, Base::Bilhetes));
    EXPECT_EQ(conta(Base::Bilhetes, "SELECT COUNT(*) FROM LIGDIGESTO"), 0);

    bloco({Bilhete32(1)});
    // The digest was written at 10:00 on the 18th. At 9:59 on the last day the limit is 9:59 on
    // the 18th, just before it, so it stays; two minutes later the limit has passed it and one
    // digest goes.
    pasta.relogio.define(QDateTime(QDate(2026, 12, 18).addDays(DiasDigestos), QTime(9, 59, 0)));
    EXPECT_EQ(PodaDigestos(c.db, Base::Bilhetes, Agora().addDays(-DiasDigestos)), 0);
    pasta.relogio.define(QDateTime(QDate(2026, 12, 18).addDays(DiasDigestos), QTime(10, 1, 0)));
    EXPECT_EQ(PodaDigestos(c.db, Base::Bilhetes, Agora().addDays(-DiasDigestos)), 1);
}

TEST(DigestoLinha, theMomentOfTheFailureTakesNoPartInARecoveryLineDigest) {
    const QString a = "18/12/2026 10:00:00-> 0 21 03   201 4832221234           80 09:15:30 00:02:05 "
                      "18/12/2026 01 1,50 FLORIANOPOLIS";
    QString b = a;
    // Replaces the first 19 characters, the date and time of the failure. The same call written to
    // the file twice must give the same digest, while a changed extension must give another.
    b.replace(0, 19, "19/12/2026 11:00:00");
    EXPECT_EQ(DigestoLinhaRecuperacao(a), DigestoLinhaRecuperacao(b));
    EXPECT_NE(DigestoLinhaRecuperacao(a), DigestoLinhaRecuperacao(QString(a).replace("201", "202")));
    // The length of the ticket takes part: 16 and 32 bytes of the same value give different
    // digests.
    EXPECT_NE(DigestoBilhete(QByteArray(16, 0)), DigestoBilhete(QByteArray(32, 0)));
}

} // namespace
