// The real collector killed with SIGKILL while it drains the simulated exchange, restarted each
// time, some kills between the archive insert and the LIGTMP insert: every ticket once in each.
// The short form of bench_queda, which prints the counts.
#include "e2e/e2e_apoio.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

using namespace kolvane::e2e;

namespace {

// bench_queda's output, or a skip reason when it is not built.
QString rodaBench(const QStringList& args, int* codigo) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(binario(QStringLiteral("bench_queda")),
            args + QStringList{"--bin", QFileInfo(binario(QStringLiteral("kolvane"))).absolutePath()});
    if (!p.waitForFinished(240000))
        p.kill();
    *codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

bool construido() {
    return QFile::exists(binario(QStringLiteral("bench_queda"))) &&
           QFile::exists(binario(QStringLiteral("kolvane")));
}

} // namespace

TEST(Confiabilidade, killedAndRestartedCollectorStoresEveryTicketExactlyOnceOnSqlite) {
    if (!construido())
        GTEST_SKIP() << "bench_queda or kolvane not built";
    int codigo = 0;
    const QString saida = rodaBench({"--tickets", "200", "--kills", "6", "--seed", "13"}, &codigo);
    EXPECT_EQ(codigo, 0) << saida.toStdString();
    EXPECT_TRUE(saida.contains("exactly once: yes")) << saida.toStdString();
    EXPECT_FALSE(saida.contains("forced between archive and LIGTMP: 0 of")) << saida.toStdString();
}

// Bad checks, lost bytes and late answers from the exchange, and the archive database refusing
// writes for a while: the calls of that while reach the recovery log, and the replay (run twice)
// puts each into its table once.
TEST(Confiabilidade, exchangeFaultsAndAnUnwritableArchiveLoseAndDoubleNothing) {
    if (!construido())
        GTEST_SKIP() << "bench_queda or kolvane not built";
    int codigo = 0;
    const QString saida = rodaBench({"--tickets", "200", "--kills", "0", "--trava-arquivo", "4", "--sim",
                                     "--bad-check-block 3 --lose-bytes-block 6:5 --late 400@12"},
                                    &codigo);
    EXPECT_EQ(codigo, 0) << saida.toStdString();
    EXPECT_TRUE(saida.contains("exactly once: yes")) << saida.toStdString();
    EXPECT_TRUE(saida.contains("recovery-log lines: ")) << saida.toStdString();
    EXPECT_TRUE(saida.contains("recupera (2): Gravadas: 0;")) << saida.toStdString();
    EXPECT_TRUE(saida.contains("operation log: 1 store-failure lines, 1 store-back lines"))
        << saida.toStdString();
}

// The CTI server answering late and dropping the connection mid-drain: the collector connects and
// logs in again, and what the server wrote before the drop is stored, once.
TEST(Confiabilidade, lateAnswersAndADroppedCtiConnectionLoseAndDoubleNothing) {
    if (!construido())
        GTEST_SKIP() << "bench_queda or kolvane not built";
    int codigo = 0;
    // The collector's clock ten times faster: its minute before a reconnection passes in 6 s.
    const QString saida = rodaBench({"--tickets", "400", "--kills", "0", "--cti", "--acelera", "10", "--sim",
                                     "--drop-every 2 --late-percent 10:200 --seed 3"},
                                    &codigo);
    if (saida.contains("needs the fake-time library"))
        GTEST_SKIP() << "the fake-time library (package faketime) is not installed";
    EXPECT_EQ(codigo, 0) << saida.toStdString();
    const QRegularExpressionMatch conexoes = QRegularExpression("connections=(\\d+)").match(saida);
    EXPECT_GE(conexoes.captured(1).toInt(), 2) << saida.toStdString(); // it came back after a drop
    EXPECT_TRUE(saida.contains("exactly once: yes")) << saida.toStdString();
    EXPECT_FALSE(saida.contains(" drops=0")) << saida.toStdString();
    EXPECT_FALSE(saida.contains(" late_answers=0")) << saida.toStdString();
}

