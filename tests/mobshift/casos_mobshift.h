/*
 * Supplies starting rows, expected results and case functions that check what PrimeiraPassagem and
 * SegundaPassagem leave in prefixo, prefgen and telefone and in the transfer file AGENDA9SP.CSV. A
 * case receives a BaseMobshift, loads rows through script, runs primeira and in some cases
 * segunda, then compares tables read back as sorted text. The first pass writes the transfer file
 * and the second deletes old numbers by it, so both must work on the same folder and database.
 * Rows in prefixo act as markers, 0111119 for the first pass and 0111118 for the second. Expected
 * transfer lines count telefone keys from 1, so they need a table without earlier rows.
 */
#pragma once
// The two passes on a real DBDados holding the project's schema: the same cases run on SQLite
// (tests/mobshift) and on PostgreSQL (tests/postgresql). Each case takes a fresh base.
#include "mobshift/passagens.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace kolvane::teste {

// The six prefixes take different paths through the first pass: 01130 and 04899 stay as they are,
// 01170 is excluded from copying, and 0116123, 01171 and 0118765 are copied although their types
// are F, C and CP. Changing a row here means changing the expected lists below as well.
inline const char* PrefixosIniciais = R"(
INSERT INTO prefixo (pre_prefix, pre_tipo, cid_codigo, pre_degrau, ope_codigo) VALUES
 ('01130', 'F', 10000, 'D4', '21'),
 ('0116123', 'F', 10000, NULL, NULL),
 ('01170', 'C', 10000, NULL, '31'),
 ('01171', 'C', 10000, NULL, '31'),
 ('0118765', 'CP', 10000, 'C1', '31'),
 ('04899', 'C', 16721, NULL, '31');
INSERT INTO prefgen (pfg_codigo, pfg_pref, pfg_area, pfg_tipo, pfg_ddd, uf_codigo, ope_codigo, setor) VALUES
 (90001, '0116', '111', 'C', '11', 'SP', '31', '01'),
 (90002, '0117', '111', 'C', '11', 'SP', '31', '01'),
 (90003, '0118', '111', 'C', '11', 'SP', '41', '01'),
 (90004, '0119', '111', 'C', '11', 'SP', '31', '01');
)";

// Area code 048: the agenda holds area 011 with its code.
inline const char* AgendaFora011 = R"(
INSERT INTO telefone (age_codigo, tlf_numero, tlf_tipo, tlf_pref) VALUES
 (1, '01187654321', 'C', 1),
 (2, '01171234567 ', 'C', 2),
 (3, '01132221234', 'F', 3),
 (4, '04899991234', 'C', 4),
 (5, '0118ABC1234', 'C', 5),
 (6, '01170123456', 'C', 6),
 (7, '01191234567', NULL, NULL);
)";

// Puts a hand-written list in the order linhas returns, so expected rows can be written in reading
// order. Duplicates stay in the list, so a row added twice still makes a comparison fail.
inline QStringList ordenado(QStringList l) {
    l.sort();
    return l;
}

