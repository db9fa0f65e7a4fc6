/*
 * Runs kolvane-admin as a child process against a folder whose call table the test fills itself,
 * then compares its exit code, its printed summary and the rows left in LIGORI. retarifa builds
 * the command line, rodaAdmin runs it, and valoresArquivo turns the table into one string so that
 * before and after compare in a single check. The steps of cenarioRetarifa build on each other's
 * data, and the last one breaks the price plans, so their order matters.
 */
#pragma once
// The re-rating scenario run by the real kolvane-admin on a prepared program folder (demo data,
// the project's price libraries): a dry run that writes nothing, --aplicar, a second run that
// changes nothing, and the refusals. Shared by the SQLite and the PostgreSQL tests.
#include "platform/banco_dados.h"
#include "platform/pasta_programa.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace kolvane::teste {

struct SaidaAdmin {
    int codigo = -1;
    QString texto;
};

// Merged channels put error messages into texto, where the refusals are looked for. A crash gives
// -1, which no normal exit code can equal.
inline SaidaAdmin rodaAdmin(const QStringList& argumentos) {
    QString bin = qEnvironmentVariable("KOLVANE_BIN_DIR");
    if (bin.isEmpty())
        bin = QCoreApplication::applicationDirPath();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(bin + QStringLiteral("/kolvane-admin"), argumentos);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// The dates go through as plain text, so a test can also pass an impossible one such as
// 32/12/2026.
inline SaidaAdmin retarifa(const QString& home, const char* de, const char* ate, bool aplicar = false) {
    QStringList a{QStringLiteral("retarifa"), QStringLiteral("--home"), home,
                  QStringLiteral("--de"),     QLatin1String(de),        QStringLiteral("--ate"),
                  QLatin1String(ate)};
    if (aplicar)
        a << QStringLiteral("--aplicar");
    return rodaAdmin(a);
}

// valor|tipo of each LIGORI row by ramal, in ramal order.
inline QString valoresArquivo(BancoDados& db) {
    // Gives for example 201=9.99/1 202=0.00/8; two fixed decimals keep floating-point noise out of
    // the comparison.
    QStringList l;
    QSqlQuery q =
        db.consulta(Base::Bilhetes, QStringLiteral("SELECT ramal, valor, tipo FROM LIGORI ORDER BY ramal"));
    while (q.next())
        l << q.value(0).toString() + QLatin1Char('=') + QString::number(q.value(1).toDouble(), 'f', 2) +
                 QLatin1Char('/') + q.value(2).toString();
    return l.join(QLatin1Char(' '));
}

// `home` holds the demo data; `db` is connected to both of its bases.
inline void cenarioRetarifa(const QString& home, BancoDados& db) {
    struct Linha {
        const char* ramal;
        const char* numero;
        const char* dia;
        const char* dura;
        double valor;
        int tipo;
    };
    // LIGORI must hold no other calls, since the results are compared with exactly these five
    // rows.
    const Linha linhas[] = {
        {"201", "04832221234", "2026-12-01", "00:02:00", 9.99, 1}, // wrong value: priced again
        {"202", "04832221234", "2026-12-02", "00:02:00", 0.00, 8}, // stored as not priced: left alone
        {"203", "04832221234", "2026-12-02", "9 min", 5.55, 1},    // unreadable duration: left alone
        {"204", "04832221234", "2026-11-30", "00:02:00", 9.99, 1}, // outside the period
        {"205", "04833331234", "2026-12-03", "00:02:00", 7.77, 1},
    };
    for (const Linha& l : linhas) {
        QString erro;
        const QDate dia = QDate::fromString(QLatin1String(l.dia), Qt::ISODate);
        ASSERT_TRUE(db.executa(
            Base::Bilhetes,
            QStringLiteral("INSERT INTO LIGORI (tronco, ramal, ndisc, hora, dura, data, valor, tipo, "
                           "codigo, opera, codage, codpre, opdisc, pulsos) "
                           "VALUES ('01', ?, ?, ?, ?, ?, ?, ?, '  ', '21', 0, 0, 0, 0)"),
            {QLatin1String(l.ramal), QLatin1String(l.numero), QDateTime(dia, QTime(10, 0)),
             QLatin1String(l.dura), dia, l.valor, l.tipo},
            &erro))
            << erro.toStdString();
    }
    const QString antes = valoresArquivo(db);
    SaidaAdmin s = retarifa(home, "01/12/2026", "31/12/2026");
    ASSERT_EQ(s.codigo, 0) << s.texto.toStdString();
    EXPECT_TRUE(s.texto.contains("simulação")) << s.texto.toStdString();
    // Four of the five calls lie in December: 201 and 205 change, 203 is ignored, and 202 is read
    // without counting as either. The total before is 9.99 + 7.77 = 17.76, without the 5.55 of the
    // ignored call.
    EXPECT_TRUE(s.texto.contains("Ligações lidas: 4; alteradas: 2; ignoradas: 1")) << s.texto.toStdString();
    EXPECT_TRUE(s.texto.contains("Total antes: 17,76;")) << s.texto.toStdString();
    // The table by class: a header and aligned columns, no commas but the decimal ones.
    const QStringList porClasse =
        s.texto.section(QStringLiteral("Por classe:\n"), 1).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(porClasse.size(), 2) << s.texto.toStdString();
    EXPECT_EQ(porClasse[0].simplified(), QStringLiteral("classe ligações alteradas antes depois"));
    // Every line after the heading is checked for width, so the table must be the last thing
    // printed.
    for (const QString& l : porClasse) {
        EXPECT_EQ(l.size(), porClasse[0].size()) << l.toStdString();
        EXPECT_FALSE(l.contains(QStringLiteral(", "))) << l.toStdString();
    }
    // Call 201 alone falls in this class: one call, one change, 9.99 before and 0.20 after.
    EXPECT_TRUE(s.texto.contains(QRegularExpression(QStringLiteral("\n  LOC +1 +1 +9,99 +0,20\n"))))
        << s.texto.toStdString();
    EXPECT_EQ(valoresArquivo(db), antes) << "a dry run writes nothing";
    // The days shared by several processes or priced by one: the same summary.
    for (const char* processos : {"1", "4"}) {
        // The child inherits the variable from this process; it is cleared right after, so later
        // runs use the default again. The whole text is compared, so the summary may not depend on
        // how the work is split.
        qputenv("KOLVANE_RETARIFA_PROCESSOS", processos);
        const SaidaAdmin outra = retarifa(home, "01/12/2026", "31/12/2026");
        qunsetenv("KOLVANE_RETARIFA_PROCESSOS");
        EXPECT_EQ(outra.texto, s.texto) << processos;
    }

    s = retarifa(home, "01/12/2026", "31/12/2026", true);
    ASSERT_EQ(s.codigo, 0) << s.texto.toStdString();
    EXPECT_TRUE(s.texto.contains("alteradas: 2")) << s.texto.toStdString();
    const QString depois = valoresArquivo(db);
    EXPECT_EQ(depois, "201=0.20/7 202=0.00/8 203=5.55/1 204=9.99/1 205=0.30/2") << depois.toStdString();

    // The new prices are now the input, and pricing them again must give the same ones.
    s = retarifa(home, "01/12/2026", "31/12/2026", true);
    EXPECT_TRUE(s.texto.contains("alteradas: 0;")) << s.texto.toStdString();
    EXPECT_EQ(valoresArquivo(db), depois);

    // A request that cannot be carried out as written ends with 2, while a period without calls is
    // a normal run ending with 0.
    s = retarifa(home, "31/12/2026", "01/12/2026");
    EXPECT_EQ(s.codigo, 2);
    EXPECT_TRUE(s.texto.contains("posterior")) << s.texto.toStdString();
    s = retarifa(home, "01/01/2025", "31/01/2025");
    EXPECT_EQ(s.codigo, 0);
    EXPECT_TRUE(s.texto.contains("Nenhuma ligação no período.")) << s.texto.toStdString();
    EXPECT_EQ(retarifa(home, "32/12/2026", "31/12/2026").codigo, 2);
    // In turn: a part beyond the count, a negative part, no count, and no numbers.
    for (const char* parte : {"3/2", "-1/2", "1", "a/b"})
        EXPECT_EQ(rodaAdmin({QStringLiteral("retarifa-parte"), QStringLiteral("--home"), home,
                             QStringLiteral("--de"), QStringLiteral("01/12/2026"), QStringLiteral("--ate"),
                             QStringLiteral("31/12/2026"), QStringLiteral("--parte"), QLatin1String(parte)})
                      .codigo,
                  2)
            << parte;

    // A day of more rows than one write takes: every row written, in whole and partial runs.
    {
        // The inserts share one transaction, which must be committed before kolvane-admin, a
        // separate process, can see the rows.
        QSqlDatabase b = db.conexao(Base::Bilhetes);
        ASSERT_TRUE(b.transaction());
        QSqlQuery ins(b);
        ASSERT_TRUE(ins.prepare(QStringLiteral(
            "INSERT INTO LIGORI (tronco, ramal, ndisc, hora, dura, data, valor, tipo, codigo, opera, codage, "
            "codpre, opdisc, pulsos) VALUES ('01', ?, '04832221234', ?, '00:02:00', ?, ?, ?, '  ', '21', 0, "
            "0, "
            "0, 0)")));
        const QDate dia(2026, 12, 10);
        for (int i = 0; i < 2345; ++i) {
            // ramal runs from 90000 to 92344, so LIKE '9%' below picks these rows and none of the
            // first five.
            ins.addBindValue(QStringLiteral("9%1").arg(i, 4, 10, QLatin1Char('0')));
            ins.addBindValue(BancoDados::valorParametro(QDateTime(dia, QTime(10, i % 60))));
            ins.addBindValue(BancoDados::valorParametro(dia));
            // Old values go from 1.00 to 5.00 and types are 1 or 2, so no row already has the
            // expected 0.20 and 7, and all 2345 must change.
            ins.addBindValue(1.0 + i % 5);
            ins.addBindValue(1 + i % 2);
            ASSERT_TRUE(ins.exec()) << ins.lastError().text().toStdString();
        }
        ASSERT_TRUE(b.commit());
        s = retarifa(home, "10/12/2026", "10/12/2026", true);
        ASSERT_EQ(s.codigo, 0) << s.texto.toStdString();
        EXPECT_TRUE(s.texto.contains("Ligações lidas: 2345; alteradas: 2345;")) << s.texto.toStdString();
        QSqlQuery q =
            db.consulta(Base::Bilhetes, QStringLiteral("SELECT COUNT(*) FROM LIGORI WHERE ramal LIKE '9%' "
                                                       "AND ABS(valor - 0.20) < 0.001 AND tipo = 7"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 2345);
        s = retarifa(home, "10/12/2026", "10/12/2026", true);
        EXPECT_TRUE(s.texto.contains("alteradas: 0;")) << s.texto.toStdString();
    }

    // A plan whose library is missing would price every call 0: refused, nothing written.
    QString erro;
    // Putting back 9.99 makes a write visible: 201 would no longer read 9.99/7 if the refused run
    // had priced it.
    ASSERT_TRUE(db.executa(Base::Bilhetes,
                           QStringLiteral("UPDATE LIGORI SET valor = 9.99 WHERE ramal = '201'"), {}, &erro));
    // With no WHERE, every plan loses its library, so no step that needs prices can follow this
    // one.
    ASSERT_TRUE(db.executa(Base::Dados, QStringLiteral("UPDATE planotar SET plt_nomdll = 'NAOEXISTE.DLL'"),
                           {}, &erro));
    s = retarifa(home, "01/12/2026", "31/12/2026", true);
    EXPECT_EQ(s.codigo, 1);
    EXPECT_TRUE(s.texto.contains("sem biblioteca")) << s.texto.toStdString();
    // Only the start is compared, because the 2345 bulk rows now follow the first five.
    EXPECT_TRUE(valoresArquivo(db).startsWith("201=9.99/7")) << valoresArquivo(db).toStdString();
}

} // namespace kolvane::teste
