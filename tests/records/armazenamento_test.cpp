/*
 * Checks how one call record is written to the archive tables in Bilhetes, to the day's table
 * LIGTMP in Dados and to the monitor grid. Most tests call ArmazenaArquivo and ArmazenaLigTmp on
 * the fixture's shared context, record and digest, then read the rows back with SQL. The two
 * stores fail independently: a lost archive row becomes a recovery line, and a lost LIGTMP row
 * still appears in the grid. The rest covers the table's life, with the fixture's clock moved by
 * hand to bring on a restart, a new day or midnight, and with tables of the wrong shape or absent.
 */
#include "armazenamento_fixture.h"

#include "collector/records/armazenamento.h"
#include "collector/records/monitor.h"

#include <QLocale>
#include <QSqlRecord>

namespace kolvane::teste {
namespace {

// Makes the Brazilian locale the default for one scope, so that numbers formatted through the
// default locale get a decimal comma. The destructor puts the old default back even when an ASSERT
// leaves the test early, which keeps the setting from leaking into later tests.
class LocaleVirgula {
public:
    // The old default has to be copied before setDefault replaces it; the member initialiser runs
    // ahead of the body and ensures that.
    LocaleVirgula() : anterior_(QLocale()) {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    }
    ~LocaleVirgula() { QLocale::setDefault(anterior_); }

private:
    QLocale anterior_;
};

// An account code wins over a category: code 12 with category 8 gives "12". Code 128 stands for no
// account code, and then the category counts if the call is a received one (type 58) and the
// category is not zero. Thus 128, 58, 8 gives "08", while type 1 with the same category gives two
// spaces, which keeps the field two characters wide.
TEST(TextoCodigo, isAccountCodeThenIncomingCategoryElseTwoSpaces) {
    struct Caso {
        uint8_t codconta, tipo, categoria;
        const char* esperado;
    } casos[] = {
        {7, 1, 0, "07"}, {128, 58, 8, "08"}, {128, 1, 8, "  "}, {128, 58, 0, "  "}, {12, 58, 8, "12"}};
    for (const Caso& k : casos) {
        CallRecord r;
        r.codconta = k.codconta;
        r.tipo = k.tipo;
        r.categoria = k.categoria;
        EXPECT_EQ(TextoCodigo(r), QLatin1String(k.esperado)) << int(k.codconta) << " " << int(k.tipo);
    }
}

TEST_F(BancoRegistros, receivedCallKeepsItsFiftyInLigTmpOnlyAndValueHasDecimalPointUnderCommaLocale) {
    LocaleVirgula virgula;
    r.tipo = 58;
    r.valor = 1234.5;
    r.categoria = 8;
    // The name holds both kinds of quote and accented letters, so it comes back unchanged from
    // LIGTMP only if the insert keeps its text apart from the SQL syntax.
    r.destino = QStringLiteral("Padaria \"Pão d'Açúcar\"");
    // The archive store runs first and must leave the type in the record at 58, because the LIGTMP
    // store that follows reads the same record.
    ArmazenaArquivo(c, r, QStringLiteral("LIGREC"), false, digesto);
    EXPECT_EQ(ArmazenaLigTmp(c, r, digesto).linha, 1);

    // The CAST shows the value as SQLite holds it. A value bound as locale text would read
    // "1234,5" here, and SQL sums would then go wrong.
    QSqlQuery a =
        c.db.consulta(Base::Bilhetes, QStringLiteral("SELECT tipo, valor, codigo, hora, data, ndisc, "
                                                     "CAST(valor AS TEXT) FROM LIGREC"));
    ASSERT_TRUE(a.next());
    EXPECT_EQ(a.value(0).toInt(), 8);
    EXPECT_DOUBLE_EQ(a.value(1).toDouble(), 1234.5);
    EXPECT_EQ(a.value(2).toString(), QStringLiteral("08"));
    EXPECT_EQ(a.value(3).toDateTime(), QDateTime(QDate(2026, 12, 18), QTime(9, 15, 30)));
    EXPECT_EQ(a.value(4).toDate(), QDate(2026, 12, 18));
    // The number is padded to 20 characters: ten digits and ten spaces.
    EXPECT_EQ(a.value(5).toString(), QStringLiteral("4832221234          "));
    EXPECT_EQ(a.value(6).toString(), QStringLiteral("1234.5"));

    QSqlQuery t =
        c.db.consulta(Base::Dados, QStringLiteral("SELECT SEQUEN, TIPO, VALOR, DESTINO, TEMDEST, DATASIS, "
                                                  "CODIGO FROM LIGTMP"));
    ASSERT_TRUE(t.next());
    EXPECT_EQ(t.value(0).toLongLong(), 1);
    EXPECT_EQ(t.value(1).toInt(), 58);
    EXPECT_DOUBLE_EQ(t.value(2).toDouble(), 1234.5);
    EXPECT_EQ(t.value(3).toString(), QStringLiteral("Padaria \"Pão d'Açúcar\""));
    EXPECT_FALSE(t.value(4).toBool());
    EXPECT_EQ(t.value(5).toDate(), QDate(2026, 12, 18));
    EXPECT_EQ(t.value(6).toString(), QStringLiteral("08"));
    EXPECT_FALSE(t.next());
}

TEST_F(BancoRegistros, valueIsRoundedToTwoDecimalsInBothTables) {
    // The third decimal decides the rounding: 0.129 becomes 0.13, where cutting it off would give
    // 0.12. Both tables must agree, or totals taken from them would differ.
    r.valor = 0.129;
    ArmazenaArquivo(c, r, QStringLiteral("LIGORI"), false, digesto);
    ArmazenaLigTmp(c, r, digesto).linha;
    QSqlQuery a = c.db.consulta(Base::Bilhetes, QStringLiteral("SELECT valor FROM LIGORI"));
    ASSERT_TRUE(a.next());
    EXPECT_DOUBLE_EQ(a.value(0).toDouble(), 0.13);
    QSqlQuery t = c.db.consulta(Base::Dados, QStringLiteral("SELECT VALOR FROM LIGTMP"));
    ASSERT_TRUE(t.next());
    EXPECT_DOUBLE_EQ(t.value(0).toDouble(), 0.13);
}

// The three calls differ in type, value and table, to show which parts of the recovery line follow
// the record and which follow the arguments of the store.
TEST_F(BancoRegistros, withoutBilhetesEveryCallGivesOneRecoveryLineAndStillReachesLigTmpAndGrid) {
    LocaleVirgula virgula;
    c.db.desconecta(Base::Bilhetes);
    for (int i = 0; i < 3; ++i) {
        r.tipo = i == 1 ? 58 : 1;
        r.valor = i == 1 ? 0.0 : 1234.5;
        ArmazenaArquivo(c, r, i == 1 ? QStringLiteral("LIGREC") : QStringLiteral("LIGORI"), i == 1, digesto);
        ArmazenaLigTmp(c, r, digesto).linha;
        // One second passes between calls, so each line shows the moment of its own failure,
        // 10:00:00 and then 10:00:01.
        pasta.relogio.avanca(1000);
    }
    const QStringList linhas = leArquivoTexto(pasta.caminho(QStringLiteral("DADOS/RBK-122026.DAT")))
                                   .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(linhas.size(), 3);
    // The line starts with the moment of the failure. The digit after the arrow follows the
    // store's flag argument, 0 here and 1 for the second call. The value has a decimal comma and
    // two places, so 1234.5 is written 1234,50.
    EXPECT_EQ(linhas[0],
              QStringLiteral("18/12/2026 10:00:00-> 0 21 03   201 4832221234           80 09:15:30 "
                             "00:02:05 18/12/2026 01 1234,50 FLORIANOPOLIS"));
    // The recovery line keeps type 58 as the record has it, although the archive table would hold
    // 8.
    EXPECT_EQ(linhas[1],
              QStringLiteral("18/12/2026 10:00:01-> 1 21 03   201 4832221234           80 09:15:30 "
                             "00:02:05 18/12/2026 58 0,00 FLORIANOPOLIS"));
    EXPECT_EQ(conta(Base::Dados, QStringLiteral("SELECT COUNT(*) FROM LIGTMP")), 3);
    EXPECT_EQ(c.reg.monitor.Grade.RowCount(), 4);
    EXPECT_EQ(c.reg.monitor.Grade.Celula(3, ColSeq), QStringLiteral("3"));
}

TEST_F(BancoRegistros, failedLigTmpInsertStillAddsTheGridRow) {
    // Closing Dados makes the insert fail. The returned grid row must still be 1, since the
    // monitor shows the call whether or not it reached the table.
    c.db.desconecta(Base::Dados);
    EXPECT_EQ(ArmazenaLigTmp(c, r, digesto).linha, 1);
    EXPECT_EQ(c.reg.monitor.Grade.Celula(1, ColTelefone), QStringLiteral("4832221234          "));
}

TEST_F(BancoRegistros, ligTmpHasExactlyTheNineteenColumnsInOrderAndTheDateIndex) {
    // The columns are read from the live connection, so this checks the table as created. A new,
    // renamed or moved column needs the list below changed with it.
    const QSqlRecord rec = c.db.conexao(Base::Dados).record(QStringLiteral("LIGTMP"));
    QStringList nomes;
    for (int i = 0; i < rec.count(); ++i)
        nomes << rec.fieldName(i);
    EXPECT_EQ(nomes.join(QLatin1Char(',')),
              QStringLiteral("SEQUEN,TRONCO,RAMAL,NDISC,HORA,DURA,DATA,VALOR,TIPO,"
                             "CODIGO,DESTINO,OPERA,CLASSE,TEMDEST,CODAGE,CODPRE,"
                             "OPDISC,PULSOS,DATASIS"));
    EXPECT_EQ(conta(Base::Dados, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                                                "name = 'TMPDATA' AND sql LIKE '%(DATASIS)%'")),
              1);
}

TEST_F(BancoRegistros, restartSameDayKeepsRowsAndContinuesNumberingNewDayStartsEmpty) {
    for (int i = 0; i < 3; ++i)
        ArmazenaLigTmp(c, r, digesto).linha;
    // Clearing the counter and the grid but leaving the table stands in for a restart: the rows in
    // LIGTMP are all that is left to rebuild from.
    c.reg.monitor.Sequencia = 0;
    c.reg.monitor.Grade.Limpa();

    // As the start-up sequence runs them: the check, then the refill with the rows it read.
    VerificaLigTmp(c);
    RecarregaGrade(c);
    // The numbering resumes from the stored rows. Three rows give 3, so the next call is stored as
    // 4 and does not repeat a number.
    EXPECT_EQ(c.reg.monitor.Sequencia, 3);
    EXPECT_EQ(c.reg.monitor.Grade.RowCount(), 4);
    ArmazenaLigTmp(c, r, digesto).linha;
    EXPECT_EQ(conta(Base::Dados, QStringLiteral("SELECT MAX(SEQUEN) FROM LIGTMP")), 4);

    // With the clock on the next day, the same refill finds rows of the day before and empties the
    // table, and the count returns to zero.
    pasta.relogio.define(QDateTime(QDate(2026, 12, 19), QTime(8, 0, 0)));
    RecarregaGrade(c);
    EXPECT_EQ(conta(Base::Dados, QStringLiteral("SELECT COUNT(*) FROM LIGTMP")), 0);
    EXPECT_EQ(c.reg.monitor.Sequencia, 0);
    // A grid without calls still has two rows. The first call then fills row 1 and adds none,
    // which is why one call also gives a count of 2.
    EXPECT_EQ(c.reg.monitor.Grade.RowCount(), 2);
    ArmazenaLigTmp(c, r, digesto).linha;
    EXPECT_EQ(conta(Base::Dados, QStringLiteral("SELECT SEQUEN FROM LIGTMP")), 1);
}

TEST_F(BancoRegistros, firstStoreOfANewDayRecreatesLigTmpAndEmptiesTheGrid) {
    RecarregaGrade(c);
    ArmazenaLigTmp(c, r, digesto).linha;
    ArmazenaLigTmp(c, r, digesto).linha;
    pasta.relogio.define(QDateTime(QDate(2026, 12, 19), QTime(0, 0, 5)));
    // The flag asks the next store to check the table's date. That store must run the check before
    // its own insert, or the new call would be deleted with yesterday's rows.
    c.reg.monitor.MeiaNoite = true;
    ArmazenaLigTmp(c, r, digesto).linha;
    // The store takes the flag down again, so later calls that day skip the check.
    EXPECT_FALSE(c.reg.monitor.MeiaNoite);
    EXPECT_EQ(conta(Base::Dados, QStringLiteral("SELECT COUNT(*) FROM LIGTMP")), 1);
    EXPECT_EQ(conta(Base::Dados, QStringLiteral("SELECT SEQUEN FROM LIGTMP")), 1);
    EXPECT_EQ(c.reg.monitor.Grade.RowCount(), 2);
    EXPECT_EQ(c.reg.monitor.Grade.Celula(1, ColSeq), QStringLiteral("1"));

    // A second check the same day finds today's row and keeps it.
    c.reg.monitor.MeiaNoite = true;
    ArmazenaLigTmp(c, r, digesto).linha;
    EXPECT_EQ(conta(Base::Dados, QStringLiteral("SELECT COUNT(*) FROM LIGTMP")), 2);
}

TEST_F(BancoRegistros, ligTmpWithWrongColumnsIsRecreatedAtStartUp) {
    // Replaces the table with one of two columns and one row, a shape the nineteen-column insert
    // could not use.
    ASSERT_TRUE(c.db.executa(Base::Dados, QStringLiteral("DROP TABLE LIGTMP")));
    ASSERT_TRUE(
        c.db.executa(Base::Dados, QStringLiteral("CREATE TABLE LIGTMP (SEQUEN INTEGER, RAMAL TEXT)")));
    ASSERT_TRUE(c.db.executa(Base::Dados, QStringLiteral("INSERT INTO LIGTMP VALUES (1, '201')")));
    RecarregaGrade(c);
    const QSqlRecord rec = c.db.conexao(Base::Dados).record(QStringLiteral("LIGTMP"));
    EXPECT_EQ(rec.count(), 19);
    // The old row went with the old table, so this call gets grid row 1 and is the single row
    // counted below.
    EXPECT_EQ(ArmazenaLigTmp(c, r, digesto).linha, 1);
    EXPECT_EQ(conta(Base::Dados, QStringLiteral("SELECT COUNT(*) FROM LIGTMP")), 1);
}

TEST_F(BancoRegistros, missingLigTmpIsCreatedAtStartUp) {
    ASSERT_TRUE(c.db.executa(Base::Dados, QStringLiteral("DROP TABLE LIGTMP")));
    // The refill creates the absent table before it reads it, and the store after it can insert at
    // once.
    RecarregaGrade(c);
    ArmazenaLigTmp(c, r, digesto).linha;
    EXPECT_EQ(conta(Base::Dados, QStringLiteral("SELECT COUNT(*) FROM LIGTMP")), 1);
}

} // namespace
} // namespace kolvane::teste
