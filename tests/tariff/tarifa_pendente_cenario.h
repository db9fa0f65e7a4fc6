#pragma once
// Calls stored while the tariff data could not load, priced once it loads: the real stores, the
// marks file and the pricing of the marked rows, on whichever engine `b` is connected to (its
// DBBilhetes connected too). Shared by the SQLite and the PostgreSQL tests.
#include "collector/records/armazenamento.h"
#include "collector/records/ligtmp.h"
#include "collector/records/tarifa_pendente.h"
#include "tariff/base_tarifa.h"

namespace kolvane::teste {

// Stores a call as the pipeline does while the tariff data is missing: its mark, then its rows.
inline void guardaSemTarifa(Coletor& c, CallKind kind, const char* ramal, const char* numero,
                            uint8_t categoria = 0) {
    CallRecord r;
    r.tronco = QStringLiteral("01");
    r.ramal = QLatin1String(ramal);
    r.ndisc = QLatin1String(numero);
    r.data = QDate(2026, 12, 16);
    r.hora = QStringLiteral("10:00:00");
    r.dura = QStringLiteral("00:01:30");
    r.opera = QStringLiteral("21");
    r.categoria = categoria;
    r.tipo = kind == CallKind::Originated ? 8 : 58;
    MarcaSemTarifa(c, r, kind);
    ArmazenaLigTmp(c, r, {}, ArmazenaArquivo(c, r, TabelaArquivo(kind), false).cobrancaDevida);
}

// table:extension|class number|value|destination code|pulses of the archive rows, then
// LIGTMP:extension|class|class number|value|destination.
inline QString precosGuardados(Coletor& c) {
    QStringList l;
    for (const char* t : {"LIGORI", "LIGREC"}) {
        QSqlQuery q = c.db.consulta(
            Base::Bilhetes, QStringLiteral("SELECT ramal, tipo, valor, codpre, pulsos FROM %1 ORDER BY ramal")
                                .arg(QLatin1String(t)));
        while (q.next())
            l << QLatin1String(t) + QLatin1Char(':') +
                     QStringList{q.value(0).toString().trimmed(), q.value(1).toString(),
                                 QString::number(q.value(2).toDouble(), 'f', 2), q.value(3).toString(),
                                 q.value(4).toString()}
                         .join(QLatin1Char('|'));
    }
    QSqlQuery q = c.db.consulta(
        Base::Dados,
        QStringLiteral("SELECT RAMAL, CLASSE, TIPO, VALOR, DESTINO FROM LIGTMP ORDER BY SEQUEN"));
    while (q.next())
        l << QStringLiteral("LIGTMP:") +
                 QStringList{q.value(0).toString().trimmed(), q.value(1).toString(), q.value(2).toString(),
                             QString::number(q.value(3).toDouble(), 'f', 2), q.value(4).toString()}
                     .join(QLatin1Char('|'));
    return l.join(QLatin1Char('\n'));
}

inline void cenarioTarifaPendente(BaseTarifa& b) {
    Coletor& c = b.c;
    b.pasta.relogio.define(QDateTime(QDate(2026, 12, 16), QTime(10, 5)));
    ASSERT_TRUE(CriaLigTmp(c));
    b.dados();
    c.tarifa.FalhaCarga = QStringLiteral("Planos: tabela ilegível");
    guardaSemTarifa(c, CallKind::Originated, "201", "04734412345");
    guardaSemTarifa(c, CallKind::Originated, "202", "04833331111");
    guardaSemTarifa(c, CallKind::Received, "203", "04832221111", 1);
    guardaSemTarifa(c, CallKind::Originated, "204", "7"); // no tariff for it
    // The agenda named the number of 202: the name stands in place of the destination.
    b.sql(QStringLiteral("UPDATE LIGTMP SET CODAGE = 31, DESTINO = 'CLIENTE BOM' WHERE RAMAL = '202'"));
    const QString antes = precosGuardados(c);
    const QByteArray marcas = b.pasta.le(QStringLiteral("DADOS/TARIFA-PEND.DAT"));
    EXPECT_EQ(marcas.count('\n'), 4);

    CuidaTarifaPendente(c);
    EXPECT_EQ(precosGuardados(c), antes) << "nothing before the data loads";
    ASSERT_TRUE(CarregaTarifacao(c));
    CuidaTarifaPendente(c);
    const QString depois = precosGuardados(c);
    EXPECT_EQ(depois, "LIGORI:201|1|0.80|14000|2\n"
                      "LIGORI:202|2|0.30|16500|2\n"
                      "LIGORI:204|8|0.00|0|0\n"
                      "LIGREC:203|7|0.00|16721|2\n"
                      "LIGTMP:201|DDD|1|0.80|JOINVILLE\n"
                      "LIGTMP:202|DDDC|2|0.30|CLIENTE BOM\n"
                      "LIGTMP:203|LOC|57|0.00|FLORIANOPOLIS\n"
                      "LIGTMP:204||8|0.00|Destino não encontrado")
        << depois.toStdString();
    EXPECT_FALSE(QFile::exists(ArquivoTarifaPendente())) << "the marks are cleared";

    // The marks of a run that died before clearing them: each call is priced once.
    b.pasta.escreve(QStringLiteral("DADOS/TARIFA-PEND.DAT"), marcas);
    TarifacaoPendente t = TarifaPendentes(c);
    EXPECT_FALSE(t.falhou) << t.erro.toStdString();
    EXPECT_EQ(t.tarifadas, 0);
    EXPECT_EQ(precosGuardados(c), depois);

    // A database that refuses the day's table: nothing of the try stays, and every mark waits.
    c.tarifa.FalhaCarga = QStringLiteral("de novo");
    guardaSemTarifa(c, CallKind::Originated, "205", "04734412345");
    c.tarifa.FalhaCarga.clear();
    const QString comNova = precosGuardados(c);
    ASSERT_TRUE(QSqlQuery(c.db.conexao(Base::Dados))
                    .exec(QStringLiteral("ALTER TABLE LIGTMP RENAME TO LIGTMP_FORA")));
    t = TarifaPendentes(c);
    EXPECT_TRUE(t.falhou);
    ASSERT_TRUE(QSqlQuery(c.db.conexao(Base::Dados))
                    .exec(QStringLiteral("ALTER TABLE LIGTMP_FORA RENAME TO LIGTMP")));
    EXPECT_EQ(precosGuardados(c), comNova);
    EXPECT_TRUE(QFile::exists(ArquivoTarifaPendente()));
    t = TarifaPendentes(c);
    EXPECT_FALSE(t.falhou) << t.erro.toStdString();
    EXPECT_EQ(t.tarifadas, 1);
    EXPECT_TRUE(precosGuardados(c).contains("LIGORI:205|1|0.80|14000|2")) << precosGuardados(c).toStdString();
}

} // namespace kolvane::teste
