// Extension control and cabin charging on PostgreSQL (schema ram_dados): the same statements,
// booleans, moments and task bits as on SQLite.
#include "collector/extensions/controle_ramais.h"
#include "collector/extensions/perfil_ramal.h"
#include "collector/extensions/posto_servico.h"
#include "collector/link/imagem_programacao.h"
#include "collector/shell/coletor.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QSqlQuery>

namespace kolvane::teste {
namespace {

// Takes two extensions through credit control, cabin charging and weekly renewal with a Coletor
// connected to PostgreSQL. SetUp fixes the clock, rebuilds the tables from the project's schema
// file and fills the in-memory image with extension numbers. The single test is a chain: each call
// works on the rows and flags left by the one before, so the order of its steps matters. Results
// are read back with `coluna`, straight from the table.
class RamaisPostgres : public ::testing::Test {
protected:
    void SetUp() override {
        if (conexaoPostgresTeste().isEmpty())
            GTEST_SKIP() << "KOLVANE_TEST_PG não definido";
        // A Friday. The weekly renewal and the recorded block time are both checked against this
        // fixed moment.
        pasta.relogio.define(QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0)));
        ConfigBanco cfg;
        cfg.motor = MotorBanco::PostgreSQL;
        cfg.conexao = conexaoPostgresTeste();
        cfg.esquemaDados = QStringLiteral("ram_dados");
        cfg.esquemaBilhetes = QStringLiteral("ram_bilhetes");
        QString erro;
        ASSERT_TRUE(c.db.conecta(Base::Dados, cfg, &erro)) << qPrintable(erro);
        // Rows left by an earlier run would mix with the two extensions inserted below, so the
        // tables are dropped before the script runs.
        for (const char* t : {"ramal", "lgcabpsi", "operador"})
            QSqlQuery(c.db.conexao(Base::Dados))
                .exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(t)));
        QFile f(QStringLiteral(KOLVANE_SOURCE_DIR "/db/postgresql/dados_suite.sql"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_TRUE(c.db.executaScript(Base::Dados, QString::fromUtf8(f.readAll()), &erro))
            << qPrintable(erro);
        c.cfg.ModeloPABX = 4;
        c.cfg.ProtocoloNovo = true;
        // Position i holds extension 201 + i, so 201 is at index 0 and 224 at index 23. The test
        // relies on this when it changes RamalAlterado[0] for extension 201.
        for (int i = 0; i < 24; ++i)
            c.imagem.NumerosRamais[size_t(i)] = uint16_t(201 + i);
    }
    // The column name is spliced in because SQL cannot bind an identifier; the extension is bound.
    // A missing row gives an invalid QVariant, which reads as 0 or false, so an expected zero does
    // not prove by itself that the row exists.
    QVariant coluna(const char* ramal, const char* nome) {
        QSqlQuery q = c.db.consulta(
            Base::Dados, QStringLiteral("SELECT %1 FROM ramal WHERE rml_ramal = ?").arg(QLatin1String(nome)),
            {QString::fromLatin1(ramal)});
        return q.next() ? q.value(0) : QVariant();
    }

    PastaTemporaria pasta;
    Coletor c;
};

TEST_F(RamaisPostgres, creditRenewalOutcomeAndCabinCharge) {
    // Extension 201 has used 4 of a limit of 5, so the next call brings it to the limit. Its task
    // column already holds 4, a bit that must survive when the block task is added.
    ASSERT_TRUE(c.db.executa(
        Base::Dados,
        QStringLiteral("INSERT INTO ramal (rml_ramal, rml_ctrlram, rml_qlimit, rml_qatual, rml_tarefa, "
                       "rml_cabine, rml_tipocab, rml_extra, rml_acebloq) "
                       "VALUES ('201', 1, 5, 4, 4, 1, 1, 0.5, '000000000000')")));
    // Extension 202 was last blocked in the week before the fixed clock and has 3 used, so it is
    // due for renewal and the count must go back to zero.
    ASSERT_TRUE(
        c.db.executa(Base::Dados,
                     QStringLiteral("INSERT INTO ramal (rml_ramal, rml_ctrlram, rml_valcred, rml_autolib, "
                                    "rml_rstcred, rml_livre, rml_dhbloq, rml_acelib, rml_qatual) "
                                    "VALUES ('202', 1, 2, TRUE, TRUE, FALSE, ?, '111111111111', 3)"),
                     {QDateTime(QDate(2026, 12, 12), QTime(9, 0))})); // a Saturday
    c.cfg.PostoServico = true;
    CallRecord r;
    r.ramal = QStringLiteral("201");
    r.dura = QStringLiteral("00:02:01");
    r.valor = 0.3;
    r.data = QDate(2026, 12, 18);
    AtualizaCreditoRamal(c, r);
    EXPECT_EQ(c.enlace.RamalLimite, QStringLiteral("201"));
    EXPECT_EQ(coluna("201", "rml_tarefa").toInt(), TarefaBloquear | TarefaDespertador);
    // The expected 1.5 fits the extension's 0.5 extra for each of three started minutes, as
    // 00:02:01 runs one second into the third. The same amount must reach both the cabin log and
    // the extension's total.
    CobraCabine(c, r);
    QSqlQuery q = c.db.consulta(Base::Dados, QStringLiteral("SELECT extras, data FROM lgcabpsi"));
    ASSERT_TRUE(q.next());
    EXPECT_DOUBLE_EQ(q.value(0).toDouble(), 1.5);
    EXPECT_EQ(q.value(1).toDate(), QDate(2026, 12, 18));
    EXPECT_DOUBLE_EQ(coluna("201", "rml_textras").toDouble(), 1.5);

    // Weekly renewal: the next week began on Sunday the 13th.
    const MarcasControle m = PreparaControleRamais(c);
    // Both marks are needed: 201 is waiting to be blocked and 202 to be released.
    EXPECT_TRUE(m.liberacao && m.bloqueio);
    EXPECT_EQ(coluna("202", "rml_tarefa").toInt(), TarefaLiberar);
    EXPECT_EQ(coluna("202", "rml_qatual").toInt(), 0);
    // The categories write succeeded and the wake-up write did not: block and release recorded,
    // the wake-up task stays.
    c.imagem.RamalAlterado[0] &= uint8_t(~DespertadorAlterado);
    // Tasks are settled bit by bit: 201 loses its block bit and keeps the wake-up one, while 202
    // has nothing left to do.
    GravaTarefasRamais(c);
    EXPECT_EQ(coluna("201", "rml_tarefa").toInt(), TarefaDespertador);
    EXPECT_FALSE(coluna("201", "rml_livre").toBool());
    EXPECT_EQ(coluna("202", "rml_tarefa").toInt(), 0);
    EXPECT_TRUE(coluna("202", "rml_livre").toBool());
    // The old value of 12 December is replaced by the clock's time, which falls in the current
    // week.
    EXPECT_EQ(coluna("202", "rml_dhbloq").toDateTime(), QDateTime(QDate(2026, 12, 18), QTime(10, 0)));
}

} // namespace
} // namespace kolvane::teste
