/*
 * Checks how BancoDados and Transacao commit, undo, bind values, report keys and reconnect, mostly
 * through a small table named caso. Most cases first call criaTabelaTeste, then change rows and
 * count them with contaLinhas, either on the same connection or on the second one to see what has
 * been committed. Since ids are fixed and counts cover whole tables, a case needs a database in
 * which caso is still empty.
 */
#pragma once
// Behaviour of the database module that must hold on both engines; the SQLite tests and the
// PostgreSQL tests run these on their own connections. Each takes a connected Dados base and
// a second, independent connection to the same database (for "another program sees it").
#include "platform/banco_dados.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

namespace kolvane::teste {

// The primary key on id is what the cases use to provoke errors: a repeated id is refused by both
// engines. IF NOT EXISTS keeps an existing table together with its rows.
inline void criaTabelaTeste(BancoDados& b) {
    QString erro;
    ASSERT_TRUE(b.executaScript(
        Base::Dados,
        QStringLiteral("CREATE TABLE IF NOT EXISTS caso (id INTEGER NOT NULL PRIMARY KEY, "
                       "nome VARCHAR(60), momento TIMESTAMP, dia DATE, valor DOUBLE PRECISION, "
                       "livre BOOLEAN NOT NULL DEFAULT FALSE);\n"),
        &erro))
        << erro.toStdString();
}

inline int contaLinhas(const BancoDados& b, const QString& where = QStringLiteral("1 = 1"),
                       const QVariantList& p = {}) {
    // The condition is appended to the SQL text, while its values are bound to the question marks
    // from p.
    QSqlQuery q = b.consulta(Base::Dados, QStringLiteral("SELECT count(*) FROM caso WHERE ") + where, p);
    // A count yields one row even for an empty table, so -1 means that the query itself failed and
    // cannot be confused with 0.
    return q.next() ? q.value(0).toInt() : -1;
}

// A change outside a Transacao commits by itself: afterwards no transaction is open and the other
// connection counts the row.
inline void casoMudancaConfirmadaEVistaPorOutraConexao(BancoDados& b, BancoDados& outra) {
    criaTabelaTeste(b);
    int linhas = 0;
    QString erro;
    ASSERT_TRUE(b.executa(Base::Dados, QStringLiteral("INSERT INTO caso (id, nome) VALUES (?, ?)"),
                          {1, QStringLiteral("um")}, &erro, &linhas))
        << erro.toStdString();
    EXPECT_EQ(linhas, 1);
    EXPECT_FALSE(b.emTransacao(Base::Dados));
    EXPECT_EQ(contaLinhas(outra), 1);
    // The row count covers rows changed by an UPDATE as well as inserted ones; id >= 0 matches the
    // single row.
    ASSERT_TRUE(b.executa(Base::Dados, QStringLiteral("UPDATE caso SET nome = ? WHERE id >= ?"),
                          {QStringLiteral("x"), 0}, &erro, &linhas));
    EXPECT_EQ(linhas, 1);
}

// Covers the ways work gets undone: a single statement that fails, a failed statement inside a
// transaction, and a transaction destroyed without confirma.
inline void casoFalhaDesfazTudoDaTransacao(BancoDados& b, BancoDados& outra) {
    criaTabelaTeste(b);
    QString erro;
    // A change that fails half-way (its second row repeats the key) leaves nothing and says why.
    EXPECT_FALSE(b.executa(Base::Dados, QStringLiteral("INSERT INTO caso (id) SELECT ? UNION ALL SELECT ?"),
                           {5, 5}, &erro));
    EXPECT_FALSE(erro.isEmpty());
    EXPECT_FALSE(b.emTransacao(Base::Dados));
    {
        // The inner block ends the life of t before the rows are counted, so its destructor has
        // already run by then.
        Transacao t(b, Base::Dados);
        ASSERT_TRUE(t.ativa()) << t.erro().toStdString();
        EXPECT_TRUE(t.executa(QStringLiteral("INSERT INTO caso (id) VALUES (?)"), {10}));
        EXPECT_TRUE(t.executa(QStringLiteral("INSERT INTO caso (id) VALUES (?)"), {11}));
        EXPECT_EQ(contaLinhas(outra), 0) << "uncommitted rows are visible to another connection";
        // With executa a failure ends the whole transaction, unlike tenta, which
        // casoComandoGuardadoFalhaSozinho checks.
        EXPECT_FALSE(t.executa(QStringLiteral("INSERT INTO caso (id) VALUES (?)"), {10})); // duplicate key
        EXPECT_FALSE(t.ativa());
        // Key 12 is free, so this is refused because the transaction has ended. Were it accepted,
        // the row would be stored on its own, outside the group it belongs to.
        EXPECT_FALSE(t.executa(QStringLiteral("INSERT INTO caso (id) VALUES (?)"), {12}));
        // confirma has to report the earlier failure, or a caller that checks nothing else would
        // take the changes as stored.
        EXPECT_FALSE(t.confirma(&erro));
        EXPECT_FALSE(erro.isEmpty());
    }
    // Zero means that 10 and 11, which had succeeded, were undone together with the failed insert.
    EXPECT_EQ(contaLinhas(b), 0);
    // Destroyed without confirma: undone as well.
    {
        Transacao t(b, Base::Dados);
        EXPECT_TRUE(t.executa(QStringLiteral("INSERT INTO caso (id) VALUES (?)"), {20}));
    }
    EXPECT_EQ(contaLinhas(b), 0);
    EXPECT_FALSE(b.emTransacao(Base::Dados));
    // And the connection is still usable afterwards.
    EXPECT_TRUE(b.executa(Base::Dados, QStringLiteral("INSERT INTO caso (id) VALUES (?)"), {30}));
    // The one row is id 30, seen from the other connection and therefore committed.
    EXPECT_EQ(contaLinhas(outra), 1);
}

// Checks the guarded path: a failed tenta undoes just its own command and leaves the transaction
// open. PostgreSQL would otherwise refuse further commands after an error inside a transaction.
inline void casoComandoGuardadoFalhaSozinho(BancoDados& b) {
    criaTabelaTeste(b);
    Transacao t(b, Base::Dados);
    EXPECT_TRUE(t.executa(QStringLiteral("INSERT INTO caso (id) VALUES (?)"), {1}));
    QString erro;
    // Repeats key 1, which the same transaction inserted just before, so the error comes from a
    // row not yet committed.
    EXPECT_FALSE(t.tenta(QStringLiteral("INSERT INTO caso (id) VALUES (?)"), {1}, &erro));
    EXPECT_FALSE(erro.isEmpty());
    EXPECT_TRUE(t.ativa());
    EXPECT_TRUE(t.tenta(QStringLiteral("INSERT INTO caso (id) VALUES (?)"), {2}));
    // A plain change inside an open transaction joins it under its own guard.
    EXPECT_FALSE(b.executa(Base::Dados, QStringLiteral("INSERT INTO caso (id) VALUES (?)"), {2}));
    // Succeeds right after the refused duplicate above, so that failure did not end the
    // transaction t.
    EXPECT_TRUE(b.executa(Base::Dados, QStringLiteral("INSERT INTO caso (id) VALUES (?)"), {3}));
    EXPECT_TRUE(b.emTransacao(Base::Dados));
    EXPECT_TRUE(t.confirma(&erro)) << erro.toStdString();
    // Rows 1, 2 and 3, each stored once: the two refused duplicates cost none of the accepted
    // rows.
    EXPECT_EQ(contaLinhas(b), 3);
}

// The suite's programs read moments as "yyyy-mm-dd hh:mm:ss": a clock's milliseconds are not
// written, on either engine.
inline void casoMomentosSemFracao(BancoDados& b) {
    criaTabelaTeste(b);
    // 623 milliseconds tell cutting from rounding: rounded, the moment would read 18:55:57 and not
    // 18:55:56.
    const QDateTime comFracao(QDate(2026, 12, 18), QTime(18, 55, 56, 623));
    QString erro;
    ASSERT_TRUE(b.executa(Base::Dados, QStringLiteral("INSERT INTO caso (id, momento) VALUES (?, ?)"),
                          {100, comFracao}, &erro))
        << erro.toStdString();
    // The cast makes the engine return its own text of the value, so the comparison does not pass
    // through Qt's date conversion, which could hide a fraction.
    QSqlQuery q = b.consulta(
        Base::Dados, QStringLiteral("SELECT CAST(momento AS VARCHAR(40)) FROM caso WHERE id = ?"), {100});
    ASSERT_TRUE(q.next()) << q.lastError().text().toStdString();
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("2026-12-18 18:55:56"));
    // A moment bound to compare is cut the same way, so the row still matches itself.
    EXPECT_EQ(contaLinhas(b, QStringLiteral("momento = ?"), {comFracao}), 1);
}

