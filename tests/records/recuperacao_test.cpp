// The recovery log read back and replayed into the archive tables: what the store wrote comes
// back, and a replay repeated, or over a call already stored, writes nothing twice.
#include "armazenamento_fixture.h"
#include "collector/records/armazenamento.h"
#include "collector/records/recuperacao.h"

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

struct CasoLinha {
    const char* nome;
    const char* ramal;
    int tipo;
    int codconta;
    const char* opera;
    const char* destino;
    const char* tabela;
};

// Joins the database fixture, which supplies the sample call r, with one CasoLinha per run.
class Recuperacao : public BancoRegistros, public ::testing::WithParamInterface<CasoLinha> {};

// Overwrites the fields of r that vary by case, writes the call as a recovery line, parses that
// line into an empty CallRecord and compares the two. The table is then chosen from the parsed
// call, so a field lost on the way could also send it to the wrong table.
TEST_P(Recuperacao, theLineTheStoreWritesReadsBackAndGoesToItsTable) {
    const CasoLinha& k = GetParam();
    r.ramal = QString::fromUtf8(k.ramal);
    r.tipo = uint8_t(k.tipo);
    r.codconta = uint8_t(k.codconta);
    r.opera = QString::fromUtf8(k.opera);
    r.destino = QString::fromUtf8(k.destino);
    // Four digits and a fraction, so a decimal or thousands separator read differently from how it
    // was written would change the number.
    r.valor = 1234.5;
    const QString linha = LinhaRecuperacao(r, 0, QDateTime(QDate(2026, 12, 18), QTime(10, 0, 1)));
    CallRecord lido;
    ASSERT_TRUE(LeLinhaRecuperacao(linha, &lido)) << qPrintable(linha);
    EXPECT_EQ(lido.ramal, r.ramal);
    EXPECT_EQ(lido.tronco, r.tronco);
    // Compared without outer blanks: padding of the dialled number need not survive the round
    // trip, while the other text fields must match exactly.
    EXPECT_EQ(lido.ndisc.trimmed(), r.ndisc.trimmed());
    EXPECT_EQ(lido.opera, r.opera);
    EXPECT_EQ(lido.destino, r.destino);
    EXPECT_EQ(lido.hora, r.hora);
    EXPECT_EQ(lido.dura, r.dura);
    EXPECT_EQ(lido.data, r.data);
    EXPECT_EQ(int(lido.tipo), k.tipo);
    EXPECT_EQ(int(lido.codconta), k.codconta);
    EXPECT_DOUBLE_EQ(lido.valor, 1234.5);
    // The three cases with tipo 58 and codconta 128 go to three different tables, so those two
    // fields alone cannot decide; ramal, opera and destino are what differ between them.
    EXPECT_EQ(TabelaRecuperacao(lido), QString::fromUtf8(k.tabela));
}

INSTANTIATE_TEST_SUITE_P(
    Linhas, Recuperacao,
    ::testing::Values(CasoLinha{"originada", "201", 1, 7, "21", "FLORIANOPOLIS", "LIGORI"},
                      CasoLinha{"recebida", "202", 58, 128, "  ", "NOME \"COM\" ASPAS", "LIGREC"},
                      CasoLinha{"naoAtendida", "NATD", 58, 128, "", "", "LIGNATE"},
                      CasoLinha{"identificacao", "IDASS", 58, 128, "15", "", "L_AATEND"}),
    [](const auto& i) { return std::string(i.param.nome); });

TEST_F(BancoRegistros, aFailedStoreReplayedTwiceFromTheRecoveryLogIsInItsTableOnce) {
    // Renaming the table makes the insert fail while the connection stays open. It must be renamed
    // back before the replay below, which writes to the same table.
    ASSERT_TRUE(c.db.executa(Base::Bilhetes, "ALTER TABLE LIGORI RENAME TO LIGORI_FORA"));
    EXPECT_FALSE(ArmazenaArquivo(c, r, "LIGORI", false, digesto).gravado);
    ASSERT_TRUE(c.db.executa(Base::Bilhetes, "ALTER TABLE LIGORI_FORA RENAME TO LIGORI"));
    const QString linha = leArquivoTexto(ArquivoRecuperacao(QDate(2026, 12, 18))).trimmed();
    ASSERT_FALSE(linha.isEmpty());

    EXPECT_EQ(RepoeLinhaRecuperacao(c.db, linha), Reposicao::Gravada);
    EXPECT_EQ(RepoeLinhaRecuperacao(c.db, linha), Reposicao::JaGravada);
    // Checks the content as well as the count: a replayed row with a lost value or code would not
    // match, and a doubled one would give 2.
    EXPECT_EQ(conta(Base::Bilhetes, "SELECT COUNT(*) FROM LIGORI WHERE ramal = '201' AND tipo = 1 AND "
                                    "codigo = '  ' AND valor = 1.5"),
              1);
    // A call that reached its table another way (the exchange resent it) is recognised by its row.
    r.hora = QStringLiteral("09:20:00");
    ArmazenaArquivo(c, r, "LIGORI", false, digesto);
    // The line is built here directly from r, whose new time makes it a second call. The total of
    // 2 is the replayed row plus the one just stored.
    EXPECT_EQ(RepoeLinhaRecuperacao(c.db, LinhaRecuperacao(r, 0, Agora())), Reposicao::JaGravada);
    EXPECT_EQ(conta(Base::Bilhetes, "SELECT COUNT(*) FROM LIGORI"), 2);
    EXPECT_EQ(RepoeLinhaRecuperacao(c.db, "não é uma linha do log"), Reposicao::Invalida);
}

TEST_F(BancoRegistros, anArchiveDownIsLoggedOnceAndItsReturnOnce) {
    ASSERT_TRUE(c.db.executa(Base::Bilhetes, "ALTER TABLE LIGORI RENAME TO LIGORI_FORA"));
    for (int i = 0; i < 3; ++i) {
        // Times 09:20, 09:21 and 09:22 make three distinct calls, so none can pass for a repeat of
        // another.
        r.hora = QStringLiteral("09:2%1:00").arg(i);
        EXPECT_FALSE(ArmazenaArquivo(c, r, "LIGORI", false, digesto).gravado);
    }
    ASSERT_TRUE(c.db.executa(Base::Bilhetes, "ALTER TABLE LIGORI_FORA RENAME TO LIGORI"));
    for (int i = 0; i < 2; ++i) {
        r.hora = QStringLiteral("09:3%1:00").arg(i);
        EXPECT_TRUE(ArmazenaArquivo(c, r, "LIGORI", false, digesto).gravado);
    }
    const QString log = leArquivoTexto(pasta.caminho("DADOS/LOG-122026.DAT"));
    EXPECT_EQ(log.count("Banco de dados DBBilhetes indisponível (LIGORI"), 1) << qPrintable(log);
    EXPECT_EQ(log.count("Banco de dados DBBilhetes disponível novamente"), 1) << qPrintable(log);
    // The outage is announced once, but each of the three failed calls has its own recovery line;
    // the two stored after the return add none.
    EXPECT_EQ(leArquivoTexto(ArquivoRecuperacao(QDate(2026, 12, 18))).count('\n'), 3);
}

} // namespace
