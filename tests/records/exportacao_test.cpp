/*
 * Drives GravaArquivosIntegracao with one prepared call and reads back the text files it leaves in
 * a temporary folder. Settings on the Coletor pick the output: the common file with or without a
 * code column, a second file for an account code, 70-character records, or BIL: lines for a
 * notification client. SetUp fixes the clock, the locale and the call, so whole lines can be
 * compared by character position. Settings and record have to be changed before the export call,
 * because the file is written during it.
 */
#include "armazenamento_fixture.h"

#include "collector/records/exportacao.h"
#include "platform/ini.h"

#include <QLocale>

namespace kolvane::teste {
namespace {

class Exportacao : public ::testing::Test {
protected:
    // The clock supplies the first time of a line, 10:20:30, while 09:15:30 comes from the call,
    // so swapped times would show. The default locale belongs to the whole process, hence the
    // reset to C in TearDown.
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        pasta.relogio.define(QDateTime(QDate(2026, 12, 18), QTime(10, 20, 30)));
        chamadaOriginada(r);
        c.cfg.Integracao = true;
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    // Splitting leaves an empty part after the last CR LF; skipping it makes size() the number of
    // written lines, header included.
    QStringList linhas(const QString& arquivo) {
        return QString::fromUtf8(pasta.le(arquivo)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    PastaTemporaria pasta;
    Coletor c;
    CallRecord r;
};

const QString kSemCP = QString::fromLatin1(CabecalhoSemCodigo);
const QString kComCP = QString::fromLatin1(CabecalhoComCodigo);

TEST_F(Exportacao, defaultsAppendToLigacoesTxtWithHeaderWithoutCodeOnlyOnce) {
    GravaArquivosIntegracao(c, r, CallKind::Originated);
    GravaArquivosIntegracao(c, r, CallKind::Originated);
    const QStringList l = linhas(QStringLiteral("INTEGRA/LIGACOES.TXT"));
    // One header and two calls; a header repeated at each append would give 4.
    ASSERT_EQ(l.size(), 3);
    EXPECT_EQ(l[0], kSemCP);
    EXPECT_EQ(l[1],
              QStringLiteral("10:20:30 S 21 03   201 4832221234           09:15:30 00:02:05 18/12/2026  1 "
                             "    1,50 FLORIANOPOLIS            "));
    EXPECT_EQ(l[1].size(), l[0].size());
}

TEST_F(Exportacao, codeColumnAndClassWithoutFiftyAndPDecimal) {
    c.cfg.IntegracaoCP = true;
    c.cfg.PDecimal = true;
    r.codconta = 7;
    GravaArquivosIntegracao(c, r, CallKind::Originated);
    r.codconta = 128;
    r.tipo = 58;
    GravaArquivosIntegracao(c, r, CallKind::Received);
    r.tipo = 50;
    GravaArquivosIntegracao(c, r, CallKind::Unanswered);
    const QStringList l = linhas(QStringLiteral("INTEGRA/LIGACOES.TXT"));
    ASSERT_EQ(l.size(), 4);
    EXPECT_EQ(l[0], kComCP);
    EXPECT_EQ(l[1],
              QStringLiteral("10:20:30 S 21 03   201 4832221234           09:15:30 00:02:05 18/12/2026  1 "
                             "    1.50 07 FLORIANOPOLIS            "));
    EXPECT_TRUE(l[2].startsWith(QStringLiteral("10:20:30 E "))) << qPrintable(l[2]);
    // Columns 73 and 74 hold the type, right-aligned and with 50 taken off: 58 gives 8 and the 50
    // below gives 0.
    EXPECT_EQ(l[2].mid(73, 2), QStringLiteral(" 8"));
    EXPECT_EQ(l[2].mid(76, 8), QStringLiteral("    1.50"));
    EXPECT_EQ(l[3].mid(73, 2), QStringLiteral(" 0"));
    EXPECT_FALSE(QFile::exists(pasta.caminho(QStringLiteral("INTEGRA/CODIGO07.TXT"))));
}

TEST_F(Exportacao, accountCodeCallAlsoGoesToItsCodeFile) {
    r.codconta = 7;
    GravaArquivosIntegracao(c, r, CallKind::Originated);
    const QStringList l = linhas(QStringLiteral("INTEGRA/CODIGO07.TXT"));
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[0], kComCP);
    // The value ends at column 83, so the code and the spaces around it take 84 to 87. This file
    // has the code column although IntegracaoCP was not set.
    EXPECT_EQ(l[1].mid(84, 4), QStringLiteral(" 07 "));
    EXPECT_EQ(linhas(QStringLiteral("INTEGRA/LIGACOES.TXT")).size(), 2);
}

TEST_F(Exportacao, irAnteriorWritesSeventyCharacterRecordsByExtensionAndKindWithoutHeader) {
    c.cfg.IRAnterior = true;
    c.cfg.PDecimal = true;
    r.valor = 1234.5;
    // The kind picks the file: RMO or RMR plus the extension padded to five digits (201 gives
    // 00201), or one fixed name. A size of 1 in a new file also shows that no header was written.
    GravaArquivosIntegracao(c, r, CallKind::Originated);
    GravaArquivosIntegracao(c, r, CallKind::Received);
    GravaArquivosIntegracao(c, r, CallKind::Unanswered);
    GravaArquivosIntegracao(c, r, CallKind::Identification);
    const QStringList l = linhas(QStringLiteral("INTEGRA/RMO00201.TXT"));
    ASSERT_EQ(l.size(), 1);
    EXPECT_EQ(l[0], QStringLiteral("03   201 4832221234       09:15:30 00:02:05 20261218      1234.50 21  "));
    EXPECT_EQ(l[0].size(), 70);
    EXPECT_EQ(linhas(QStringLiteral("INTEGRA/RMR00201.TXT")).size(), 1);
    EXPECT_EQ(linhas(QStringLiteral("INTEGRA/NAOATEND.TXT")).size(), 1);
    EXPECT_EQ(linhas(QStringLiteral("INTEGRA/IDEN_ASS.TXT")).size(), 1);
    EXPECT_FALSE(QFile::exists(pasta.caminho(QStringLiteral("INTEGRA/LIGACOES.TXT"))));
}

TEST_F(Exportacao, accentedDestinationKeepsColumnsAlignedInUtf8AndInAnExistingLatin1File) {
    r.destino = QStringLiteral("SÃO JOSÉ - AÇORES");
    GravaArquivosIntegracao(c, r, CallKind::Originated);
    const QStringList l = linhas(QStringLiteral("INTEGRA/LIGACOES.TXT"));
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[1].size(), l[0].size());
    // The 17-character name is padded with 8 spaces to 25, counted in characters and not in bytes.
    EXPECT_TRUE(l[1].endsWith(QStringLiteral("SÃO JOSÉ - AÇORES        ")));