// Writes and reads back one row for each text; the texts hold quotes, accents, SQL, placeholder
// signs and a backslash, which must all reach the table as plain data.
inline void casoValoresLigadosVoltamIguais(BancoDados& b) {
    criaTabelaTeste(b);
    const QStringList textos = {QStringLiteral("O'Brien \"aspas\""),
                                QStringLiteral("Florianópolis — São José ção"),
                                QStringLiteral("x'); DROP TABLE caso; --"), QStringLiteral("? e $1 e :nome"),
                                QStringLiteral("\\ barra invertida")};
    // Has no milliseconds, because they would be cut on writing and the value read back would
    // differ.
    const QDateTime momento(QDate(2026, 2, 28), QTime(23, 59, 58));
    for (int i = 0; i < textos.size(); ++i) {
        QString erro;
        ASSERT_TRUE(b.executa(
            Base::Dados,
            QStringLiteral(
                "INSERT INTO caso (id, nome, momento, dia, valor, livre) VALUES (?, ?, ?, ?, ?, ?)"),
            {i, textos.at(i), momento, momento.date(), 1234.5, i % 2 == 0}, &erro))
            << erro.toStdString();
    }
    for (int i = 0; i < textos.size(); ++i) {
        // The text is bound again to find the row, so it has to arrive the same way in a condition
        // as in an INSERT.
        QSqlQuery q = b.consulta(
            Base::Dados, QStringLiteral("SELECT id, momento, dia, valor, livre FROM caso WHERE nome = ?"),
            {textos.at(i)});
        ASSERT_TRUE(q.next()) << textos.at(i).toStdString() << ": " << q.lastError().text().toStdString();
        EXPECT_EQ(q.value(0).toInt(), i);
        EXPECT_EQ(q.value(1).toDateTime(), momento);
        EXPECT_EQ(q.value(2).toDate(), momento.date());
        // 1234.5 has an exact binary form, so a difference here does not come from decimal
        // rounding.
        EXPECT_DOUBLE_EQ(q.value(3).toDouble(), 1234.5);
        EXPECT_EQ(q.value(4).toBool(), i % 2 == 0);
    }
    // The table was created as caso, so the look-up by name must ignore case.
    EXPECT_TRUE(b.existeTabela(Base::Dados, QStringLiteral("CASO")));
    // Moments compare as moments in SQL, whichever engine.
    EXPECT_EQ(
        contaLinhas(b, QStringLiteral("momento > ? AND dia = ?"), {momento.addSecs(-1), momento.date()}), 5);
    // The same moment bound again is not greater than the stored one, so the count is zero.
    EXPECT_EQ(contaLinhas(b, QStringLiteral("momento > ?"), {momento}), 0);
    // livre is true for even i, that is for rows 0, 2 and 4 of the five.
    EXPECT_EQ(contaLinhas(b, QStringLiteral("livre = TRUE")), 3);
}