// Owns the folder, the connection and the schema that one case works on. The constructor leaves a
// connected base with the project's tables, and the cases then reach both passes and the transfer
// file through its methods.
class BaseMobshift {
public:
    // SQLite in the temporary folder, or PostgreSQL in the given schema (dropped first).
    explicit BaseMobshift(const QString& conexaoPg = {},
                          const QString& esquema = QStringLiteral("mobshift_teste")) {
        // Without a PostgreSQL connection text the configuration is passed on with its defaults,
        // which select SQLite.
        ConfigBanco cfg;
        if (!conexaoPg.isEmpty()) {
            cfg.motor = MotorBanco::PostgreSQL;
            cfg.conexao = conexaoPg;
            cfg.esquemaDados = esquema;
        }
        QString erro;
        conectado = db.conecta(Base::Dados, cfg, &erro);
        // GoogleTest's fatal assertions cannot be used in a constructor, so the failure is
        // recorded here and the return below skips the schema set-up. conectado then stays false
        // and motor stays empty.
        EXPECT_TRUE(conectado) << erro.toStdString();
        if (!conectado)
            return;
        if (!conexaoPg.isEmpty()) {
            QSqlQuery q(db.conexao(Base::Dados));
            // DROP SCHEMA IF EXISTS raises notices when the schema is missing or when CASCADE
            // takes its tables along; this level keeps them out of the test output.
            q.exec(QStringLiteral("SET client_min_messages TO warning"));
            // The order matters: CASCADE removes the tables of an earlier run, then the schema is
            // created empty.
            q.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(esquema));
            q.exec(QStringLiteral("CREATE SCHEMA %1").arg(esquema));
            // The scripts and queries name tables without a schema, so this setting of the session
            // decides that they are created and found in the test schema.
            q.exec(QStringLiteral("SET search_path TO %1").arg(esquema));
        }
        // Names the folder under db that holds this engine's scripts, and later selects the key
        // syntax in telefoneRecusando.
        motor = conexaoPg.isEmpty() ? QStringLiteral("sqlite") : QStringLiteral("postgresql");
        for (const char* arq : {"dados_suite.sql", "dados_tarifas.sql"}) {
            QFile f(QStringLiteral(KOLVANE_SOURCE_DIR "/db/%1/%2").arg(motor, QLatin1String(arq)));
            EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << arq;
            script(QString::fromUtf8(f.readAll()));
        }
    }

    // A script error is recorded but does not stop the case: a fatal assertion here would leave
    // only this helper, not its caller.
    void script(const QString& texto) {
        QString erro;
        EXPECT_TRUE(db.executaScript(Base::Dados, texto, &erro)) << erro.toStdString();
    }
    // Rows as "a|b|c" (NULL as "-"), sorted, so both engines compare alike.
    QStringList linhas(const QString& sql) const {
        QStringList r;
        QSqlQuery q = db.consulta(Base::Dados, sql);
        // An inactive query would yield an empty list, which could be mistaken for an empty table;
        // the check reports the SQL text instead.
        EXPECT_TRUE(q.isActive()) << sql.toStdString();
        while (q.next()) {
            QStringList campos;
            // NULL and the empty text stay apart: a prefgen row reads "SP||01" when ope_codigo is
            // empty and "SP|-|31" when it is NULL.
            for (int i = 0; i < q.record().count(); ++i)
                campos << (q.value(i).isNull() ? QStringLiteral("-") : q.value(i).toString());
            r << campos.join(QLatin1Char('|'));
        }
        // Sorting happens after the fields are joined, on the text itself, so neither the engine's
        // row order nor its collation can affect a comparison.
        r.sort();
        return r;
    }
    QStringList prefixos() const {
        // The column order fixes the form of the expected texts: the row for 01171 starts as
        // "01171|C|10000|-|31".
        return linhas(
            QStringLiteral("SELECT pre_prefix, pre_tipo, cid_codigo, pre_degrau, ope_codigo FROM prefixo"));
    }
    QStringList prefgen() const {
        return linhas(QStringLiteral("SELECT pfg_pref, pfg_codigo, pfg_tipo, pfg_area, pfg_ddd, uf_codigo, "
                                     "ope_codigo, setor FROM prefgen"));
    }
    QStringList telefones() const {
        // tlf_codigo is left out, so the expected rows do not depend on the keys the copies
        // receive. The keys of the old rows are checked through the transfer file.
        return linhas(QStringLiteral("SELECT age_codigo, tlf_numero, tlf_tipo, tlf_pref FROM telefone"));
    }
    QString transferencia() const { return pasta.caminho(QStringLiteral("AGENDA9SP.CSV")); }
    QStringList linhasTransferencia() const {
        // The last line also ends in CR LF, which would leave an empty piece after it;
        // SkipEmptyParts drops that piece.
        return QString::fromUtf8(pasta.le(QStringLiteral("AGENDA9SP.CSV")))
            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    // The default 048 stands for an agenda outside area 011, where numbers of that area are stored
    // with their area code, as in AgendaFora011.
    ResultadoPassagem primeira(const QString& ddd = QStringLiteral("048")) {
        return PrimeiraPassagem(db, ddd, transferencia());
    }
    // Takes no area code: the numbers to delete come from the file the first pass left at the same
    // path.
    ResultadoPassagem segunda() { return SegundaPassagem(db, transferencia()); }
    // telefone again, with a check that refuses one number (a copy the database will not take).
    void telefoneRecusando(const QString& numero) {
        // The table is dropped with its rows, so this has to run before the agenda is loaded.
        script(QStringLiteral("DROP TABLE telefone;\n"));
        // Both forms number rows from 1 when an INSERT names no tlf_codigo, which the transfer
        // lines such as "2;2;01171234567;C;2" rely on.
        const QString chave = motor == QLatin1String("sqlite")
                                  ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                  : QStringLiteral("INTEGER GENERATED BY DEFAULT AS "
                                                   "IDENTITY PRIMARY KEY");
        script(QStringLiteral("CREATE TABLE telefone (tlf_codigo %1, age_codigo INTEGER NOT NULL, tlf_numero "
                              "VARCHAR(20) NOT NULL, tlf_tipo VARCHAR(10), tlf_pref INTEGER, CHECK "
                              "(tlf_numero <> '%2'));\n")
                   .arg(chave, numero));
    }

    // Declared before db, so it is built first and destroyed last: the database object is gone
    // before the folder object is.
    PastaTemporaria pasta;
    BancoDados db;
    QString motor;
    bool conectado = false;
};

