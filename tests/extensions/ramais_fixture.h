#pragma once
// A temporary program folder with DBDados holding the suite's tables, an exchange image of 24
// extensions 201 to 224 (framed model 4) and helpers to write and read rows of ramal.
#include "collector/shell/coletor.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>

namespace kolvane::teste {

class BaseRamais : public ::testing::Test {
protected:
    void SetUp() override {
        pasta.relogio.define(QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0)));
        ASSERT_TRUE(c.db.conecta(Base::Dados, ConfigBanco()));
        QFile f(QStringLiteral(KOLVANE_SOURCE_DIR "/db/sqlite/dados_suite.sql"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QString erro;
        ASSERT_TRUE(c.db.executaScript(Base::Dados, QString::fromUtf8(f.readAll()), &erro))
            << qPrintable(erro);
        c.cfg.ModeloPABX = 4;
        c.cfg.ProtocoloNovo = true;
        for (int i = 0; i < 24; ++i)
            c.imagem.NumerosRamais[size_t(i)] = uint16_t(201 + i);
        c.ramais.PausaRespostaMs = 0;
        c.ramais.PausaPSIMs = 0;
    }

    // A row of ramal with the given columns (the others keep their defaults).
    void ramal(const QString& numero, const QVariantMap& colunas = {}) {
        QStringList nomes{QStringLiteral("rml_ramal")};
        QVariantList valores{numero};
        QStringList marcas{QStringLiteral("?")};
        for (auto it = colunas.begin(); it != colunas.end(); ++it) {
            nomes << it.key();
            valores << it.value();
            marcas << QStringLiteral("?");
        }
        QString erro;
        ASSERT_TRUE(c.db.executa(Base::Dados,
                                 QStringLiteral("INSERT INTO ramal (%1) VALUES (%2)")
                                     .arg(nomes.join(QLatin1Char(',')), marcas.join(QLatin1Char(','))),
                                 valores, &erro))
            << qPrintable(erro);
    }
    QVariant coluna(const QString& numero, const QString& nome) {
        QSqlQuery q = c.db.consulta(
            Base::Dados, QStringLiteral("SELECT %1 FROM ramal WHERE rml_ramal = ?").arg(nome), {numero});
        return q.next() ? q.value(0) : QVariant();
    }
    qint64 conta(const QString& sql) {
        QSqlQuery q = c.db.consulta(Base::Dados, sql);
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    PastaTemporaria pasta;
    Coletor c;
};

// The stand-in modules built with the tests, copied into the program folder under their names.
inline void instalaModulo(const PastaTemporaria& p, const QString& nome) {
    const QString origem = qEnvironmentVariable("KOLVANE_BIN_DIR") + QLatin1Char('/') + nome;
    QFile::remove(p.caminho(nome));
    ASSERT_TRUE(QFile::copy(origem, p.caminho(nome))) << qPrintable(origem);
}

} // namespace kolvane::teste