// chaveAutomatica is the column definition of a self-numbering key, handed in by the caller
// because its syntax differs between the engines.
inline void casoUltimoIdEExisteTabela(BancoDados& b, const QString& chaveAutomatica) {
    QString erro;
    ASSERT_TRUE(b.executaScript(
        Base::Dados,
        QStringLiteral("CREATE TABLE auto_caso (k %1, nome VARCHAR(10));\n").arg(chaveAutomatica), &erro))
        << erro.toStdString();
    EXPECT_TRUE(b.existeTabela(Base::Dados, QStringLiteral("auto_caso")));
    EXPECT_FALSE(b.existeTabela(Base::Dados, QStringLiteral("nao_existe")));
    ASSERT_TRUE(b.executa(Base::Dados, QStringLiteral("INSERT INTO auto_caso (nome) VALUES (?)"),
                          {QStringLiteral("a")}));
    ASSERT_TRUE(b.executa(Base::Dados, QStringLiteral("INSERT INTO auto_caso (nome) VALUES (?)"),
                          {QStringLiteral("b")}));
    // Two rows were inserted, so the id must lead to "b"; with a single row, a first id returned
    // by mistake would go unnoticed.
    const QVariant id = b.ultimoId(Base::Dados);
    QSqlQuery q = b.consulta(Base::Dados, QStringLiteral("SELECT nome FROM auto_caso WHERE k = ?"), {id});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("b"));
}

// Row 7 has to outlive the closed connection, so the base must be one that keeps its data after
// the last connection ends.
inline void casoReconectaMantemDados(BancoDados& b) {
    criaTabelaTeste(b);
    ASSERT_TRUE(b.executa(Base::Dados, QStringLiteral("INSERT INTO caso (id) VALUES (?)"), {7}));
    b.desconecta(Base::Dados);
    EXPECT_FALSE(b.conectado(Base::Dados));
    QString erro;
    // A change on a closed base returns false with a message; it does not reconnect by itself.
    EXPECT_FALSE(b.executa(Base::Dados, QStringLiteral("INSERT INTO caso (id) VALUES (?)"), {8}, &erro));
    EXPECT_FALSE(erro.isEmpty());
    ASSERT_TRUE(b.reconecta(Base::Dados, &erro)) << erro.toStdString();
    ASSERT_TRUE(b.reconecta(Base::Dados, &erro)) << erro.toStdString(); // over an open connection too
    EXPECT_TRUE(b.conectado(Base::Dados));
    // The row written before the disconnect is there again. The insert of id 8 below also shows
    // that the refused attempt stored nothing, since its key would otherwise be taken.
    EXPECT_EQ(contaLinhas(b, QStringLiteral("id = ?"), {7}), 1);
    EXPECT_TRUE(b.executa(Base::Dados, QStringLiteral("INSERT INTO caso (id) VALUES (?)"), {8}));
}

} // namespace kolvane::teste