// Six starting rows become fourteen: three copies, four fixed prefixes with city 16832, and the
// marker 0111119. For 0116123 the copy is 01196123 of type C, while the old row turns to type CX,
// which the second pass deletes. 01170 appears twice because the fixed row joins the existing one
// with city 10000.
inline const QStringList PrefixosAposPrimeira =
    ordenado({"0111119|F|0|-|-", "01130|F|10000|D4|21", "0116123|CX|16832|-|-", "01170|C|10000|-|31",
              "01170|C|16832|-|-", "01171|CX|10000|-|31", "01177|C|16832|-|-", "01178|C|16832|-|-",
              "01179|C|16832|-|-", "0118765|CX|10000|C1|31", "01196123|C|16832|-|-", "011971|C|16832|-|-",
              "01198765|C|16832|-|-", "04899|C|16721|-|31"});

// Four of the seven numbers gain a copy. The trailing blank of "01171234567 " stays in the old row
// but not in its copy, letters after the prefix do not prevent a copy, and the NULL type and
// prefix of entry 7 are carried over.
inline const QStringList TelefonesAposPrimeira =
    ordenado({"1|01187654321|C|1", "1|011987654321|C|1", "2|01171234567 |C|2", "2|011971234567|C|2",
              "3|01132221234|F|3", "4|04899991234|C|4", "5|0118ABC1234|C|5", "5|01198ABC1234|C|5",
              "6|01170123456|C|6", "7|01191234567|-|-", "7|011991234567|-|-"});

// The fields are tlf_codigo, age_codigo, the number without its trailing blank, tlf_tipo and
// tlf_pref; NULL becomes an empty field, as in the line for key 7. Keys 3, 4 and 6 are missing
// because those numbers got no copy.
inline const QStringList TransferenciaAposPrimeira{"1;1;01187654321;C;1", "2;2;01171234567;C;2",
                                                   "5;5;0118ABC1234;C;5", "7;7;01191234567;;"};

// Area code 048: prefixes 0116, 0117x (but 01170, 01177-9), 0118 gain copies with a 9 after
// the area code; the agenda's mobile numbers of area 011 gain copies for the same entry.
inline void casoPrimeiraPassagemCopiaPrefixosENumerosUmaVez(BaseMobshift& b) {
    b.script(QString::fromUtf8(PrefixosIniciais));
    b.script(QString::fromUtf8(AgendaFora011));
    const ResultadoPassagem r = b.primeira();
    // executada tells that the pass was not stopped by its marker, concluida that it reached its
    // end; a pass that fails half-way has the first without the second.
    EXPECT_TRUE(r.executada);
    EXPECT_TRUE(r.concluida) << r.erro.toStdString();
    EXPECT_EQ(r.falhasIgnoradas, 0) << r.erro.toStdString();
    EXPECT_EQ(b.prefixos(), PrefixosAposPrimeira);
    // 0116, 0117 and 0118 turn from type C to F and their ope_codigo becomes an empty text,
    // whatever operator they had, while 0119 keeps its values. The four excluded prefixes are
    // added with code 1.
    EXPECT_EQ(b.prefgen(), ordenado({"0116|90001|F|111|11|SP||01", "0117|90002|F|111|11|SP||01",
                                     "01170|1|C|011|011|SP|-|31", "01177|1|C|011|011|SP|-|31",
                                     "01178|1|C|011|011|SP|-|31", "01179|1|C|011|011|SP|-|31",
                                     "0118|90003|F|111|11|SP||01", "0119|90004|C|111|11|SP|31|01"}));
    EXPECT_EQ(b.telefones(), TelefonesAposPrimeira);
    EXPECT_EQ(b.linhasTransferencia(), TransferenciaAposPrimeira);

    // The marker stops a second run: nothing changes, the file is not rewritten.
    QFile::remove(b.transferencia());
    // The transfer file was removed just before, so its absence after this call proves that the
    // stopped run did not write it.
    const ResultadoPassagem deNovo = b.primeira();
    EXPECT_FALSE(deNovo.executada);
    EXPECT_EQ(b.prefixos(), PrefixosAposPrimeira);
    EXPECT_EQ(b.telefones(), TelefonesAposPrimeira);
    EXPECT_FALSE(QFile::exists(b.transferencia()));
}

