// A central server that drops the collector's session and refuses new ones for a while: the
// changes of that while fail, and the first change after it reconnects by itself.
#include "platform/banco_dados.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>
#include <QSqlQuery>

namespace kolvane::teste {
namespace {

// Two connections play the two sides: admin keeps the configured login and controls the server,
// while coletor logs in as recon_coletor and is the one under test. Refusing that role alone
// leaves admin working throughout. The collector connects, loses its session while its role may
// not log in, fails two inserts, and succeeds with the third once the role is allowed again.
TEST(ReconexaoPostgres, aServerThatRefusedTheReconnectionIsTriedAgainAtTheNextChange) {
    if (conexaoPostgresTeste().isEmpty())
        GTEST_SKIP() << "KOLVANE_TEST_PG não definido";
    PastaTemporaria pasta;
    ConfigBanco cfg;
    cfg.motor = MotorBanco::PostgreSQL;
    cfg.conexao = conexaoPostgresTeste();
    cfg.esquemaDados = QStringLiteral("recon_dados");
    cfg.esquemaBilhetes = QStringLiteral("recon_bilhetes");
    BancoDados coletor, admin;
    QString erro;
    ASSERT_TRUE(admin.conecta(Base::Dados, cfg, &erro)) << qPrintable(erro);
    QSqlQuery a(admin.conexao(Base::Dados));
    // The collector logs in as a role of its own, which the test then refuses at login.
    a.exec("DROP TABLE IF EXISTS recon");
    // Roles belong to the whole server and outlive an interrupted run, so an existing one is
    // accepted; the next statement restores its right to log in.
    a.exec("DO $$ BEGIN CREATE ROLE recon_coletor LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $$");
    ASSERT_TRUE(a.exec("ALTER ROLE recon_coletor LOGIN"));
    ASSERT_TRUE(a.exec("CREATE TABLE recon (n INTEGER)"));
    ASSERT_TRUE(a.exec("GRANT USAGE ON SCHEMA recon_dados TO recon_coletor"));
    ASSERT_TRUE(a.exec("GRANT INSERT, SELECT ON recon TO recon_coletor"));
    // A failed ASSERT leaves the test at once; this destructor still gives the role its login
    // back.
    struct Reabre {
        QSqlQuery& a;
        ~Reabre() { a.exec("ALTER ROLE recon_coletor LOGIN"); }
    } reabre{a};
    ConfigBanco cfgColetor = cfg;
    cfgColetor.conexao += QStringLiteral(" user=recon_coletor");
    ASSERT_TRUE(coletor.conecta(Base::Dados, cfgColetor, &erro)) << qPrintable(erro);
    QSqlQuery q(coletor.conexao(Base::Dados));
    ASSERT_TRUE(q.exec("SELECT pg_backend_pid()") && q.next());
    const int pid = q.value(0).toInt();
    q.finish();
    // Login is refused before the session is ended, or the collector could reconnect in between.
    ASSERT_TRUE(a.exec("ALTER ROLE recon_coletor NOLOGIN"));
    ASSERT_TRUE(a.exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)));

    EXPECT_FALSE(coletor.executa(Base::Dados, "INSERT INTO recon (n) VALUES (?)", {1}));
    EXPECT_FALSE(coletor.executa(Base::Dados, "INSERT INTO recon (n) VALUES (?)", {2}));
    ASSERT_TRUE(a.exec("ALTER ROLE recon_coletor LOGIN"));
    EXPECT_TRUE(coletor.executa(Base::Dados, "INSERT INTO recon (n) VALUES (?)", {3}, &erro))
        << qPrintable(erro);
    QSqlQuery c = admin.consulta(Base::Dados, "SELECT COUNT(*), MIN(n) FROM recon");
    ASSERT_TRUE(c.next());
    // One row, with n = 3: the two failed inserts were neither stored nor repeated after the
    // reconnection.
    EXPECT_EQ(c.value(0).toInt(), 1);
    EXPECT_EQ(c.value(1).toInt(), 3);
    c.finish();
    coletor.desconectaTodas();
    a.exec("DROP TABLE recon");
    a.exec("REVOKE ALL ON SCHEMA recon_dados FROM recon_coletor");
    a.exec("DROP ROLE recon_coletor");
}

} // namespace
} // namespace kolvane::teste
