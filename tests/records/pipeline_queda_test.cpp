// A collector that dies while it handles a ticket block, and the same block sent again by the
// exchange (it was never acknowledged) to a collector started afresh on the same folder.
#include "collector/records/pipeline.h"
#include "pipeline_fixture.h"

#include <gtest/gtest.h>
#include <QFile>
#include <unistd.h>

using namespace kolvane;
using namespace kolvane::teste;

using B32 = std::array<uint8_t, 32>;

namespace {

// The store of the dying process writes where the next process can see it, like a database.
void anexa(const QString& arquivo, const QString& linha) {
    QFile f(arquivo);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(linha.toLatin1() + "\n");
}

// Stores into a file; the store call number `morreEm` (1-based) kills the process before
// it writes.
void armazenaEmArquivo(Coletor& c, const QString& arquivo, int morreEm) {
    auto chamadas = std::make_shared<int>(0);
    auto armazena = [=](const CallRecord& r, const QString& tabela) {
        if (++*chamadas == morreEm)
            _exit(9);
        anexa(arquivo, tabela + " " + r.ndisc.trimmed());
    };
    c.reg.Estacoes.Arquivo = [=](Registrador&, const CallRecord& r, const QString& tabela, bool,
                                 const QString&) {
        armazena(r, tabela);
        return ResultadoArquivo{};
    };
    c.reg.Estacoes.LigTmp = [=](Registrador&, const CallRecord& r, bool, const QString&, bool) {
        armazena(r, QStringLiteral("LIGTMP"));
        return ResultadoLigTmp::NaLinha(1);
    };
}

void configura(Coletor& c) {
    c.cfg.ModeloPABX = 9;
    c.cfg.ProtocoloNovo = true;
    c.cfg.Hotel = false;
    c.cfg.MaxBilComparacao = 100;
    c.DadosBloco.fill(0);
    c.DadosBloco[0] = 3;
    for (int i = 0; i < 3; ++i) {
        const B32 t = Bilhete32(i + 1);
        std::memcpy(c.DadosBloco.data() + 1 + i * 32, t.data(), 32);
    }
}

// A process's life: start-up, then the block.
void vida(const QString& arquivo, int morreEm) {
    Coletor c;
    configura(c);
    CarregaComparacao(c);
    armazenaEmArquivo(c, arquivo, morreEm);
    ProcessaDadosBloco(c);
}

} // namespace

class QuedaNoBloco : public ::testing::TestWithParam<int> {
protected:
    PastaTemporaria pasta;
};

TEST_P(QuedaNoBloco, everyTicketOfTheResentBlockIsStoredAndNoneLost) {
    const QString arquivo = pasta.caminho("armazenado.txt");
    const int morreEm = GetParam();
    EXPECT_EXIT(vida(arquivo, morreEm), ::testing::ExitedWithCode(9), "");
    vida(arquivo, 0);

    const QList<QByteArray> linhas = pasta.le("armazenado.txt").split('\n');
    for (int i = 1; i <= 3; ++i) {
        const QByteArray numero = "3222100" + QByteArray::number(i);
        const qsizetype tmp = linhas.count("LIGTMP " + numero);
        const qsizetype arquivoLig = linhas.count("LIGORI " + numero);
        SCOPED_TRACE(numero.constData());
        EXPECT_EQ(tmp, 1);
        // A death between the two stores of one ticket leaves its archive row behind; the
        // resent ticket is then stored again rather than lost.
        const bool entreOsDois = morreEm % 2 == 0 && (morreEm / 2) == i;
        EXPECT_EQ(arquivoLig, entreOsDois ? 2 : 1);
    }
    // The first life recorded what it stored; the second finished the block.
    EXPECT_EQ(pasta.le("ABILHETES.DAD").count('\n'), 3);
}

// Store calls: ticket 1 archive (1) and LIGTMP (2), ticket 2 (3, 4), ticket 3 (5, 6).
INSTANTIATE_TEST_SUITE_P(PontosDeQueda, QuedaNoBloco, ::testing::Range(1, 7));

TEST(QuedaNoBloco, blockHandledToTheEndIsRefusedWholeWhenResent) {
    PastaTemporaria pasta;
    const QString arquivo = pasta.caminho("armazenado.txt");
    vida(arquivo, 0);
    vida(arquivo, 0);
    EXPECT_EQ(pasta.le("armazenado.txt").count('\n'), 6);
}