// Both passes run in sequence on one base; the second has no transfer file to follow unless the
// first has finished.
inline void casoSegundaPassagemApagaAntigosUmaVez(BaseMobshift& b) {
    b.script(QString::fromUtf8(PrefixosIniciais));
    b.script(QString::fromUtf8(AgendaFora011));
    ASSERT_TRUE(b.primeira().concluida);
    const ResultadoPassagem r = b.segunda();
    EXPECT_TRUE(r.concluida) << r.erro.toStdString();
    // The three CX rows are gone and the marker 0111118 is new, so fourteen rows become twelve.
    // 01170 with city 10000 stays, since it was not marked CX.
    EXPECT_EQ(b.prefixos(), ordenado({"0111118|F|0|-|-", "0111119|F|0|-|-", "01130|F|10000|D4|21",
                                      "01170|C|10000|-|31", "01170|C|16832|-|-", "01177|C|16832|-|-",
                                      "01178|C|16832|-|-", "01179|C|16832|-|-", "01196123|C|16832|-|-",
                                      "011971|C|16832|-|-", "01198765|C|16832|-|-", "04899|C|16721|-|31"}));
    // Seven rows again: the four old numbers named in the transfer file are deleted and their
    // copies remain, while entries 3, 4 and 6 keep the numbers they had.
    const QStringList novos =
        ordenado({"1|011987654321|C|1", "2|011971234567|C|2", "3|01132221234|F|3", "4|04899991234|C|4",
                  "5|01198ABC1234|C|5", "6|01170123456|C|6", "7|011991234567|-|-"});
    EXPECT_EQ(b.telefones(), novos);
    EXPECT_FALSE(QFile::exists(b.transferencia()));
    // The marker 0111118 stops this run, so the missing transfer file does not matter.
    EXPECT_FALSE(b.segunda().executada);
    EXPECT_EQ(b.telefones(), novos);
}

// The fixed prefixes fail (no prefgen): the pass stops without its marker, and the next start
// resumes without copying the prefix copies again or marking them for deletion.
inline void casoPrefixosFixosFalhamERepeteSemDuplicar(BaseMobshift& b) {
    b.script(QString::fromUtf8(PrefixosIniciais));
    b.script(QString::fromUtf8(AgendaFora011));
    // Copying prefixes does not need this table but the fixed prefixes do, so the pass fails
    // between the two steps.
    b.script(QStringLiteral("DROP TABLE prefgen;\n"));
    const ResultadoPassagem r = b.primeira();
    EXPECT_TRUE(r.executada);
    EXPECT_FALSE(r.concluida);
    EXPECT_FALSE(r.erro.isEmpty());
    // Leaves nine rows: the six starting ones, three of them already CX, and their three copies.
    // The fixed prefixes and the marker are absent. Full row texts are removed, so 01170 with city
    // 10000 stays in the list.
    QStringList semQuarto = PrefixosAposPrimeira;
    for (const char* fora : {"0111119|F|0|-|-", "01170|C|16832|-|-", "01177|C|16832|-|-", "01178|C|16832|-|-",
                             "01179|C|16832|-|-"})
        semQuarto.removeOne(QString::fromLatin1(fora));
    EXPECT_EQ(b.prefixos(), semQuarto);
    // Still the seven loaded numbers and no transfer file: the agenda is handled after the fixed
    // prefixes and was not reached.
    EXPECT_EQ(b.telefones().size(), 7);
    EXPECT_FALSE(QFile::exists(b.transferencia()));

    // A second failing start changes nothing more.
    EXPECT_FALSE(b.primeira().concluida);
    EXPECT_EQ(b.prefixos(), semQuarto);

    // The new table is empty, which is enough for the fixed prefixes to be inserted; the content
    // of prefgen is not compared in this case.
    b.script(
        QStringLiteral("CREATE TABLE prefgen (pfg_codigo INTEGER, pfg_pref TEXT NOT NULL, pfg_area TEXT, "
                       "pfg_tipo TEXT, pfg_ddd TEXT, uf_codigo TEXT, ope_codigo TEXT, setor TEXT);\n"));
    const ResultadoPassagem depois = b.primeira();
    EXPECT_TRUE(depois.concluida) << depois.erro.toStdString();
    // Ends with the same rows as an uninterrupted run, so the two failed starts leave no trace.
    EXPECT_EQ(b.prefixos(), PrefixosAposPrimeira);
    EXPECT_EQ(b.telefones(), TelefonesAposPrimeira);
    EXPECT_EQ(b.linhasTransferencia(), TransferenciaAposPrimeira);
}

