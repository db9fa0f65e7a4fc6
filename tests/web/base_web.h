#pragma once
// A program folder whose two bases hold the suite's tables on SQLite or on the test run's
// PostgreSQL (schemas of the test's own), and calls stored by the collector's own store.
#include "collector/records/armazenamento.h"
#include "collector/records/ligtmp.h"
#include "collector/shell/coletor.h"
#include "platform/banco_dados_esquema.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>
#include <QSqlQuery>

namespace kolvane::teste {

struct Chamada {
    QString ramal, numero;
    int tipo = 1; // with the 50 of incoming calls
    double valor = 0.0;
    QString dura = QStringLiteral("00:01:00");
    QDate data;
    QString hora = QStringLiteral("09:00:00");
    int codconta = 128;
    QString destino = QStringLiteral("FLORIANOPOLIS");
};

inline const QDate DiaTeste(2026, 12, 18);

inline Chamada chamada(const QString& ramal, const QString& numero, int tipo, double valor) {
    Chamada c;
    c.ramal = ramal;
    c.numero = numero;
    c.tipo = tipo;
    c.valor = valor;
    return c;
}

class BaseWeb {
public:
    // For a test's SetUp: skips it when PostgreSQL is not there, fails it on any other reason.
    void preparaOuPula(MotorBanco motor) {
        QString motivo;
        if (prepara(motor, &motivo))
            return;
        if (motor == MotorBanco::PostgreSQL && conexaoPostgresTeste().isEmpty())
            GTEST_SKIP() << motivo.toStdString();
        FAIL() << motivo.toStdString();
    }

    // False (and a reason) when the engine is not there: PostgreSQL without KOLVANE_TEST_PG.
    bool prepara(MotorBanco motor, QString* motivo) {
        pasta.relogio.define(QDateTime(DiaTeste, QTime(10, 0, 0)));
        cfg = ConfigBanco();
        if (motor == MotorBanco::PostgreSQL) {
            if (conexaoPostgresTeste().isEmpty()) {
                *motivo = QStringLiteral("KOLVANE_TEST_PG não definido");
                return false;
            }
            cfg.motor = MotorBanco::PostgreSQL;
            cfg.conexao = conexaoPostgresTeste();
            // Schemas of this test alone: ctest runs the tests of the folder side by side.
            const auto* t = ::testing::UnitTest::GetInstance()->current_test_info();
            const QString sufixo = QString::number(
                qHash(QString::fromUtf8(t->test_suite_name()) + QString::fromUtf8(t->name())), 16);
            cfg.esquemaDados = QStringLiteral("web_d") + sufixo;
            cfg.esquemaBilhetes = QStringLiteral("web_b") + sufixo;
            BancoDados limpa;
            if (!limpa.conecta(Base::Dados, cfg, motivo))
                return false;
            QSqlQuery q(limpa.conexao(Base::Dados));
            q.exec(QStringLiteral("SET client_min_messages TO warning"));
            for (const QString& e : {cfg.esquemaDados, cfg.esquemaBilhetes})
                q.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(e));
        }
        pasta.escreve(QStringLiteral("TARVEL.INI"), tarvel().toUtf8());
        for (Base b : {Base::Dados, Base::Bilhetes})
            if (!c.db.conecta(b, cfg, motivo))
                return false;
        if (!aplicaEsquemas(c.db, QStringLiteral(KOLVANE_SOURCE_DIR "/db"), motivo))
            return false;
        VerificaLigTmp(c);
        return true;
    }

    QString tarvel() const {
        QString s = QStringLiteral("[Parametros Gerais]\nELocal=1\n") + extraTarvel;
        if (cfg.motor == MotorBanco::PostgreSQL)
            s += QStringLiteral(
                     "[BancoDados]\nTipo=postgresql\nConexao=%1\nEsquemaDados=%2\nEsquemaBilhetes=%3\n")
                     .arg(cfg.conexao, cfg.esquemaDados, cfg.esquemaBilhetes);
        return s;
    }

    // Stores the call as the pipeline does: its archive table, and LIGTMP when it is of today; in the
    // collector `em` (another site's) when given.
    void grava(const Chamada& ch, Coletor* em = nullptr) {
        Coletor& alvo = em ? *em : c;
        CallRecord r;
        r.tronco = QStringLiteral("03");
        r.ramal = ch.ramal;
        r.ndisc = ch.numero;
        r.data = ch.data.isValid() ? ch.data : DiaTeste;
        r.hora = ch.hora;
        r.dura = ch.dura;
        r.valor = ch.valor;
        r.tipo = ch.tipo;
        r.classe = TextoDaClasse(ch.tipo);
        r.opera = QStringLiteral("21");
        r.destino = ch.destino;
        r.codconta = uint8_t(ch.codconta);
        ArmazenaArquivo(alvo, r, ch.tipo >= 50 ? QStringLiteral("LIGREC") : QStringLiteral("LIGORI"), false);
        if (r.data == DiaTeste)
            ArmazenaLigTmp(alvo, r);
    }

    static QString TextoDaClasse(int tipo) {
        static const char* const nomes[] = {"DDI", "DDD", "DDDC", "CCN", "CCE",
                                            "CCR", "ESP", "LOC",  " ",   "ACB"};
        return QLatin1String(nomes[tipo >= 50 ? tipo - 50 : tipo]);
    }

    double somaLigTmp() {
        QSqlQuery q = c.db.consulta(Base::Dados, QStringLiteral("SELECT SUM(VALOR) FROM LIGTMP"));
        return q.next() ? q.value(0).toDouble() : -1;
    }

    PastaTemporaria pasta;
    Coletor c;
    ConfigBanco cfg;
    QString extraTarvel;
};

inline std::string nomeMotor(const ::testing::TestParamInfo<MotorBanco>& i) {
    return i.param == MotorBanco::SQLite ? "SQLite" : "PostgreSQL";
}

} // namespace kolvane::teste