    // A file another program wrote in Latin-1 stays Latin-1: one byte per character.
    pasta.escreve(QStringLiteral("INTEGRA/L1.TXT"), QStringLiteral("Ligações\r\n").toLatin1());
    c.cfg.ArquivoIntegracao = QStringLiteral("L1.TXT");
    GravaArquivosIntegracao(c, r, CallKind::Originated);
    const QByteArray bruto = pasta.le(QStringLiteral("INTEGRA/L1.TXT"));
    const QList<QByteArray> partes = bruto.split('\n');
    ASSERT_GE(partes.size(), 2);
    EXPECT_EQ(QString::fromLatin1(partes[1]).trimmed().right(17), QStringLiteral("SÃO JOSÉ - AÇORES"));
    EXPECT_EQ(partes[1].size(), qsizetype(l[1].size() + 1)); // the CR
}

TEST_F(Exportacao, bilLinesWithoutClientFallBackToCommonFileAfterFourSpaceHeader) {
    EstadoMonitor& m = c.reg.monitor;
    m.EnvioBilhetesSocket = true;
    c.cfg.IRAnterior = true; // not used in this mode
    c.cfg.PDecimal = true;   // nor on BIL: lines
    r.codconta = 7;
    GravaArquivosIntegracao(c, r, CallKind::Originated);
    GravaArquivosIntegracao(c, r, CallKind::Originated);
    const QStringList l = linhas(QStringLiteral("INTEGRA/LIGACOES.TXT"));
    ASSERT_EQ(l.size(), 3);
    EXPECT_EQ(l[0], QString::fromLatin1(CabecalhoBIL));
    EXPECT_EQ(l[1], QStringLiteral(
                        "BIL:10:20:30 S 21 03   201 4832221234           09:15:30 00:02:05 18/12/2026  1 "
                        "    1,50 07 FLORIANOPOLIS            "));
    EXPECT_FALSE(QFile::exists(pasta.caminho(QStringLiteral("INTEGRA/CODIGO07.TXT"))));
    EXPECT_FALSE(QFile::exists(pasta.caminho(QStringLiteral("INTEGRA/RMO00201.TXT"))));

    QStringList enviadas;
    // Returning true reports the line as taken, so the file stays at 3 lines; with no callback
    // set, as above, the line goes to the file. The lambda refers to a local list and must not be
    // called after this test body.
    m.EnviaClienteNotificacao = [&](const QString& linha) {
        enviadas << linha;
        return true;
    };
    GravaArquivosIntegracao(c, r, CallKind::Originated);
    EXPECT_EQ(enviadas.size(), 1);
    EXPECT_EQ(linhas(QStringLiteral("INTEGRA/LIGACOES.TXT")).size(), 3);
}

TEST_F(Exportacao, pastaIntegracaoHoldsEveryFile) {
    c.cfg.PastaIntegracao = pasta.caminho(QStringLiteral("saida"));
    r.codconta = 3;
    GravaArquivosIntegracao(c, r, CallKind::Originated);
    EXPECT_TRUE(QFile::exists(pasta.caminho(QStringLiteral("saida/LIGACOES.TXT"))));
    EXPECT_TRUE(QFile::exists(pasta.caminho(QStringLiteral("saida/CODIGO03.TXT"))));
    EXPECT_FALSE(QFile::exists(pasta.caminho(QStringLiteral("INTEGRA"))));
}

TEST_F(Exportacao, numberGoesThroughSecrecyMaskOfPanels) {
    c.cfg.SigiloPaineis = true;
    c.reg.monitor.NumerosSigilosos = {QStringLiteral("4832221234")};
    GravaArquivosIntegracao(c, r, CallKind::Originated);
    // The number field starts at column 23 and is 20 wide plus a separator, so ten asterisks and
    // eleven spaces keep the later columns in place.
    EXPECT_EQ(linhas(QStringLiteral("INTEGRA/LIGACOES.TXT"))[1].mid(23, 21),
              QStringLiteral("**********           "));
}

} // namespace
} // namespace kolvane::teste
