// The crash drain of bench_queda on PostgreSQL: the collector killed and restarted while it
// drains the simulated exchange; every ticket once in its archive table and once in LIGTMP.
#include "support/pasta_temporaria.h"

#include <QFileInfo>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>

namespace kolvane::teste {

namespace {

QString binario(const char* nome) {
    QString pasta = qEnvironmentVariable("KOLVANE_BIN_DIR");
    if (pasta.isEmpty())
        pasta = QCoreApplication::applicationDirPath();
    return pasta + QLatin1Char('/') + QLatin1String(nome);
}

// bench_queda on the shared server with the collector of this build; its exit code and output.
struct Execucao {
    int codigo = -1;
    std::string saida;
};
Execucao rodaBenchQueda(QStringList argumentos) {
    argumentos << "--pg" << conexaoPostgresTeste() << "--bin" << QFileInfo(binario("kolvane")).absolutePath();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(binario("bench_queda"), argumentos);
    const bool terminou = p.waitForFinished(240000);
    Execucao e{terminou ? p.exitCode() : -1, p.readAll().toStdString()};
    if (!terminou)
        e.saida += "\n(bench_queda did not end within 240 s)";
    return e;
}

bool semBenchQueda() {
    return !QFile::exists(binario("bench_queda")) || !QFile::exists(binario("kolvane"));
}

TEST(ConfiabilidadePostgres, killedAndRestartedCollectorStoresEveryTicketExactlyOnce) {
    if (conexaoPostgresTeste().isEmpty())
        GTEST_SKIP() << "KOLVANE_TEST_PG não definido";
    if (semBenchQueda())
        GTEST_SKIP() << "bench_queda or kolvane not built";
    const Execucao r = rodaBenchQueda({"--tickets", "200", "--kills", "6", "--seed", "7"});
    EXPECT_EQ(r.codigo, 0) << r.saida;
    EXPECT_NE(r.saida.find("engine: postgresql"), std::string::npos) << r.saida;
    EXPECT_NE(r.saida.find("exactly once: yes"), std::string::npos) << r.saida;
}

// DBDados's LIGTMP locked from outside while extensions reach their call limit: the collector
// waits for the lock, and each outgoing call is counted once on its extension.
TEST(ConfiabilidadePostgres, aHeldDataBaseCountsEachCallsCreditOnce) {
    if (conexaoPostgresTeste().isEmpty())
        GTEST_SKIP() << "KOLVANE_TEST_PG não definido";
    if (semBenchQueda())
        GTEST_SKIP() << "bench_queda or kolvane not built";
    const Execucao r =
        rodaBenchQueda({"--tickets", "200", "--kills", "0", "--banco-travado", "4", "--credito", "10"});
    EXPECT_EQ(r.codigo, 0) << r.saida;
    EXPECT_NE(r.saida.find("exactly once: yes"), std::string::npos) << r.saida;
    EXPECT_NE(r.saida.find("each call counted once"), std::string::npos) << r.saida;
}

// Three collectors, three exchanges holding the same tickets, one PostgreSQL: each site's
// LIGTMP in its own schema, the archives shared, every call once per site.
TEST(ConfiabilidadePostgres, threeSitesOnOneServerEachStoreTheirCallsOnce) {
    if (conexaoPostgresTeste().isEmpty())
        GTEST_SKIP() << "KOLVANE_TEST_PG não definido";
    if (semBenchQueda())
        GTEST_SKIP() << "bench_queda or kolvane not built";
    const Execucao r = rodaBenchQueda({"--sites", "3", "--tickets", "80", "--kills", "3"});
    EXPECT_EQ(r.codigo, 0) << r.saida;
    EXPECT_NE(r.saida.find("exactly once: yes"), std::string::npos) << r.saida;
}

// The server itself stopped mid-drain and started again: the collector reconnects by itself, the
// archive rows of the outage come back from the recovery log, the day's rows by themselves. A
// server of the test's own (the shared one serves the other tests meanwhile).
TEST(ConfiabilidadePostgres, aServerStoppedAndStartedMidDrainLosesAndDoublesNothing) {
    if (semBenchQueda())
        GTEST_SKIP() << "bench_queda or kolvane not built";
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"),
            {"-c",
             "source \"$1\"; PG_PORTA=55443; inicia_postgres_teste >/dev/null || exit 77; "
             "trap para_postgres_teste EXIT; "
             "\"$2\" --tickets 200 --kills 0 --pg \"$KOLVANE_TEST_PG\" --pg-ctl \"$PG_DIR/data\" --pg-fora 4 "
             "--bin \"$3\"",
             "_", QStringLiteral(KOLVANE_SOURCE_DIR "/scripts/postgres-teste.sh"), binario("bench_queda"),
             QFileInfo(binario("kolvane")).absolutePath()});
    ASSERT_TRUE(p.waitForFinished(240000));
    const QString saida = QString::fromUtf8(p.readAll());
    if (p.exitCode() == 77)
        GTEST_SKIP() << "no PostgreSQL server to start: " << saida.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << saida.toStdString();
    EXPECT_TRUE(saida.contains("exactly once: yes")) << saida.toStdString();
    EXPECT_TRUE(saida.contains("recupera (2): Gravadas: 0;")) << saida.toStdString();
    EXPECT_FALSE(saida.contains("written after waiting for the database: 0")) << saida.toStdString();
}

} // namespace
} // namespace kolvane::teste
