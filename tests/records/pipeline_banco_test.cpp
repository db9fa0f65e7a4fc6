// The pipeline with the real stores: SQLite databases in a temporary program folder.
#include "armazenamento_fixture.h"
#include "collector/records/armazenamento.h"
#include "collector/records/ligtmp.h"
#include "collector/records/pipeline.h"
#include "pipeline_fixture.h"

#include <gtest/gtest.h>
#include <QFile>
#include <unistd.h>

using namespace kolvane;
using namespace kolvane::teste;

using B32 = std::array<uint8_t, 32>;

namespace {

// The script runs again on each start over the same folder, so it has to return true on databases
// an earlier life already filled. CriaLigTmp comes last because it needs the open connections.
bool conectaBancos(Coletor& c) {
    if (!c.db.conecta(Base::Dados, ConfigBanco()) || !c.db.conecta(Base::Bilhetes, ConfigBanco()))
        return false;
    QFile f(QStringLiteral(KOLVANE_SOURCE_DIR "/db/sqlite/bilhetes_ligacoes.sql"));
    return f.open(QIODevice::ReadOnly) &&
           c.db.executaScript(Base::Bilhetes, QString::fromUtf8(f.readAll())) && CriaLigTmp(c);
}

void configura(Coletor& c) {
    c.cfg.ModeloPABX = 9;
    c.cfg.ProtocoloNovo = true;
    c.cfg.Hotel = false;
    c.cfg.MaxBilComparacao = 100;
}

// Byte 0 holds the count and ticket i starts at 1 + i * 32, so the third one starts at byte 65.
// The fill clears what a longer block before it left behind.
void poeBloco(Coletor& c, const std::vector<B32>& bilhetes) {
    c.DadosBloco.fill(0);
    c.DadosBloco[0] = uint8_t(bilhetes.size());
    for (size_t i = 0; i < bilhetes.size(); ++i)
        std::memcpy(c.DadosBloco.data() + 1 + i * 32, bilhetes[i].data(), 32);
}

// One life of the collector on the folder: start-up, then the block; the store call number
// `morreEm` ends the process right after the real store has committed, or before it when
// negative.
void vida(int morreEm) {
    Coletor c;
    configura(c);
    // Code 3 differs from the 9 and 0 the death tests expect, so a failed set-up can't pass for
    // the planned death.
    if (!conectaBancos(c))
        _exit(3);
    CarregaComparacao(c);
    // Both lambdas copy the pointer and so share one counter, which numbers archive and LIGTMP
    // calls in a single sequence.
    auto chamadas = std::make_shared<int>(0);
    c.reg.Estacoes.Arquivo = [=](Registrador& k, const CallRecord& r, const QString& tabela, bool texto,
                                 const QString& digesto) {
        // The increment happens here for both signs of `morreEm`. With -3 the third call exits
        // before storing; with 0 no call matches, since the count starts at 1.
        if (++*chamadas == -morreEm)
            _exit(9);
        const ResultadoArquivo a = ArmazenaArquivo(k, r, tabela, texto, digesto);
        // _exit runs no destructors, so what remains for the next life is what the stores and the
        // pipeline had already put on disk.
        if (*chamadas == morreEm)
            _exit(9);
        return a;
    };
    c.reg.Estacoes.LigTmp = [=](Registrador& k, const CallRecord& r, bool, const QString& digesto,
                                bool cobranca) {
        if (++*chamadas == -morreEm)
            _exit(9);
        const ResultadoLigTmp l = ArmazenaLigTmp(k, r, digesto, cobranca);
        if (*chamadas == morreEm)
            _exit(9);
        return l;
    };
    poeBloco(c, {Bilhete32(1), Bilhete32(2), Bilhete32(3)});
    ProcessaDadosBloco(c);
}

} // namespace

class PipelineBanco : public BancoRegistros {};

