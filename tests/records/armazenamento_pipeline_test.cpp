// The stores, the grid, the export files and the ticket line behind the real pipeline.
#include "armazenamento_fixture.h"
#include "pipeline_fixture.h"

#include "collector/records/monitor.h"
#include "collector/records/pipeline.h"

namespace kolvane::teste {
namespace {

// Runs whole binary blocks and simulated text lines through the pipeline, with the options that
// every store and export needs turned on before each test.
class PipelineArmazenamento : public BancoRegistros {
protected:
    void SetUp() override {
        BancoRegistros::SetUp();
        c.cfg.ModeloPABX = 9;
        c.cfg.ProtocoloNovo = true;
        c.cfg.Integracao = true;
        c.cfg.Hotel = true;
        // Position i carries number 200 + i, so party byte 5 comes out as extension 205.
        for (int i = 0; i < 96; ++i)
            c.imagem.NumerosRamais[size_t(i)] = uint16_t(200 + i);
        RecarregaGrade(c);
    }
    // Lays the block out as the pipeline reads it: the ticket count in byte 0, then 32 bytes a
    // ticket from offset 1, so the third ticket starts at 65. Clearing first keeps bytes of an
    // earlier block out. The tickets must fit in DadosBloco.
    void poeBloco(const std::vector<std::array<uint8_t, 32>>& b) {
        c.DadosBloco.fill(0);
        c.DadosBloco[0] = uint8_t(b.size());
        for (size_t i = 0; i < b.size(); ++i)
            std::memcpy(c.DadosBloco.data() + 1 + i * 32, b[i].data(), 32);
    }
};

TEST_F(PipelineArmazenamento,
       withoutBilhetesEveryTicketGivesOneRecoveryLineAndStillReachesLigTmpGridAndFiles) {
    // With this connection closed the archive insert fails, which sends each ticket to the
    // recovery file while the later steps go on.
    c.db.desconecta(Base::Bilhetes);
    poeBloco({Bilhete32(101), Bilhete32(102), Bilhete32(103)});
    EXPECT_TRUE(ProcessaDadosBloco(c));
    const QStringList rbk = leArquivoTexto(pasta.caminho(QStringLiteral("DADOS/RBK-122026.DAT")))
                                .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(rbk.size(), 3);
    EXPECT_TRUE(rbk[0].startsWith(QStringLiteral("18/12/2026 10:00:00-> 0 "))) << qPrintable(rbk[0]);
    EXPECT_EQ(conta(Base::Dados, QStringLiteral("SELECT COUNT(*) FROM LIGTMP")), 3);
    // Row 0 holds no call, so three tickets give four rows and the last one is row 3.
    EXPECT_EQ(c.reg.monitor.Grade.RowCount(), 4);
    EXPECT_EQ(c.reg.monitor.Grade.Celula(3, ColTelefone).trimmed(), QStringLiteral("32221103"));
    EXPECT_EQ(leArquivoTexto(pasta.caminho(QStringLiteral("INTEGRA/LIGACOES.TXT"))).count(QLatin1Char('\n')),
              4);
    ASSERT_EQ(c.integracao.FilaEnvio.size(), 3);
    EXPECT_TRUE(c.integracao.FilaEnvio[2].startsWith(QStringLiteral("BILHETE;O;")))
        << qPrintable(c.integracao.FilaEnvio[2]);
    EXPECT_TRUE(c.integracao.FilaEnvio[2].contains(QStringLiteral(";32221103;")));
}

TEST_F(PipelineArmazenamento, simulatedReceivedCallIsStoredAsIncoming) {
    c.cfg.ModoSimulacao = true;
    EnviaLinhaSimulacao(c, LinhaSimulacao(QStringLiteral("04"), QStringLiteral("205"),
                                          QStringLiteral("32224455"), QTime(9, 30, 0), QTime(0, 1, 0),
                                          QDate(2026, 12, 18), true));
    ProcessaLinhaTexto(c);
    // The archive stores a received call without its fifty: 58 becomes 8 here, while LIGTMP below
    // keeps 58.
    EXPECT_EQ(conta(Base::Bilhetes, QStringLiteral("SELECT tipo FROM LIGREC")), 8);
    EXPECT_EQ(conta(Base::Dados, QStringLiteral("SELECT TIPO FROM LIGTMP")), 58);
    EXPECT_EQ(c.reg.monitor.Grade.Celula(1, ColTp), QStringLiteral("E"));
    EXPECT_EQ(c.reg.monitor.Grade.Celula(1, ColRamal), QStringLiteral("205"));
}

} // namespace
} // namespace kolvane::teste
