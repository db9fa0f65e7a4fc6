// The real kolvane binary draining the simulator program's tickets over a pseudo-terminal.
#include "e2e_apoio.h"
#include "platform/ini.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace kolvane;
using kolvane::e2e::aguarda;
using kolvane::e2e::binario;

namespace {

// Runs both programs without the shared ColetaE2E fixture: the test writes its own settings and
// judges the run by the counters the simulator puts in stats.txt.
struct LinkE2E : ::testing::Test {
    QTemporaryDir pasta;
    QProcess pabx, coletor;

    void SetUp() override {
        // Without both programs there is nothing to test, so the test is skipped, not failed.
        if (!QFile::exists(binario("kolvane")) || !QFile::exists(binario("pabxsim")))
            GTEST_SKIP() << "kolvane or pabxsim not built";
    }
    void TearDown() override {
        // The collector ends before the simulator, so its line is not cut while it shuts down.
        // SIGTERM lets each one finish by itself; kill follows after 10 s.
        for (QProcess* p : {&coletor, &pabx}) {
            if (p->state() != QProcess::NotRunning) {
                ::kill(pid_t(p->processId()), SIGTERM);
                if (!p->waitForFinished(10000))
                    p->kill();
                p->waitForFinished(5000);
            }
        }
    }
    // Finds "name=value" in stats.txt. A missing file or counter gives an empty string, which
    // equals no expected value and counts as 0 in toInt, so waits simply go on.
    QString contador(const QString& chave) const {
        QFile f(pasta.filePath(QStringLiteral("stats.txt")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        for (const QByteArray& linha : f.readAll().split('\n'))
            if (linha.startsWith(chave.toLatin1() + '='))
                return QString::fromLatin1(linha.mid(chave.size() + 1));
        return {};
    }
    // The log's name carries month and year, as in LOG-MMyyyy.DAT, so it is worked out again at
    // each call.
    QString log() const {
        QFile f(
            pasta.filePath(QStringLiteral("DADOS/LOG-") + QDate::currentDate().toString("MMyyyy") + ".DAT"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

} // namespace

TEST_F(LinkE2E, theCollectorConnectsDrainsAndAcknowledgesEveryBlock) {
    const QString dispositivo = pasta.filePath(QStringLiteral("pabx"));
    pabx.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pabx.start(binario("pabxsim"),
               {"--pty-link", dispositivo, "--family", "framed", "--model", "14", "--generate", "20",
                "--stats", pasta.filePath(QStringLiteral("stats.txt"))});
    ASSERT_TRUE(pabx.waitForStarted(10000));
    // The link to the pseudo-terminal appears only once the simulator has set it up, and the
    // collector is given that path as its serial port.
    ASSERT_TRUE(aguarda([&] { return QFileInfo::exists(dispositivo); }, 10000));

    QFile ini(pasta.filePath(QStringLiteral("TARVEL.INI")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Parametros Gerais]\r\nELocal=1\r\n[Localidade]\r\nOperadora=21\r\n[Comunicacao]\r\nSerial=" +
              dispositivo.toLocal8Bit() +
              "\r\nModelo=Jalde 1 ou Jalde 2\r\nIntervalo=01 seg\r\nAlertaOriginada=0\r\nHotel=0\r\n");
    // Closing writes out the buffered text, which the collector must find complete when it starts.
    ini.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removes the display settings of whoever runs the tests, and a home folder that could compete
    // with --home.
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KOLVANE_HOME"})
        env.remove(QString::fromLatin1(v));
    coletor.setProcessEnvironment(env);
    coletor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    coletor.start(binario("kolvane"), {"--unattended", "--home", pasta.path()});
    ASSERT_TRUE(coletor.waitForStarted(10000));

    ASSERT_TRUE(aguarda([&] { return contador(QStringLiteral("pending")) == QLatin1String("0"); }, 60000))
        << log().toStdString();
    // The last acknowledgement may be counted a little after the last ticket has left, hence a
    // short wait of its own.
    EXPECT_TRUE(aguarda([&] { return contador(QStringLiteral("acks")).toInt() >= 3; }, 5000));
    EXPECT_EQ(contador(QStringLiteral("delivered")), QLatin1String("20"));
    EXPECT_EQ(contador(QStringLiteral("naks")), QLatin1String("0"));
    EXPECT_EQ(contador(QStringLiteral("reads")), QLatin1String("8"));
    EXPECT_FALSE(log().contains(QStringLiteral("Não há comunicação com o PABX")));
    EXPECT_FALSE(ArquivoIni(ini.fileName())
                     .leTexto(QStringLiteral("Comunicacao"), QStringLiteral("Modelo"))
                     .isEmpty());
    // Draining the exchange does not end the collector; it keeps running until TearDown stops it.
    EXPECT_EQ(coletor.state(), QProcess::Running);
}
