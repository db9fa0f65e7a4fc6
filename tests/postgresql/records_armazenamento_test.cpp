// The store and the day's table on PostgreSQL (schemas rec_dados and rec_bilhetes).
#include "collector/records/armazenamento.h"
#include "collector/records/ligtmp.h"
#include "collector/records/monitor.h"
#include "collector/shell/coletor.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QLocale>
#include <QSqlQuery>

namespace kolvane::teste {
namespace {

// Checks how calls are stored in the archive tables and in LIGTMP, the table of the day, using one
// Coletor connected to two schemas. SetUp drops the tables but recreates only the archive ones;
// LIGTMP is left to RecarregaGrade, so the tests call that before they store into it. The same
// function also stands in for a program restart, because it rebuilds the monitor's state from the
// rows it finds. `r` is a typical call that tests adjust before storing.
class RegistrosPostgres : public ::testing::Test {
protected:
    void SetUp() override {
        if (conexaoPostgresTeste().isEmpty())
            GTEST_SKIP() << "KOLVANE_TEST_PG não definido";
        // Brazilian Portuguese writes decimals with a comma. Under this default locale, a value
        // such as 1234.5 must still reach PostgreSQL intact.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        pasta.relogio.define(QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0)));
        ConfigBanco cfg;
        cfg.motor = MotorBanco::PostgreSQL;
        cfg.conexao = conexaoPostgresTeste();
        cfg.esquemaDados = QStringLiteral("rec_dados");
        cfg.esquemaBilhetes = QStringLiteral("rec_bilhetes");
        QString erro;
        ASSERT_TRUE(c.db.conecta(Base::Dados, cfg, &erro)) << qPrintable(erro);
        // One configuration serves both bases: it carries a schema name for each.
        ASSERT_TRUE(c.db.conecta(Base::Bilhetes, cfg, &erro)) << qPrintable(erro);
        for (const char* t : {"LIGORI", "LIGREC", "LIGNATE", "L_AATEND"})
            direto(Base::Bilhetes, QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(t)));
        // With no LIGTMP left from an earlier run, the sequence starts at 1 and the column test
        // sees a newly created table.
        direto(Base::Dados, QStringLiteral("DROP TABLE IF EXISTS LIGTMP"));
        QFile f(QStringLiteral(KOLVANE_SOURCE_DIR "/db/postgresql/bilhetes_ligacoes.sql"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_TRUE(c.db.executaScript(Base::Bilhetes, QString::fromUtf8(f.readAll()), &erro))
            << qPrintable(erro);

        r.tronco = QStringLiteral("03");
        r.ramal = QStringLiteral("201");
        r.ndisc = QStringLiteral("4832221234");
        r.data = QDate(2026, 12, 18);
        r.hora = QStringLiteral("09:15:30");
        r.dura = QStringLiteral("00:02:05");
        r.classe = QStringLiteral("DDD");
        r.opera = QStringLiteral("21");
    }
    // The default locale belongs to the whole process, so without this later tests would format
    // numbers the Brazilian way.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    // DDL runs unprepared (PostgreSQL cannot prepare it).
    bool direto(Base b, const QString& sql) { return QSqlQuery(c.db.conexao(b)).exec(sql); }
    // Returns -1 when the query gives no row, so a failed query is not mistaken for an empty
    // table.
    qint64 conta(Base b, const QString& sql) {
        QSqlQuery q = c.db.consulta(b, sql);
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    // Comes before the Coletor so that it outlives it: members are destroyed in reverse order.
    PastaTemporaria pasta;
    Coletor c;
    CallRecord r;
};

TEST_F(RegistrosPostgres, storedCallKeepsTypesQuotesAndAccentsInBothTables) {
    RecarregaGrade(c);
    r.tipo = 58;
    r.valor = 1234.5;
    r.categoria = 8;
    // Single and double quotes, a semicolon and an accented letter together: spliced into SQL
    // text, the apostrophe would end the string early. The value has to come back unchanged.
    r.destino = QStringLiteral("Bar \"Zé's\"; DROP TABLE x");
    ArmazenaArquivo(c, r, QStringLiteral("LIGREC"), false);
    ArmazenaLigTmp(c, r);

    QSqlQuery a =
        c.db.consulta(Base::Bilhetes, QStringLiteral("SELECT tipo, valor, codigo, hora, data FROM LIGREC"));
    ASSERT_TRUE(a.next());
    // The two tables hold different types for the same call: 8 here and 58 in LIGTMP, as checked
    // below.
    EXPECT_EQ(a.value(0).toInt(), 8);
    EXPECT_DOUBLE_EQ(a.value(1).toDouble(), 1234.5);
    EXPECT_EQ(a.value(2).toString(), QStringLiteral("08"));
    // The archive's `hora` is a full moment, made from the call's date and its text time 09:15:30.
    EXPECT_EQ(a.value(3).toDateTime(), QDateTime(QDate(2026, 12, 18), QTime(9, 15, 30)));
    EXPECT_EQ(a.value(4).toDate(), QDate(2026, 12, 18));

    QSqlQuery t = c.db.consulta(Base::Dados,
                                QStringLiteral("SELECT SEQUEN, TIPO, DESTINO, TEMDEST, DATASIS FROM LIGTMP"));
    ASSERT_TRUE(t.next());
    EXPECT_EQ(t.value(0).toLongLong(), 1);
    EXPECT_EQ(t.value(1).toInt(), 58);
    EXPECT_EQ(t.value(2).toString(), QStringLiteral("Bar \"Zé's\"; DROP TABLE x"));
    EXPECT_FALSE(t.value(3).toBool());
    EXPECT_EQ(t.value(4).toDate(), QDate(2026, 12, 18));
}

TEST_F(RegistrosPostgres, ligTmpIsCreatedWithItsColumnsInOrderAndItsIndex) {
    RecarregaGrade(c);
    // PostgreSQL keeps unquoted names in lower case, so the filter says 'ligtmp' and the names are
    // raised to upper case before comparing. Ordering by position makes a moved column fail as
    // well as a missing one.
    QSqlQuery q = c.db.consulta(Base::Dados,
                                QStringLiteral("SELECT column_name FROM information_schema.columns "
                                               "WHERE table_schema = 'rec_dados' AND table_name = 'ligtmp' "
                                               "ORDER BY ordinal_position"));
    QStringList nomes;
    while (q.next())
        nomes << q.value(0).toString().toUpper();
    EXPECT_EQ(nomes.join(QLatin1Char(',')),
              QStringLiteral("SEQUEN,TRONCO,RAMAL,NDISC,HORA,DURA,DATA,VALOR,TIPO,"
                             "CODIGO,DESTINO,OPERA,CLASSE,TEMDEST,CODAGE,CODPRE,"
                             "OPDISC,PULSOS,DATASIS"));
    EXPECT_EQ(conta(Base::Dados,
                    QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE schemaname = 'rec_dados' AND "
                                   "indexname = 'tmpdata'")),
              1);
}

TEST_F(RegistrosPostgres, restartKeepsTodaysRowsAndANewDayStartsEmpty) {
    RecarregaGrade(c);
    // The same record is stored twice on purpose: the rows differ by sequence number, 1 and 2, and
    // no duplicate is rejected.
    ArmazenaLigTmp(c, r);
    ArmazenaLigTmp(c, r);
    // Reloading on the same day must resume at sequence 2, or the next call would reuse a number
    // already taken.
    RecarregaGrade(c);
    EXPECT_EQ(c.reg.monitor.Sequencia, 2);
    EXPECT_EQ(c.reg.monitor.Grade.Celula(2, ColHora), QStringLiteral("09:15:30"));
    // Moving only the clock to the 19th makes the stored rows belong to a past day; the next
    // reload empties the table and sets the sequence back to 0.
    pasta.relogio.define(QDateTime(QDate(2026, 12, 19), QTime(7, 0, 0)));
    RecarregaGrade(c);
    EXPECT_EQ(conta(Base::Dados, QStringLiteral("SELECT COUNT(*) FROM LIGTMP")), 0);
    EXPECT_EQ(c.reg.monitor.Sequencia, 0);
}

TEST_F(RegistrosPostgres, ligTmpWithWrongColumnsIsRecreated) {
    // Both columns are real LIGTMP names, but the others are missing. If the table were merely
    // found and kept, storing the call would fail for lack of TRONCO.
    ASSERT_TRUE(direto(Base::Dados, QStringLiteral("CREATE TABLE LIGTMP (SEQUEN BIGINT, DATASIS DATE)")));
    RecarregaGrade(c);
    ArmazenaLigTmp(c, r);
    EXPECT_EQ(conta(Base::Dados, QStringLiteral("SELECT COUNT(*) FROM LIGTMP WHERE TRONCO = '03'")), 1);
}

TEST_F(RegistrosPostgres, withoutArchiveTableTheCallGoesToTheRecoveryLog) {
    RecarregaGrade(c);
    // Dropped after SetUp created it, so the archive insert fails while the connection itself
    // still works.
    ASSERT_TRUE(direto(Base::Bilhetes, QStringLiteral("DROP TABLE LIGORI")));
    // The failed insert must end up in a text file named after month and year, 122026, on a line
    // that starts with the fixed clock's date and time.
    ArmazenaArquivo(c, r, QStringLiteral("LIGORI"), false);
    ArmazenaLigTmp(c, r);
    EXPECT_TRUE(
        pasta.le(QStringLiteral("DADOS/RBK-122026.DAT")).startsWith("18/12/2026 10:00:00-> 0 21 03   201 "));
    // A failed archive write does not hold back the day's table, which still receives the call.
    EXPECT_EQ(conta(Base::Dados, QStringLiteral("SELECT COUNT(*) FROM LIGTMP")), 1);
}

} // namespace
} // namespace kolvane::teste
