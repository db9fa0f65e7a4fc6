// Monthly partitions of the archive tables made by the real kolvane-admin on the test server:
// the reports' query over LIGORI is the same, rows outside the months wait in the default
// partition and move when their month is created.
#include "e2e/operacao_retarifa_apoio.h"
#include "support/pasta_temporaria.h"
#include "tools/admin/particoes.h"

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// Runs the real kolvane-admin on a temporary home folder and looks at the resulting tables through
// a connection of its own. SetUp writes TARVEL.INI first, because both the admin program and `db`
// take the server and schemas from it, and then drops both schemas so that init starts from
// nothing. The tests then call init with different options and ask PostgreSQL's catalogue where
// the rows went. The final test needs no server: it gives schema text straight to the functions
// that choose and name partitions.
class Particoes : public ::testing::Test {
protected:
    void SetUp() override {
        pg = conexaoPostgresTeste();
        if (pg.isEmpty())
            GTEST_SKIP() << "KOLVANE_TEST_PG não definido";
        pasta.escreve(QStringLiteral("TARVEL.INI"),
                      QStringLiteral("[BancoDados]\nTipo=postgresql\nConexao=%1\nEsquemaDados=part_dados\n"
                                     "EsquemaBilhetes=part_bilhetes\n")
                          .arg(pg)
                          .toUtf8());
        ASSERT_TRUE(db.conecta(Base::Bilhetes, leConfigBanco(pasta.caminho(QStringLiteral("TARVEL.INI")))));
        QSqlQuery q(db.conexao(Base::Bilhetes));
        // DROP SCHEMA with IF EXISTS and CASCADE raises notices about missing or dependent
        // objects; this session setting silences them.
        q.exec(QStringLiteral("SET client_min_messages TO warning"));
        // The refusal test leaves a plain LIGORI behind, and init with monthly partitions refuses
        // such a table, so leftovers would make the other test depend on run order.
        for (const char* e : {"part_dados", "part_bilhetes"})
            q.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(QLatin1String(e)));
    }
    SaidaAdmin init(const QStringList& mais) {
        return rodaAdmin(QStringList{QStringLiteral("init"), QStringLiteral("--home"), pasta.caminho()} +
                         mais);
    }
    // Returns "?" when there is no row, which also covers a failed query, so an error shows up as
    // a mismatch and is not taken for an empty value.
    QString valor(const QString& sql) {
        QSqlQuery q = db.consulta(Base::Bilhetes, sql);
        return q.next() ? q.value(0).toString() : QStringLiteral("?");
    }
    // `hora` becomes midnight of the given date, and a null date makes both columns null. A failed
    // ASSERT leaves only this helper; the calling test goes on and fails at its next comparison.
    void insere(const QVariant& data) {
        ASSERT_TRUE(
            db.executa(Base::Bilhetes,
                       QStringLiteral("INSERT INTO LIGORI (tronco, ramal, ndisc, hora, dura, data, valor, "
                                      "tipo) VALUES ('01', '201', '4832220000', ?, '00:01:00', ?, 1.5, 1)"),
                       {data.isNull() ? QVariant() : QVariant(data.toDate().startOfDay()), data}));
    }

    QString pg;
    // Declared before `db`, so it is destroyed after it: the connection closes before the folder
    // goes away.
    PastaTemporaria pasta;
    BancoDados db;
};

