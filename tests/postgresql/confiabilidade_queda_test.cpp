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

TEST(ConfiabilidadePostgres, killedAndRestartedCollectorStoresEveryTicketExactlyOnce) {
    if (conexaoPostgresTeste().isEmpty())
        GTEST_SKIP() << "KOLVANE_TEST_PG não definido";
    if (!QFile::exists(binario("bench_queda")) || !QFile::exists(binario("kolvane")))
        GTEST_SKIP() << "bench_queda or kolvane not built";
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(binario("bench_queda"), {"--tickets", "200", "--kills", "6", "--seed", "7", "--pg",
                                     conexaoPostgresTeste(), "--bin", QFileInfo(binario("kolvane")).absolutePath()});
    ASSERT_TRUE(p.waitForFinished(240000));
    const QString saida = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitCode(), 0) << saida.toStdString();
    EXPECT_TRUE(saida.contains("engine: postgresql")) << saida.toStdString();
    EXPECT_TRUE(saida.contains("exactly once: yes")) << saida.toStdString();
}

// Three collectors, three exchanges holding the same tickets, one PostgreSQL: each site's
// LIGTMP in its own schema, the archives shared, every call once per site.
TEST(ConfiabilidadePostgres, threeSitesOnOneServerEachStoreTheirCallsOnce) {
    if (conexaoPostgresTeste().isEmpty())
        GTEST_SKIP() << "KOLVANE_TEST_PG não definido";
    if (!QFile::exists(binario("bench_queda")) || !QFile::exists(binario("kolvane")))
        GTEST_SKIP() << "bench_queda or kolvane not built";
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(binario("bench_queda"), {"--sites", "3", "--tickets", "80", "--kills", "3", "--pg", conexaoPostgresTeste(),
                                     "--bin", QFileInfo(binario("kolvane")).absolutePath()});
    ASSERT_TRUE(p.waitForFinished(240000));
    const QString saida = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitCode(), 0) << saida.toStdString();
    EXPECT_TRUE(saida.contains("exactly once: yes")) << saida.toStdString();
}

} // namespace
} // namespace kolvane::teste
