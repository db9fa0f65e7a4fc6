// Re-rating stored calls on PostgreSQL with the real kolvane-admin, on a folder whose TARVEL.INI
// names the test server.
#include "e2e/operacao_retarifa_apoio.h"
#include "platform/ini.h"
#include "support/pasta_temporaria.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// Prepares a home folder and two schemas for the shared re-rating scenario, then hands both over
// to it. The order matters: TARVEL.INI has to exist before anything connects, old schemas go
// before the demo command fills in data, and the plan library must be in the folder before the
// scenario runs. Without a test server the test is skipped.
TEST(RetarifaPostgres, dryRunThenApplyThenASecondRunThatChangesNothing) {
    const QString pg = conexaoPostgresTeste();
    if (pg.isEmpty())
        GTEST_SKIP() << "KOLVANE_TEST_PG não definido";
    PastaTemporaria pasta;
    const QString ini =
        QStringLiteral("[Parametros Gerais]\nELocal=1\n[Localidade]\nOperadora=21\nCodigoCidade=16721\n"
                       "DDD=048\nArea=482\n[BancoDados]\nTipo=postgresql\nConexao=%1\n"
                       "EsquemaDados=retarifa_dados\nEsquemaBilhetes=retarifa_bilhetes\n")
            .arg(pg);
    pasta.escreve(QStringLiteral("TARVEL.INI"), ini.toUtf8());
    {
        // The inner block closes this connection before kolvane-admin starts, so the cleaning
        // session and its settings do not last into the rest of the test.
        BancoDados limpa;
        QString erro;
        ASSERT_TRUE(
            limpa.conecta(Base::Dados, leConfigBanco(pasta.caminho(QStringLiteral("TARVEL.INI"))), &erro));
        QSqlQuery q(limpa.conexao(Base::Dados));
        q.exec(QStringLiteral("SET client_min_messages TO warning"));
        // One connection is enough for both, since the schemas live in the same database.
        for (const char* e : {"retarifa_dados", "retarifa_bilhetes"})
            q.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(QLatin1String(e)));
    }
    const SaidaAdmin demo = rodaAdmin({QStringLiteral("demo"), QStringLiteral("--home"), pasta.caminho()});
    ASSERT_EQ(demo.codigo, 0) << demo.texto.toStdString();
    QString bin = qEnvironmentVariable("KOLVANE_BIN_DIR");
    if (bin.isEmpty())
        bin = QCoreApplication::applicationDirPath();
    // QFile::copy does not overwrite and returns false if the target exists; in a new folder, a
    // failure points to a missing library in the binaries' directory.
    ASSERT_TRUE(
        QFile::copy(bin + QStringLiteral("/PLANOEX.so"), pasta.caminho(QStringLiteral("PLANOEX.so"))));
    BancoDados db;
    QString erro;
    // Fresh connections, opened once the demo data is in place; the scenario queries both bases
    // through them.
    for (Base b : {Base::Dados, Base::Bilhetes})
        ASSERT_TRUE(db.conecta(b, leConfigBanco(pasta.caminho(QStringLiteral("TARVEL.INI"))), &erro))
            << erro.toStdString();
    cenarioRetarifa(pasta.caminho(), db);
}

} // namespace
