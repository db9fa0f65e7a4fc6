// Calls stored while the tariff data could not load, priced when it loads, on PostgreSQL (schemas
// tarpend_dados and tarpend_bilhetes).
#include "tariff/tarifa_pendente_cenario.h"

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// Sets up PostgreSQL for the shared scenario in which calls wait for tariff data and are priced
// once it loads. BaseTarifa brings the data schema; the ticket base is connected separately and
// its archive tables are rebuilt, so that the scenario starts without stored calls.
TEST(TarifaPendentePostgres, callsStoredWithoutTheTariffDataArePricedOnceWhenItLoads) {
    if (conexaoPostgresTeste().isEmpty())
        GTEST_SKIP() << "KOLVANE_TEST_PG não definido";
    BaseTarifa b(conexaoPostgresTeste(), QStringLiteral("tarpend_dados"));
    ASSERT_TRUE(b.conectado);
    ConfigBanco cfg;
    cfg.motor = MotorBanco::PostgreSQL;
    cfg.conexao = conexaoPostgresTeste();
    // The same schema given to BaseTarifa above, so both connections agree on where the tariff
    // data is.
    cfg.esquemaDados = QStringLiteral("tarpend_dados");
    cfg.esquemaBilhetes = QStringLiteral("tarpend_bilhetes");
    QString erro;
    ASSERT_TRUE(b.c.db.conecta(Base::Bilhetes, cfg, &erro)) << qPrintable(erro);
    // Calls left by an earlier run could be priced again and upset the results.
    for (const char* t : {"LIGORI", "LIGREC", "LIGNATE", "L_AATEND"})
        QSqlQuery(b.c.db.conexao(Base::Bilhetes))
            .exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(t)));
    QFile f(QStringLiteral(KOLVANE_SOURCE_DIR "/db/postgresql/bilhetes_ligacoes.sql"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.c.db.executaScript(Base::Bilhetes, QString::fromUtf8(f.readAll()), &erro))
        << qPrintable(erro);
    cenarioTarifaPendente(b);
}

} // namespace
