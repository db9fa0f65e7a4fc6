#pragma once
// Prices the same numbers twice, once with the prefix tables held in memory and once reading them
// per call, and lists every difference. Shared by the SQLite and the PostgreSQL tests.
#include "tariff/base_tarifa.h"

#include "collector/tariff/destino.h"
#include "collector/tariff/indice_prefixos.h"

#include <QRandomGenerator>
#include <QSet>

namespace kolvane::teste {

// What one number gives: both resolutions and the whole tariff request on a fixed and a mobile trunk.
inline QString resultadoCompleto(Coletor& c, const QString& numero) {
    QStringList partes;
    auto destino = [&](const DestinoLigacao& d) {
        partes << d.classeDestino << QString::number(d.codigoDestino) << d.degrau << d.uf
               << QString::number(d.capital) << QString::number(d.mesmaUF) << d.tipoCelular
               << d.siglaOperadora << d.DDDDestino << c.tarifa.NomeDestino;
    };
    destino(ResolveDestino(c, numero));
    destino(ResolveDestinoMovel(c, numero));
    for (const char* tronco : {"01", "05"}) {
        CallRecord r;
        r.ntarifa = numero;
        r.opera = QStringLiteral("21");
        r.tronco = QLatin1String(tronco);
        r.dura = QStringLiteral("00:03:10");
        r.hora = QStringLiteral("10:00:00");
        r.data = QDate(2026, 12, 16);
        const double v = TarifaLigacao(c, r);
        partes << QString::number(v, 'f', 6) << r.classe << QString::number(r.tipo)
               << QString::number(r.codpre) << QString::number(r.pulsos) << c.tarifa.NomeDestino;
    }
    return partes.join(QLatin1Char('|'));
}

// Numbers that reach every branch of the look-ups: each stored prefix alone, cut short and
// followed by digits; numbers no prefix begins; short numbers; international numbers.
// `passo`: every passo-th stored prefix, to keep a run short.
inline QStringList numerosDeTeste(Coletor& c, int aleatorios, int passo = 1) {
    QStringList n;
    int k = 0;
    for (const char* sql : {"SELECT pre_prefix FROM prefixo", "SELECT pfg_pref FROM prefgen",
                            "SELECT pi_prefixo FROM prefixoint"}) {
        QSqlQuery q = c.db.consulta(Base::Dados, QString::fromLatin1(sql));
        while (q.next()) {
            const QString p = q.value(0).toString();
            if (k++ % passo != 0)
                continue;
            n << p << p.left(p.size() - 1) << p + QStringLiteral("1234") << p + QStringLiteral("98765432");
        }
    }
    QRandomGenerator g(1433);
    for (int i = 0; i < aleatorios; ++i) {
        const int tamanho = int(g.bounded(1, 14));
        QString s = QStringLiteral("0");
        while (s.size() < tamanho)
            s += QChar(u'0' + char16_t(g.bounded(10)));
        n << s;
    }
    n << QString() << QStringLiteral("1") << QStringLiteral("048") << QStringLiteral("00")
      << QStringLiteral("190") << QStringLiteral("048190") << QStringLiteral("102") << QStringLiteral("2001")
      << QStringLiteral("2002") << QStringLiteral("0011305999") << QStringLiteral("001555")
      << QStringLiteral("abc");
    return n;
}

// Differences between the two ways, "number: in memory / per call", at most `limite` of them.
inline QStringList diferencasIndice(Coletor& c, const QStringList& numeros, int limite = 10) {
    QStringList emMemoria;
    for (const QString& n : numeros)
        emMemoria << resultadoCompleto(c, n);
    EXPECT_TRUE(c.tarifa.indice) << "the load built no index";
    c.tarifa.indice.reset();
    QStringList diferencas;
    for (qsizetype i = 0; i < numeros.size() && diferencas.size() < limite; ++i) {
        const QString porConsulta = resultadoCompleto(c, numeros[i]);
        if (porConsulta != emMemoria[i])
            diferencas << numeros[i] + QStringLiteral(": ") + emMemoria[i] + QStringLiteral(" / ") +
                              porConsulta;
    }
    return diferencas;
}

// 12,000 prefixes over 400 cities of 40 areas, fixed and mobile, some also in prefgen; with
// `repetidos` a few prefixes are stored twice with another city.
inline void geraPrefixos(BaseTarifa& b, bool repetidos) {
    QSqlDatabase db = b.c.db.conexao(Base::Dados);
    ASSERT_TRUE(db.transaction());
    QSqlQuery cid(db), pre(db), gen(db), mtz(db);
    cid.prepare(
        QStringLiteral("INSERT INTO cidade (cid_codigo, cid_descri, ddd_codigo, cid_area, uf_codigo, setor, "
                       "cid_capital) VALUES (?, ?, ?, ?, 'PR', '01', ?)"));
    pre.prepare(
        QStringLiteral("INSERT INTO prefixo (pre_prefix, pre_tipo, cid_codigo, pre_degrau, ope_codigo) "
                       "VALUES (?, ?, ?, ?, ?)"));
    gen.prepare(
        QStringLiteral("INSERT INTO prefgen (pfg_codigo, pfg_pref, pfg_area, pfg_tipo, pfg_ddd, uf_codigo, "
                       "ope_codigo, setor) VALUES (?, ?, ?, ?, ?, 'PR', '31', '02')"));
    mtz.prepare(QStringLiteral("INSERT INTO matriz (mtz_areao, mtz_aread, mtz_degrau) VALUES ('482', ?, ?)"));
    for (int a = 0; a < 40; a += 2) { // half the areas have a step: the other half stay unresolved
        mtz.addBindValue(QStringLiteral("9%1").arg(a, 2, 10, QLatin1Char('0')));
        mtz.addBindValue(QStringLiteral("D%1").arg(a % 4 + 1));
        ASSERT_TRUE(mtz.exec()) << mtz.lastError().text().toStdString();
    }
    for (int k = 0; k < 400; ++k) {
        cid.addBindValue(50000 + k);
        cid.addBindValue(QStringLiteral("CIDADE %1").arg(k));
        cid.addBindValue(QStringLiteral("0%1").arg(60 + k % 40));
        cid.addBindValue(QStringLiteral("9%1").arg(k % 40, 2, 10, QLatin1Char('0')));
        cid.addBindValue(k % 7 == 0 ? 1 : 0);
        ASSERT_TRUE(cid.exec()) << cid.lastError().text().toStdString();
    }
    QRandomGenerator g(12000);
    QSet<QString> usados;
    QStringList lista;
    while (usados.size() < 12000) {
        const int k = int(g.bounded(400));
        const bool movel = g.bounded(4) == 0;
        // Lengths 4 to 9, so that shorter and longer prefixes of one number meet.
        const int extra = int(g.bounded(6));
        QString p = QStringLiteral("0%1%2").arg(60 + k % 40).arg(movel ? 9 : 3);
        for (int i = 0; i < extra; ++i)
            p += QChar(u'0' + char16_t(g.bounded(10)));
        if (usados.contains(p))
            continue;
        usados.insert(p);
        lista << p;
        // Cities 60000+ do not exist: a prefix without its city.
        const int cidade = g.bounded(50) == 0 ? 60000 + k : 50000 + k;
        static const char* const degraus[] = {"", "", "", "C1", "L9", "DC", "D7"};
        pre.addBindValue(p);
        pre.addBindValue(movel ? QStringLiteral("CP")
                               : (g.bounded(9) == 0 ? QStringLiteral("CA") : QStringLiteral("F")));
        pre.addBindValue(cidade);
        pre.addBindValue(QString::fromLatin1(degraus[g.bounded(7)]));
        pre.addBindValue(movel ? QStringLiteral("31") : QString());
        ASSERT_TRUE(pre.exec()) << pre.lastError().text().toStdString();
    }
    for (int a = 0; a < 40; ++a)
        for (const char* tipo : {"F", "C"}) {
            gen.addBindValue(70000 + a * 2 + (tipo[0] == 'C'));
            gen.addBindValue(QStringLiteral("0%1%2").arg(60 + a).arg(tipo[0] == 'C' ? 8 : 4));
            gen.addBindValue(QStringLiteral("9%1").arg(a, 2, 10, QLatin1Char('0')));
            gen.addBindValue(QLatin1String(tipo));
            gen.addBindValue(QString::number(60 + a));
            ASSERT_TRUE(gen.exec()) << gen.lastError().text().toStdString();
        }
    if (repetidos)
        for (int i = 0; i < 50; ++i) {
            pre.addBindValue(lista[i * 200]);
            pre.addBindValue(QStringLiteral("F"));
            pre.addBindValue(50000 + i);
            pre.addBindValue(QString());
            pre.addBindValue(QString());
            ASSERT_TRUE(pre.exec()) << pre.lastError().text().toStdString();
        }
    ASSERT_TRUE(db.commit());
}

} // namespace kolvane::teste