TEST_F(Particoes, reportsReadThePartitionedArchiveAndANewMonthTakesItsRowsFromTheDefault) {
    // Starting at 11/2026 with two months gives November and December 2026, which leaves January
    // 2027 without a partition of its own.
    const SaidaAdmin a = init({QStringLiteral("--particoes-mensais"), QStringLiteral("--desde"),
                               QStringLiteral("11/2026"), QStringLiteral("--meses"), QStringLiteral("2")});
    ASSERT_EQ(a.codigo, 0) << a.texto.toStdString();
    // In pg_class, relkind 'p' marks a partitioned table and 'r' an ordinary one. The name is in
    // lower case because PostgreSQL folds unquoted identifiers.
    EXPECT_EQ(valor(QStringLiteral("SELECT relkind FROM pg_class WHERE relname = 'ligori' AND "
                                   "relnamespace = 'part_bilhetes'::regnamespace")),
              QStringLiteral("p"));
    // The last day of November and the first of December sit on either side of the boundary, so a
    // range that is off by one day would put one of them in the wrong partition.
    insere(QDate(2026, 11, 30));
    insere(QDate(2026, 12, 1));
    insere(QDate(2027, 1, 5)); // no partition yet: the default one
    // A typed null date: it belongs to no month range, so PostgreSQL sends it to the default
    // partition.
    insere(QVariant(QMetaType(QMetaType::QDate)));
    // tableoid names the partition that physically holds each row. Without coalesce the null date
    // would make the whole text null and string_agg would drop that row. Nulls sort last in
    // ascending order, which puts "-" at the end.
    const QString onde =
        QStringLiteral("SELECT string_agg(tableoid::regclass::text || ':' || coalesce(data::text, "
                       "'-'), ' ' ORDER BY data) FROM LIGORI");
    EXPECT_EQ(valor(onde), QStringLiteral("ligori_202611:2026-11-30 ligori_202612:2026-12-01 "
                                          "ligori_outros:2027-01-05 ligori_outros:-"));
    // A report's query, unchanged.
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) || '/' || SUM(valor) FROM LIGORI WHERE data BETWEEN "
                                   "'2026-11-01' AND '2027-01-31'")),
              QStringLiteral("3/4.5"));

    // Again, a month on: January's row moves out of the default partition; nothing is lost.
    const SaidaAdmin b = init({QStringLiteral("--particoes-mensais"), QStringLiteral("--desde"),
                               QStringLiteral("11/2026"), QStringLiteral("--meses"), QStringLiteral("3")});
    ASSERT_EQ(b.codigo, 0) << b.texto.toStdString();
    EXPECT_TRUE(b.texto.contains(QStringLiteral("Partições mensais criadas: 4"))) << b.texto.toStdString();
    // Only the January row changes place. The null date still fits no month and stays in the
    // default partition, and the two earlier months keep their rows through the repeated run.
    EXPECT_EQ(valor(onde), QStringLiteral("ligori_202611:2026-11-30 ligori_202612:2026-12-01 "
                                          "ligori_202701:2027-01-05 ligori_outros:-"));
    // The partition added by the second run must carry an index too, not just those made at the
    // start.
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE tablename = 'ligori_202701'")),
              QStringLiteral("1"));
}

TEST_F(Particoes, refusedOverAPlainArchiveAndOnBadMonths) {
    // Without the option, init creates LIGORI as an ordinary table. PostgreSQL cannot turn such a
    // table into a partitioned one in place, so the next call has to stop with code 1.
    ASSERT_EQ(init({}).codigo, 0);
    const SaidaAdmin a = init({QStringLiteral("--particoes-mensais")});
    EXPECT_EQ(a.codigo, 1);
    EXPECT_TRUE(a.texto.contains(QStringLiteral("LIGORI já existe sem partições"))) << a.texto.toStdString();
    // A month above 12, a count of zero and a count that is not a number. LIGORI is still
    // unpartitioned here, so getting code 2 and not 1 shows that the arguments are checked before
    // the archive.
    for (const QStringList& ruim : {QStringList{QStringLiteral("--desde"), QStringLiteral("13/2026")},
                                    QStringList{QStringLiteral("--meses"), QStringLiteral("0")},
                                    QStringList{QStringLiteral("--meses"), QStringLiteral("dez")}}) {
        const SaidaAdmin r = init(QStringList{QStringLiteral("--particoes-mensais")} + ruim);
        EXPECT_EQ(r.codigo, 2) << ruim.join(' ').toStdString();
    }
}

TEST(ParticoesEsquema, theTablesWithADateColumnAreTheOnesPartitioned) {
    // MARCAS is the trap: `datahora` and `database_nome` both begin with "data", but neither is a
    // column called data. The SQL comment and the CREATE INDEX must not be taken for tables
    // either.
    const auto t = admin::tabelasPorData(QStringLiteral(
        "-- archive\nCREATE TABLE IF NOT EXISTS LIGORI (\n  ramal VARCHAR(5),\n  data DATE,\n  valor "
        "DOUBLE PRECISION\n);\nCREATE INDEX IF NOT EXISTS LIGORI_DATA ON LIGORI (data);\n"
        "CREATE TABLE IF NOT EXISTS MARCAS (datahora TIMESTAMP, database_nome VARCHAR(4));\n"));
    ASSERT_EQ(t.size(), 1);
    EXPECT_EQ(t[0].nome, QStringLiteral("LIGORI"));
    // The column text loses its outer blanks but keeps its inner line breaks, since it is compared
    // character by character.
    EXPECT_EQ(t[0].colunas, QStringLiteral("ramal VARCHAR(5),\n  data DATE,\n  valor DOUBLE PRECISION"));
    // Year and two-digit month form the suffix and the day plays no part: 17 March 2027 gives
    // 202703.
    EXPECT_EQ(admin::nomeParticao(QStringLiteral("LIGREC"), QDate(2027, 3, 17)),
              QStringLiteral("LIGREC_202703"));
}

} // namespace
