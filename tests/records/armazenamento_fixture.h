#pragma once
// A temporary program folder with both SQLite databases connected, the archive tables made
// from the project's schema file and LIGTMP created, plus a typical call in `r`.
#include "collector/records/armazenamento.h"
#include "collector/records/ligtmp.h"
#include "collector/shell/coletor.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QSqlQuery>

namespace kolvane::teste {

inline QString leArquivoTexto(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

inline void chamadaOriginada(CallRecord& r) {
    r.limpa();
    r.tronco = QStringLiteral("03");
    r.ramal = QStringLiteral("201");
    r.ndisc = QStringLiteral("4832221234          ");
    r.data = QDate(2026, 12, 18);
    r.hora = QStringLiteral("09:15:30");
    r.dura = QStringLiteral("00:02:05");
    r.valor = 1.5;
    r.tipo = 1;
    r.classe = QStringLiteral("DDD");
    r.opera = QStringLiteral("21");
    r.destino = QStringLiteral("FLORIANOPOLIS");
    r.codpre = 77;
    r.pulsos = 3;
}

class BancoRegistros : public ::testing::Test {
protected:
    void SetUp() override {
        pasta.relogio.define(QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0)));
        ASSERT_TRUE(c.db.conecta(Base::Dados, ConfigBanco()));
        ASSERT_TRUE(c.db.conecta(Base::Bilhetes, ConfigBanco()));
        QFile f(QStringLiteral(KOLVANE_SOURCE_DIR "/db/sqlite/bilhetes_ligacoes.sql"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QString erro;
        ASSERT_TRUE(c.db.executaScript(Base::Bilhetes, QString::fromUtf8(f.readAll()), &erro))
            << qPrintable(erro);
        ASSERT_TRUE(CriaLigTmp(c));
        chamadaOriginada(r);
    }
    qint64 conta(Base b, const QString& sql, const QVariantList& p = {}) {
        QSqlQuery q = c.db.consulta(b, sql, p);
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    PastaTemporaria pasta;
    Coletor c;
    CallRecord r;
    QString digesto; // what a binary ticket's stores carry; empty for a text line
};

} // namespace kolvane::teste