// Ticket 1 goes out and ticket 2 comes in, giving two LIGTMP rows. The resent ticket 2 adds none
// and the text line adds one, hence 3 at the end.
TEST_F(PipelineBanco, blockAndTextLineReachTheirTables) {
    configura(c);
    poeBloco(c, {Bilhete32(1), Bilhete32(2, 0x83, 0x01)});
    ProcessaDadosBloco(c);
    poeBloco(c, {Bilhete32(2, 0x83, 0x01)});
    ProcessaDadosBloco(c);
    EXPECT_EQ(conta(Base::Bilhetes, "SELECT COUNT(*) FROM LIGORI WHERE ndisc LIKE '32221001%'"), 1);
    EXPECT_EQ(conta(Base::Bilhetes, "SELECT COUNT(*) FROM LIGREC WHERE tipo = 8"), 1);
    EXPECT_EQ(conta(Base::Dados, "SELECT COUNT(*) FROM LIGTMP WHERE TIPO = 58"), 1);

    c.reg.Linhas.Produz("05  201   33334444          14:30:00 00:02:15 18/12/26");
    ProcessaLinhaTexto(c);
    EXPECT_EQ(conta(Base::Bilhetes, "SELECT COUNT(*) FROM LIGORI WHERE ramal = '201'"), 1);
    EXPECT_EQ(conta(Base::Dados, "SELECT COUNT(*) FROM LIGTMP"), 3);
}

class QuedaComBanco : public ::testing::TestWithParam<int> {
protected:
    // The forked children and the collector that counts afterwards all work on this one folder.
    PastaTemporaria pasta;
};

// Before: the process dies as store call k begins; after: once it has committed.
TEST_P(QuedaComBanco, resentBlockLeavesEveryTicketInTheDatabase) {
    const int morreEm = GetParam();
    EXPECT_EXIT(vida(morreEm), ::testing::ExitedWithCode(9), "");
    // The second life also runs in a child, and the explicit _exit(0) is needed because
    // EXPECT_EXIT demands that its statement end the process.
    EXPECT_EXIT(
        {
            vida(0);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");

    Coletor c;
    ASSERT_TRUE(conectaBancos(c));
    auto conta = [&](Base b, const QString& sql) {
        QSqlQuery q = c.db.consulta(b, sql);
        // A query that yields no row gives -1, which can't be mistaken for one of the expected
        // counts.
        return q.next() ? q.value(0).toInt() : -1;
    };
    // Wherever the first life died, the digests committed with the rows keep the resent
    // block from storing a ticket twice.
    for (int i = 1; i <= 3; ++i) {
        // arg() replaces the %1 and leaves the last % as the LIKE wildcard: i = 2 gives 32221002%.
        const QString numero = QStringLiteral("3222100%1%").arg(i);
        SCOPED_TRACE(qPrintable(numero));
        EXPECT_EQ(conta(Base::Dados,
                        QStringLiteral("SELECT COUNT(*) FROM LIGTMP WHERE NDISC LIKE '%1'").arg(numero)),
                  1);
        EXPECT_EQ(conta(Base::Bilhetes,
                        QStringLiteral("SELECT COUNT(*) FROM LIGORI WHERE ndisc LIKE '%1'").arg(numero)),
                  1);
    }
    EXPECT_EQ(conta(Base::Dados, "SELECT COUNT(*) FROM LIGDIGESTO WHERE TABELA = 'LIGTMP'"), 3);
    EXPECT_EQ(conta(Base::Bilhetes, "SELECT COUNT(*) FROM LIGDIGESTO WHERE TABELA = 'LIGORI'"), 3);
}

// Store calls: ticket 1 archive (1) and LIGTMP (2), ticket 2 (3, 4), ticket 3 (5, 6).
INSTANTIATE_TEST_SUITE_P(PontosDeQueda, QuedaComBanco, ::testing::Values(-1, -2, -3, -5, 1, 2, 4, 6));

// Four tickets go in, but the second repeats the first and queues nothing, so three lines remain.
// Index 2 is therefore the received ticket, the one expected to carry the E field.
TEST_F(PipelineBanco, everyStoredTicketOfABlockIsQueuedForIntegrationClients) {
    configura(c);
    c.cfg.Hotel = true;
    c.cfg.BilController = false;
    poeBloco(c, {Bilhete32(1), Bilhete32(1), Bilhete32(2), Bilhete32(3, 0x83, 0x01)});
    ProcessaDadosBloco(c);
    ASSERT_EQ(c.integracao.FilaEnvio.size(), 3);
    for (const QString& linha : c.integracao.FilaEnvio) {
        EXPECT_TRUE(linha.startsWith("BILHETE;"));
        EXPECT_EQ(linha.split(';').size(), 15);
    }
    EXPECT_TRUE(c.integracao.FilaEnvio[2].contains(";E;"));
}
