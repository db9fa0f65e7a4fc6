// The real collector killed with SIGKILL while it drains the simulated exchange, restarted each
// time, some kills between the archive insert and the LIGTMP insert: every ticket once in each.
// The short form of bench_queda, which prints the counts.
#include "e2e/e2e_apoio.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace kolvane::e2e;

TEST(Confiabilidade, killedAndRestartedCollectorStoresEveryTicketExactlyOnceOnSqlite) {
    const QString bench = binario(QStringLiteral("bench_queda"));
    if (!QFile::exists(bench) || !QFile::exists(binario(QStringLiteral("kolvane"))))
        GTEST_SKIP() << "bench_queda or kolvane not built";
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(bench, {"--tickets", "200", "--kills", "6", "--seed", "13", "--bin",
                    QFileInfo(binario(QStringLiteral("kolvane"))).absolutePath()});
    ASSERT_TRUE(p.waitForFinished(240000));
    const QString saida = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitCode(), 0) << saida.toStdString();
    EXPECT_TRUE(saida.contains("exactly once: yes")) << saida.toStdString();
    EXPECT_FALSE(saida.contains("forced between archive and LIGTMP: 0 of")) << saida.toStdString();
}