// Both databases refusing writes for a while: the archive rows of that while go to the recovery
// log, the day's rows wait on disk and reach LIGTMP by themselves once the lock is gone.
TEST(Confiabilidade, bothDatabasesUnwritableLoseNoDayRowAndNoArchiveRow) {
    if (!construido())
        GTEST_SKIP() << "bench_queda or kolvane not built";
    int codigo = 0;
    const QString saida = rodaBench({"--tickets", "120", "--kills", "0", "--trava-dados", "5"}, &codigo);
    EXPECT_EQ(codigo, 0) << saida.toStdString();
    EXPECT_TRUE(saida.contains("exactly once: yes")) << saida.toStdString();
    EXPECT_TRUE(saida.contains("recovery-log lines: ")) << saida.toStdString();
    EXPECT_FALSE(saida.contains("written after waiting for the database: 0")) << saida.toStdString();
}

// The program folder's filesystem full for a while mid-drain, then freed: the collector holds
// the exchange's tickets (says so once, and once when it goes on) rather than acknowledge calls
// it could not keep, and every call ends stored once.
TEST(Confiabilidade, aFullDiskMidDrainAcknowledgesNothingItCouldNotKeep) {
    if (!construido())
        GTEST_SKIP() << "bench_queda or kolvane not built";
    int codigo = 0;
    const QString saida = rodaBench({"--tickets", "300", "--kills", "0", "--disco-cheio", "4"}, &codigo);
    if (saida.contains("needs root"))
        GTEST_SKIP() << "mounting the small filesystem needs root";
    EXPECT_EQ(codigo, 0) << saida.toStdString();
    EXPECT_TRUE(saida.contains("exactly once: yes")) << saida.toStdString();
    const QRegularExpressionMatch m =
        QRegularExpression("acknowledged meanwhile (-?\\d+), calls kept meanwhile (-?\\d+)").match(saida);
    ASSERT_TRUE(m.hasMatch()) << saida.toStdString();
    EXPECT_LE(m.captured(1).toInt(), m.captured(2).toInt()) << saida.toStdString();
    EXPECT_EQ(saida.count("collector: <3>Retendo os bilhetes do PABX"), 1) << saida.toStdString();
    EXPECT_EQ(saida.count("collector: <6>Bilhetes do PABX gravados de novo"), 1) << saida.toStdString();
    // One line per cause on standard error, not one per call.
    const QRegularExpressionMatch e = QRegularExpression("standard-error lines: (\\d+)").match(saida);
    ASSERT_TRUE(e.hasMatch()) << saida.toStdString();
    EXPECT_LT(e.captured(1).toInt(), 30) << saida.toStdString();
}

// DBDados refusing writes while extensions reach their call limit: each outgoing call is counted
// once on its extension, whether stored at once or from the pending file.
TEST(Confiabilidade, aHeldDataBaseCountsEachCallsCreditOnce) {
    if (!construido())
        GTEST_SKIP() << "bench_queda or kolvane not built";
    int codigo = 0;
    const QString saida =
        rodaBench({"--tickets", "200", "--kills", "0", "--banco-travado", "5", "--credito", "10"}, &codigo);
    EXPECT_EQ(codigo, 0) << saida.toStdString();
    EXPECT_TRUE(saida.contains("exactly once: yes")) << saida.toStdString();
    EXPECT_TRUE(saida.contains("each call counted once")) << saida.toStdString();
    EXPECT_FALSE(saida.contains("written after waiting for the database: 0")) << saida.toStdString();
}

// The same over CTI, where nothing is acknowledged: the blocks the server sends meanwhile wait in
// the collector, in order, and no more are asked for until they are stored.
TEST(Confiabilidade, aFullDiskOverCtiStoresTheServersTicketsOnceWhenFreed) {
    if (!construido())
        GTEST_SKIP() << "bench_queda or kolvane not built";
    int codigo = 0;
    const QString saida =
        rodaBench({"--tickets", "300", "--kills", "0", "--cti", "--disco-cheio", "4"}, &codigo);
    if (saida.contains("needs root"))
        GTEST_SKIP() << "mounting the small filesystem needs root";
    EXPECT_EQ(codigo, 0) << saida.toStdString();
    EXPECT_TRUE(saida.contains("exactly once: yes")) << saida.toStdString();
    EXPECT_EQ(saida.count("collector: <3>Retendo os bilhetes do PABX"), 1) << saida.toStdString();
}