// A pass that stopped after the agenda copies (its marker missing) is repeated: nothing is
// added twice, and the transfer file names the old numbers only, never the copies.
inline void casoRepeticaoAposCopiasNaoDuplica(BaseMobshift& b) {
    b.script(QString::fromUtf8(PrefixosIniciais));
    b.script(QString::fromUtf8(AgendaFora011));
    ASSERT_TRUE(b.primeira().concluida);
    const QStringList prefgen = b.prefgen();
    // Without the marker the base looks like one whose first pass stopped at its very end: copies,
    // fixed prefixes and transfer file are there, yet the next call runs in full.
    b.script(QStringLiteral("DELETE FROM prefixo WHERE pre_prefix = '0111119';\n"));
    const ResultadoPassagem r = b.primeira();
    EXPECT_TRUE(r.concluida) << r.erro.toStdString();
    EXPECT_EQ(b.prefixos(), PrefixosAposPrimeira);
    // The fixed rows of prefgen must not appear a second time either, hence the comparison with
    // the state saved before the repeat.
    EXPECT_EQ(b.prefgen(), prefgen);
    EXPECT_EQ(b.telefones(), TelefonesAposPrimeira);
    EXPECT_EQ(b.linhasTransferencia(), TransferenciaAposPrimeira);
}

// A copy the database refuses is skipped alone; its old number stays out of the transfer
// file, so the second pass does not delete a number that has no copy.
inline void casoCopiaRecusadaGuardaONumeroAntigo(BaseMobshift& b) {
    b.script(QString::fromUtf8(PrefixosIniciais));
    // Must come before the agenda rows, since it replaces the table. The refused text is the copy
    // of entry 1, so loading the old number 01187654321 still succeeds.
    b.telefoneRecusando(QStringLiteral("011987654321"));
    b.script(QString::fromUtf8(AgendaFora011));
    const ResultadoPassagem r = b.primeira();
    EXPECT_TRUE(r.concluida) << r.erro.toStdString();
    // One refused copy is counted and the pass still finishes; the other three numbers are copied
    // as usual.
    EXPECT_EQ(r.falhasIgnoradas, 1);
    QStringList esperado = TelefonesAposPrimeira;
    esperado.removeOne(QStringLiteral("1|011987654321|C|1"));
    EXPECT_EQ(b.telefones(), esperado);
    // mid(1) drops the first line, the one for key 1, whose copy was refused.
    EXPECT_EQ(b.linhasTransferencia(), TransferenciaAposPrimeira.mid(1));
    // The old number must outlive the second pass, or entry 1 would be left without a number.
    ASSERT_TRUE(b.segunda().concluida);
    EXPECT_TRUE(b.telefones().contains(QStringLiteral("1|01187654321|C|1")));
}

// Prefixes without a text (a suite table that allows them) are neither copied nor a failure.
inline void casoPrefixosNulos(BaseMobshift& b) {
    // The table is rebuilt without constraints so that it accepts NULL prefixes. The third row has
    // a text but no type, which separates the two situations: a missing type does not prevent a
    // copy.
    b.script(QStringLiteral("DROP TABLE prefixo;\nCREATE TABLE prefixo (pre_prefix TEXT, pre_tipo TEXT, "
                            "cid_codigo INTEGER, pre_degrau TEXT, ope_codigo TEXT);\n"
                            "INSERT INTO prefixo (pre_prefix, pre_tipo, cid_codigo) VALUES (NULL, 'C', 1), "
                            "(NULL, NULL, NULL), ('0118765', NULL, 10000);\n"));
    const ResultadoPassagem r = b.primeira();
    EXPECT_TRUE(r.concluida) << r.erro.toStdString();
    EXPECT_EQ(r.falhasIgnoradas, 0);
    const QStringList p = b.prefixos();
    // A count of exactly one shows that the row was neither copied nor removed, and its type C was
    // not turned to CX.
    EXPECT_EQ(p.count(QStringLiteral("-|C|1|-|-")), 1);
    EXPECT_EQ(p.count(QStringLiteral("-|-|-|-|-")), 1);
    EXPECT_TRUE(p.contains(QStringLiteral("0118765|CX|10000|-|-")));
    EXPECT_TRUE(p.contains(QStringLiteral("01198765|C|16832|-|-")));
    EXPECT_TRUE(b.segunda().concluida);
}

} // namespace kolvane::teste
