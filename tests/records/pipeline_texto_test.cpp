/*
 * Passes printed ticket lines through the line ring and checks how they are parsed, filtered,
 * traced and stored. Produz puts a line in the ring and a call to ProcessaLinhaTexto takes one
 * out, so a test calls it once per line or drains the ring with consomeTudo. The last test works
 * on the ring alone.
 */
#include "collector/records/pipeline.h"
#include "pipeline_fixture.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace kolvane;
using namespace kolvane::teste;

namespace {
// Both lines use the same columns, counted from zero: the number starts at 10 and the time at 28.
// The E in the second one marks a received call.
const QByteArray saida = "05  201   33334444          14:30:00 00:02:15 18/12/26\r\n";
const QByteArray entrada = " E05 202  4832221234        14:31:00 00:01:00 18/12/26\r\n";
} // namespace

class PipelineTexto : public PipelineTeste {
protected:
    void SetUp() override {
        // The base set-up must come first, since it selects model 9 with the new protocol and
        // would overwrite the values below.
        PipelineTeste::SetUp();
        c.cfg.ModeloPABX = 0;
        c.cfg.ProtocoloNovo = false;
        c.cfg.ColetaAtiva = false;
    }
    void consomeTudo() {
        // Twenty calls are more than the ring's ten slots; those that find it empty do nothing.
        for (int i = 0; i < 20; ++i)
            ProcessaLinhaTexto(c);
    }
};

TEST_F(PipelineTexto, linesOfTheRingReachTheStoresInOrder) {
    c.reg.Linhas.Produz(saida);
    c.reg.Linhas.Produz(entrada);
    ProcessaLinhaTexto(c);
    ASSERT_EQ(armazenados.size(), 2u);
    EXPECT_EQ(armazenados[0].tabela, "LIGORI");
    EXPECT_FALSE(armazenados[0].texto); // the archive marker is for received text tickets
    EXPECT_EQ(armazenados[1].tabela, "LIGTMP");
    EXPECT_TRUE(armazenados[1].texto);
    EXPECT_EQ(armazenados[0].ndisc, "33334444");
    ProcessaLinhaTexto(c);
    ASSERT_EQ(armazenados.size(), 4u);
    EXPECT_EQ(armazenados[2].tabela, "LIGREC");
    EXPECT_TRUE(armazenados[2].texto);
    // The panel shows the collector's clock, 10:00:00, and not the ticket's own 14:31:00.
    EXPECT_EQ(vista.paineis.last(), QString::fromUtf8("Último bilhete recebido em 18/12/2026 as 10:00:00"));
    EXPECT_TRUE(c.reg.Linhas.Vazia());
}

TEST_F(PipelineTexto, repeatedPrintoutIsStoredOnceAndShortLinesAreIgnored) {
    c.reg.Linhas.Produz(saida);
    c.reg.Linhas.Produz(saida);
    // Without the date the line is too short to be a ticket.
    c.reg.Linhas.Produz("05  201   33334444          14:30:00 00:02:15");
    c.reg.Linhas.Produz(QByteArray(100, '\0'));
    c.reg.Linhas.Produz(saida); // after an ignored line it is still the previous accepted one
    consomeTudo();
    EXPECT_EQ(contaTabela("LIGORI"), 1);
}

TEST_F(PipelineTexto, monitoraTracesEveryLineAsReceived) {
    c.cfg.Monitora = true;
    c.reg.Linhas.Produz(saida);
    c.reg.Linhas.Produz("lixo");
    consomeTudo();
    // The file name carries the clock's date as day, month and year.
    const QByteArray trace = pasta.le("C181226.TXT");
    EXPECT_TRUE(trace.startsWith(saida.left(62)));
    EXPECT_EQ(trace.size(), 2 * (62 + 2)); // the first 62 bytes of each slot and a line end
}

TEST_F(PipelineTexto, aFailingStepClearsTheBusyFlagAndTheNextLineGoesOn) {
    int chamadas = 0;
    c.reg.Estacoes.Arquivo = [&](Registrador&, const CallRecord&, const QString&, bool, const QString&) {
        if (++chamadas == 1)
            throw std::runtime_error("base fora do ar");
        return ResultadoArquivo{};
    };
    c.reg.Linhas.Produz(saida);
    c.reg.Linhas.Produz(entrada);
    ProcessaLinhaTexto(c);
    EXPECT_FALSE(c.reg.Linhas.ConsumindoFila);
    ProcessaLinhaTexto(c);
    // The failed line is not tried again: the second call is for the second line, which alone
    // reaches LIGTMP.
    EXPECT_EQ(chamadas, 2);
    EXPECT_EQ(contaTabela("LIGTMP"), 1);
}

TEST_F(PipelineTexto, busyConsumerIsNotEnteredTwice) {
    c.reg.Linhas.Produz(saida);
    // Set by hand to imitate a call still running; the line has to stay in the ring for later.
    c.reg.Linhas.ConsumindoFila = true;
    ProcessaLinhaTexto(c);
    EXPECT_TRUE(armazenados.empty());
    EXPECT_FALSE(c.reg.Linhas.Vazia());
}

TEST(FilaLinhas, tenLinesFillTheRingAndEachSlotIsCutAndZeroFilled) {
    FilaLinhas f;
    for (int i = 0; i < 10; ++i)
        f.Produz(QByteArray::number(i));
    EXPECT_FALSE(f.Vazia()); // the indices meet, but ten unread lines are held
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(f.Retira());
    EXPECT_TRUE(f.Vazia());
    f.Produz(QByteArray(150, 'x'));
    ASSERT_TRUE(f.Retira());
    EXPECT_EQ(f.TrabalhoBytes(), QByteArray(100, 'x'));
    f.Produz("ab");
    ASSERT_TRUE(f.Retira());
    // The 98 zeros show that nothing of the longer line before it is left in the work buffer.
    EXPECT_EQ(f.TrabalhoBytes(), QByteArray("ab") + QByteArray(98, '\0'));
    EXPECT_FALSE(f.Retira());
}
