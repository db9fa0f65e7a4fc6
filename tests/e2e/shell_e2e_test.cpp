// The real kolvane binary on a temporary program folder, with no display.
#include "platform/ini.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

using namespace kolvane;

namespace {

// KOLVANE_BIN_DIR, or the test program's own folder, where the build puts kolvane too.
QString binario() {
    QString pasta = qEnvironmentVariable("KOLVANE_BIN_DIR");
    if (pasta.isEmpty())
        pasta = QCoreApplication::applicationDirPath();
    return pasta + QStringLiteral("/kolvane");
}

struct Programa : ::testing::Test {
    QTemporaryDir pasta;
    std::vector<std::unique_ptr<QProcess>> processos;

    void SetUp() override {
        if (!QFile::exists(binario()))
            GTEST_SKIP() << "kolvane not built at " << binario().toStdString();
        escreve("TARVEL.INI", "[Parametros Gerais]\r\nELocal=1\r\n[Localidade]\r\nOperadora=21\r\n");
    }
    void TearDown() override {
        for (auto& p : processos) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
    void escreve(const QString& nome, const QByteArray& conteudo) {
        QFile f(pasta.filePath(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
    }
    QProcess* inicia(const QStringList& args, const QProcessEnvironment& extra = {}) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KOLVANE_HOME"})
            env.remove(QString::fromLatin1(v));
        for (const QString& k : extra.keys())
            env.insert(k, extra.value(k));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(binario(), args);
        p->waitForStarted(10000);
        processos.push_back(std::move(p));
        return processos.back().get();
    }
    QString log() const {
        QFile f(
            pasta.filePath(QStringLiteral("DADOS/LOG-") + QDate::currentDate().toString("MMyyyy") + ".DAT"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    static bool aguarda(const std::function<bool()>& pronto, int ms = 20000) {
        QElapsedTimer t;
        t.start();
        while (!pronto()) {
            if (t.elapsed() > ms)
                return false;
            QThread::msleep(20);
        }
        return true;
    }
};

} // namespace

TEST_F(Programa, unattendedRunStartsSecondStartLeavesAndSigtermEndsTheSession) {
    escreve("TARVEL.INI", "[Parametros Gerais]\r\nELocal=1\r\n[Localidade]\r\nOperadora=21\r\n"
                          "[Portas Seriais]\r\nCOM2=/nao/existe/ttyS1\r\n");
    QProcess* primeiro = inicia({"--unattended", "--home", pasta.path()});
    ASSERT_TRUE(aguarda([&] { return log().contains(" -> Inicializando\n"); })) << log().toStdString();
    // The port cannot open: the link alert is logged, answered "Sim", and the program goes on.
    EXPECT_TRUE(aguarda([&] { return log().contains(" -> Não foi possível conectar com a COM2\n"); }));
    ArquivoIni ini(pasta.filePath("TARVEL.INI"));
    // "Inicializando" comes first; the configuration load writes the address a moment later.
    EXPECT_TRUE(aguarda([&] { return !ini.leTexto("Comunicacao", "IPServidor").isEmpty(); }));
    EXPECT_EQ(ini.leTexto("Comunicacao", "Carrega"), "0");
    EXPECT_EQ(ini.leTexto("Comunicacao", "Protegido"), "0");

    QProcess* segundo = inicia({"--unattended", "--home", pasta.path()});
    ASSERT_TRUE(segundo->waitForFinished(10000));
    EXPECT_EQ(segundo->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(segundo->exitCode(), 0);
    EXPECT_EQ(primeiro->state(), QProcess::Running);
    EXPECT_EQ(log().count("Inicializando"), 1);

    ::kill(pid_t(primeiro->processId()), SIGTERM);
    ASSERT_TRUE(primeiro->waitForFinished(20000));
    EXPECT_EQ(primeiro->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(primeiro->exitCode(), 0);
    EXPECT_TRUE(log().contains(" -> Encerrando (End Session)\n"));
}

TEST_F(Programa, unattendedSwitchOfTheFileAndTheHomeVariableWork) {
    escreve("TARVEL.INI",
            "[Parametros Gerais]\nELocal=1\n[Localidade]\nOperadora=21\n[KOLVANE]\nSemOperador=1\n");
    QProcessEnvironment env;
    env.insert("KOLVANE_HOME", pasta.path());
    QProcess* p = inicia({}, env);
    ASSERT_TRUE(aguarda([&] { return log().contains(" -> Inicializando\n"); }));
    ::kill(pid_t(p->processId()), SIGINT);
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_EQ(p->exitCode(), 0);
}

TEST_F(Programa, missingLocalityEndsAtOnceWithoutStarting) {
    escreve("TARVEL.INI", "[Comunicacao]\nModelo=Jalde 3\n");
    escreve("ridudove", "#!/bin/sh\ntouch \"$(dirname \"$0\")/LANCADO\"\n");
    QFile::setPermissions(pasta.filePath("ridudove"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess* p = inicia({"--unattended", "--home", pasta.path()});
    ASSERT_TRUE(p->waitForFinished(10000));
    EXPECT_EQ(p->exitCode(), 4); // the collector did not start: not an orderly end
    EXPECT_TRUE(log().contains("Deseja concluir a configuração agora ?"));
    EXPECT_FALSE(log().contains("Inicializando"));
    EXPECT_FALSE(QFile::exists(pasta.filePath("LANCADO"))); // the default answer is "Não"
    EXPECT_FALSE(ArquivoIni(pasta.filePath("TARVEL.INI")).existeChave("Comunicacao", "Carrega"));
}

TEST_F(Programa, unwritableConfigurationEndsWithTheWriteProtectionMessage) {
    // Root writes through any mode bits, so the file is a view of the process's own
    // environment: readable, never writable, and holding the keys the test puts there.
    QFile::remove(pasta.filePath("TARVEL.INI"));
    ASSERT_TRUE(QFile::link("/proc/self/environ", pasta.filePath("TARVEL.INI")));
    if (ArquivoIni(pasta.filePath("TARVEL.INI")).escreveTexto("Comunicacao", "Carrega", "0"))
        GTEST_SKIP() << "cannot make the configuration unwritable here";
    QProcessEnvironment env;
    env.insert("KOLVANE_TESTE_INI", "\n[Parametros Gerais]\nELocal=1\n[Localidade]\nOperadora=21\n[Fim]\n");
    QProcess* p = inicia({"--unattended", "--home", pasta.path()}, env);
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_EQ(p->exitCode(), 1);
    EXPECT_TRUE(log().contains("Não é possível gravar informações (write protected)"));
    EXPECT_TRUE(log().contains("Não está sendo possível gravar informações."));
    EXPECT_FALSE(log().contains("Inicializando"));
    EXPECT_FALSE(QFile::exists(pasta.filePath("DADOS/dados.db")));
}

TEST_F(Programa, commandLineTakesOnlyItsFourOptions) {
    QProcess* ajuda = inicia({"--help"});
    ASSERT_TRUE(ajuda->waitForFinished(10000));
    EXPECT_EQ(ajuda->exitCode(), 0);
    EXPECT_TRUE(ajuda->readAllStandardOutput().contains("--unattended"));
    QProcess* versao = inicia({"--version"});
    ASSERT_TRUE(versao->waitForFinished(10000));
    EXPECT_EQ(versao->exitCode(), 0);
    EXPECT_TRUE(versao->readAllStandardOutput().startsWith("kolvane "));
    QProcess* outro = inicia({"--porta", "3"});
    ASSERT_TRUE(outro->waitForFinished(10000));
    EXPECT_EQ(outro->exitCode(), 2);
}

TEST_F(Programa, aMissingProgramFolderIsRefused) {
    QProcess* p = inicia({"--unattended", "--home", pasta.filePath("nao-existe")});
    ASSERT_TRUE(p->waitForFinished(10000));
    EXPECT_EQ(p->exitCode(), 2);
    EXPECT_FALSE(QFile::exists(pasta.filePath("nao-existe")));
}
