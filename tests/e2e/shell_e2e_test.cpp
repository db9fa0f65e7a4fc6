// The real kolvane binary on a temporary program folder, with no display.
#include "platform/ini.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <unistd.h>

using namespace kolvane;

namespace {

// KOLVANE_BIN_DIR, or the test program's own folder, where the build puts kolvane too.
QString binario() {
    // An empty KOLVANE_BIN_DIR counts as unset, so either way the folder of the test program is
    // used.
    QString pasta = qEnvironmentVariable("KOLVANE_BIN_DIR");
    if (pasta.isEmpty())
        pasta = QCoreApplication::applicationDirPath();
    return pasta + QStringLiteral("/kolvane");
}

// Each test gets a new object of this fixture, so no folder, log or process carries over from one
// test to the next.
struct Programa : ::testing::Test {
    QTemporaryDir pasta;
    // Held by pointer so that the QProcess* given out by inicia stays valid when a later start
    // makes the vector grow. Declared after the folder, so the processes are destroyed before the
    // folder is removed.
    std::vector<std::unique_ptr<QProcess>> processos;

    void SetUp() override {
        // A skip here also skips the test body; TearDown still runs and finds no processes.
        if (!QFile::exists(binario()))
            GTEST_SKIP() << "kolvane not built at " << binario().toStdString();
        // The smallest configuration used for a normal start; tests that need another one write
        // over it.
        escreve("TARVEL.INI", "[Parametros Gerais]\r\nELocal=1\r\n[Localidade]\r\nOperadora=21\r\n");
    }
    void TearDown() override {
        // A failed ASSERT leaves the test body early, with its collectors possibly still running.
        // They are killed here so that none outlives its folder.
        for (auto& p : processos) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
    // WriteOnly truncates, so a second call replaces the whole file. The file closes on return,
    // which puts the content on disk before a process is started. A failed ASSERT leaves only this
    // helper, not the calling test.
    void escreve(const QString& nome, const QByteArray& conteudo) {
        QFile f(pasta.filePath(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
    }
    // With `guardaErros` the standard error is kept for readAllStandardError.
    QProcess* inicia(const QStringList& args, const QProcessEnvironment& extra = {},
                     bool guardaErros = false) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removed first, so the developer's desktop and settings don't leak into the run; `extra`
        // is applied afterwards and can put the same names back, as the display test does.
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KOLVANE_HOME"})
            env.remove(QString::fromLatin1(v));
        for (const QString& k : extra.keys())
            env.insert(k, extra.value(k));
        p->setProcessEnvironment(env);
        // With the forwarded channel the child's messages go straight to the test's own standard
        // error, and readAllStandardError finds nothing.
        p->setProcessChannelMode(guardaErros ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
        p->start(binario(), args);
        // Tests signal the process by processId(), which is 0 until the process has started.
        p->waitForStarted(10000);
        processos.push_back(std::move(p));
        return processos.back().get();
    }
    // The file is named by month and year, for example LOG-122026.DAT in December 2026. A file
    // that can't be opened gives an empty string, so the waiting loops may call this before the
    // collector has created it.
    QString log() const {
        QFile f(
            pasta.filePath(QStringLiteral("DADOS/LOG-") + QDate::currentDate().toString("MMyyyy") + ".DAT"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Tests the condition before looking at the clock, so one that already holds returns at once
    // without sleeping. Otherwise it tries again every 20 ms until more than `ms` have passed.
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
    // Maps COM2 to a path that doesn't exist, so opening the port fails in the same way on every
    // machine.
    escreve("TARVEL.INI", "[Parametros Gerais]\r\nELocal=1\r\n[Localidade]\r\nOperadora=21\r\n"
                          "[Portas Seriais]\r\nCOM2=/nao/existe/ttyS1\r\n");
    QProcess* primeiro = inicia({"--unattended", "--home", pasta.path()});
    ASSERT_TRUE(aguarda([&] { return log().contains(" -> Inicializando\n"); })) << log().toStdString();
    // The port cannot open: the link alert is logged, answered "Sim", and the program goes on.
    EXPECT_TRUE(aguarda([&] {
        return log().contains(
            " -> Não foi possível conectar com a COM2 (/nao/existe/ttyS1): o dispositivo não existe\n");
    })) << log().toStdString();
    ArquivoIni ini(pasta.filePath("TARVEL.INI"));
    // "Inicializando" comes first; the configuration load writes the address a moment later.
    EXPECT_TRUE(aguarda([&] { return !ini.leTexto("Comunicacao", "IPServidor").isEmpty(); }));
    // The file written above has no [Comunicacao] section, so both zeros were put there by the run
    // itself.
    EXPECT_EQ(ini.leTexto("Comunicacao", "Carrega"), "0");
    EXPECT_EQ(ini.leTexto("Comunicacao", "Protegido"), "0");

    // Same folder while the first collector is alive; standard error is kept because the refusal
    // is read from it below.
    QProcess* segundo = inicia({"--unattended", "--home", pasta.path()}, {}, true);
    ASSERT_TRUE(segundo->waitForFinished(10000));
    EXPECT_EQ(segundo->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(segundo->exitCode(), 0);
    EXPECT_EQ(primeiro->state(), QProcess::Running);
    // Both runs share one log, so a single start line shows that the second never began a session.
    EXPECT_EQ(log().count("Inicializando"), 1);
    // A start that does nothing says so, once, naming the collector that runs.
    const QString erros = QString::fromUtf8(segundo->readAllStandardError());
    // The text stops inside the outer bracket, so whatever follows the program name is left open
    // here.
    const QString linha = QStringLiteral("Esta pasta já tem o coletor em execução (processo %1 (kolvane)")
                              .arg(primeiro->processId());
    EXPECT_EQ(erros.count('\n'), 1) << erros.toStdString();
    EXPECT_TRUE(erros.startsWith("<4>" + linha)) << erros.toStdString();
    EXPECT_EQ(log().count(linha), 1) << log().toStdString();

    ::kill(pid_t(primeiro->processId()), SIGTERM);
    ASSERT_TRUE(primeiro->waitForFinished(20000));
    // QProcess reports CrashExit for a process killed by a signal. NormalExit therefore shows that
    // SIGTERM was handled and the program left by its own exit.
    EXPECT_EQ(primeiro->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(primeiro->exitCode(), 0);
    EXPECT_TRUE(log().contains(" -> Encerrando (End Session)\n"));
}

TEST_F(Programa, unattendedSwitchOfTheFileAndTheHomeVariableWork) {
    // SemOperador=1 takes the place of --unattended and KOLVANE_HOME that of --home, so the
    // program is started with no arguments. The lines end in plain LF here, where other tests
    // write CRLF.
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

// Without [Localidade] the program logs a question about finishing the setup, takes the default
// answer and leaves.
TEST_F(Programa, missingLocalityEndsAtOnceWithoutStarting) {
    escreve("TARVEL.INI", "[Comunicacao]\nModelo=Jalde 3\n");
    // The script creates LANCADO in its own folder when it runs, so the absence of that file shows
    // that it wasn't launched.
    escreve("ridudove", "#!/bin/sh\ntouch \"$(dirname \"$0\")/LANCADO\"\n");
    // A file created through QFile has no execute bit; without it the script could not run and the
    // LANCADO check would prove nothing.
    QFile::setPermissions(pasta.filePath("ridudove"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess* p = inicia({"--unattended", "--home", pasta.path()});
    ASSERT_TRUE(p->waitForFinished(10000));
    EXPECT_EQ(p->exitCode(), 4); // the collector did not start: not an orderly end
    EXPECT_TRUE(log().contains("Deseja concluir a configuração agora ?"));
    EXPECT_FALSE(log().contains("Inicializando"));
    EXPECT_FALSE(QFile::exists(pasta.filePath("LANCADO"))); // the default answer is "Não"
    // A normal start writes this key, as the first test shows; here the configuration must be left
    // without it.
    EXPECT_FALSE(ArquivoIni(pasta.filePath("TARVEL.INI")).existeChave("Comunicacao", "Carrega"));
}

TEST_F(Programa, unwritableConfigurationEndsWithTheWriteProtectionMessage) {
    // Root writes through any mode bits, so the file is a view of the process's own
    // environment: readable, never writable, and holding the keys the test puts there.
    QFile::remove(pasta.filePath("TARVEL.INI"));
    // /proc/self is resolved by whichever process opens the link: the test sees its own
    // environment, the collector sees the one passed to it below. The file from SetUp had to go
    // first, since link() doesn't replace an existing name.
    ASSERT_TRUE(QFile::link("/proc/self/environ", pasta.filePath("TARVEL.INI")));
    // Tries a real write rather than trusting the file mode; if it succeeds, the case can't be set
    // up on this system.
    if (ArquivoIni(pasta.filePath("TARVEL.INI")).escreveTexto("Comunicacao", "Carrega", "0"))
        GTEST_SKIP() << "cannot make the configuration unwritable here";
    QProcessEnvironment env;
    // The leading newline puts the first section header on a line of its own, after the
    // "KOLVANE_TESTE_INI=" that precedes the value. [Fim] opens a last section, so variables that
    // follow in the environment don't fall into [Localidade].
    env.insert("KOLVANE_TESTE_INI", "\n[Parametros Gerais]\nELocal=1\n[Localidade]\nOperadora=21\n[Fim]\n");
    QProcess* p = inicia({"--unattended", "--home", pasta.path()}, env);
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_EQ(p->exitCode(), 1);
    EXPECT_TRUE(log().contains("Não é possível gravar informações (write protected)"));
    EXPECT_TRUE(log().contains("Não está sendo possível gravar informações."));
    EXPECT_FALSE(log().contains("Inicializando"));
    // The run must end before the database is created.
    EXPECT_FALSE(QFile::exists(pasta.filePath("DADOS/dados.db")));
}

// None of these runs names a folder or is sent a signal: each must end by itself, with 0 for help
// and version and 2 for an unknown option.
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
    // A wrong --home must not be turned into a new, empty program folder.
    EXPECT_FALSE(QFile::exists(pasta.filePath("nao-existe")));
}

namespace {

// A live process named "kolvane" that is not the collector (a copy of sleep), run as `usuario`
// (empty: this user), so a lock may name it.
struct ImpostorVivo {
    QProcess p;
    ImpostorVivo(const QString& pasta, const QString& usuario = {}) {
        const QString copia = pasta + QStringLiteral("/kolvane");
        QFile::copy(QStringLiteral("/bin/sleep"), copia);
        // Others need read and execute too, because with `usuario` set the copy is executed after
        // the user has changed.
        QFile::setPermissions(copia, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther |
                                         QFile::ReadGroup | QFile::ExeGroup);
        // The 60 seconds only need to outlast the test; the destructor ends the process earlier.
        if (usuario.isEmpty())
            p.start(copia, {QStringLiteral("60")});
        else
            p.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=") + usuario, QStringLiteral("--regid=") + usuario,
                     QStringLiteral("--clear-groups"), copia, QStringLiteral("60")});
        p.waitForStarted(10000);
    }
    ~ImpostorVivo() {
        p.kill();
        p.waitForFinished(5000);
    }
};

// What a lock file of this host says for process `pid` of the program "kolvane".
QByteArray conteudoTrava(qint64 pid) {
    QTemporaryDir d;
    // Qt itself writes a real lock as the model, so the lines that describe this host are right
    // without being built by hand.
    QLockFile modelo(d.filePath("modelo.lock"));
    modelo.lock();
    QFile f(d.filePath("modelo.lock"));
    f.open(QIODevice::ReadOnly);
    // Read while the lock is held, because unlock() removes the file.
    QList<QByteArray> linhas = f.readAll().split('\n');
    modelo.unlock();
    // The first line holds the process id and the second the program name. For process 4711 the
    // result starts with "4711", then "kolvane", and the remaining lines stay as Qt wrote them.
    linhas[0] = QByteArray::number(pid);
    linhas[1] = "kolvane";
    return linhas.join('\n');
}

} // namespace

TEST_F(Programa, aLockPlantedInTheTemporaryFolderNoLongerStopsAStart) {
    QTemporaryDir outro;
    // Declared after its folder, so it is killed before the folder with its executable is removed.
    ImpostorVivo impostor(outro.path());
    ASSERT_EQ(impostor.p.state(), QProcess::Running);
    // Where the lock used to be: anybody can write there.
    const QByteArray h = QCryptographicHash::hash(QFileInfo(pasta.path()).canonicalFilePath().toUtf8(),
                                                  QCryptographicHash::Sha1)
                             .toHex();
    // The name takes the first 16 of the 40 hexadecimal digits of the SHA-1 of the folder's
    // canonical path, so each program folder has its own name.
    const QString antiga = QDir::temp().filePath("KOLVANE-" + QString::fromLatin1(h.left(16)) + ".lock");
    {
        QFile f(antiga);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(conteudoTrava(impostor.p.processId()));
    }
    QProcess* p = inicia({"--unattended", "--home", pasta.path()});
    // The result is kept and asserted only after the planted file is removed. That file lies
    // outside the temporary folders, and an ASSERT here would leave it behind.
    const bool iniciou = aguarda([&] { return log().contains(" -> Inicializando\n"); });
    QFile::remove(antiga);
    ASSERT_TRUE(iniciou) << "exit " << p->exitCode();
    ::kill(pid_t(p->processId()), SIGTERM);
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_EQ(p->exitCode(), 0);
}

TEST_F(Programa, aLockHeldByAnotherUsersProcessStopsTheStartAndSaysWho) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a process as another user";
    QTemporaryDir outro;
    // QTemporaryDir gives access to its owner only; the other user must be able to enter the
    // folder to execute the copy.
    QFile::setPermissions(outro.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadOther | QFile::ExeOther);
    ImpostorVivo impostor(outro.path(), QStringLiteral("65534"));
    ASSERT_EQ(impostor.p.state(), QProcess::Running);
    // Until setpriv has replaced itself, the link points to setpriv. Waiting makes sure the
    // process named in the lock already runs as "kolvane".
    ASSERT_TRUE(aguarda([&] {
        return QFileInfo(QStringLiteral("/proc/%1/exe").arg(impostor.p.processId()))
            .symLinkTarget()
            .endsWith("/kolvane");
    }));
    // setpriv execs the copy: the process id stays the same.
    escreve(".kolvane.lock", conteudoTrava(impostor.p.processId()));
    QProcess* p = inicia({"--unattended", "--home", pasta.path()}, {}, true);
    ASSERT_TRUE(p->waitForFinished(20000));
    // Unlike a second start beside one's own running collector, which ends with 0, this one counts
    // as a failure.
    EXPECT_EQ(p->exitCode(), 1);
    const QString erros = QString::fromUtf8(p->readAllStandardError());
    EXPECT_TRUE(
        erros.contains(QStringLiteral("processo %1 (kolvane) do usuário nobody").arg(impostor.p.processId())))
        << erros.toStdString();
    EXPECT_TRUE(erros.contains(pasta.filePath(".kolvane.lock"))) << erros.toStdString();
    EXPECT_FALSE(log().contains("Inicializando"));
}

// The serial port's alert names the configured port, the device it maps to and the system's
// reason, in the log and on standard error.
TEST_F(Programa, aSerialPortThatDoesNotOpenIsNamedWithItsDeviceAndReason) {
    struct Caso {
        const char* serial;
        const char* esperado;
    };
    // A full path is shown alone, while a short name is followed by its device in brackets. An
    // empty value falls back to COM2; its reason is left open because /dev/ttyS1 may exist on the
    // machine.
    const Caso casos[] = {
        {"/dev/ttyUSB9", "Não foi possível conectar com a /dev/ttyUSB9: o dispositivo não existe"},
        {"ttyUSB9", "Não foi possível conectar com a ttyUSB9 (/dev/ttyUSB9): o dispositivo não existe"},
        {"", "Não foi possível conectar com a COM2 (/dev/ttyS1): "},
    };
    for (const Caso& k : casos) {
        // The cases share one folder; without this, text logged by an earlier case could be taken
        // for this one's.
        QFile::remove(pasta.filePath("DADOS/LOG-" + QDate::currentDate().toString("MMyyyy") + ".DAT"));
        escreve("TARVEL.INI", QByteArray("[Parametros Gerais]\r\nELocal=1\r\n[Localidade]\r\nOperadora=21\r\n"
                                         "[Comunicacao]\r\nSerial=") +
                                  k.serial + "\r\n");
        QProcess* p = inicia({"--unattended", "--home", pasta.path()}, {}, true);
        // EXPECT rather than ASSERT, so that after a miss the collector is still ended and the
        // remaining cases run.
        EXPECT_TRUE(aguarda([&] { return log().contains(QString::fromUtf8(k.esperado)); }))
            << log().toStdString();
        ::kill(pid_t(p->processId()), SIGTERM);
        // The next case starts on the same folder, where a collector still running would make it
        // leave at once.
        ASSERT_TRUE(p->waitForFinished(20000));
        EXPECT_TRUE(QString::fromUtf8(p->readAllStandardError()).contains(QString::fromUtf8(k.esperado)))
            << k.serial;
    }
}

// Two owners are needed: the port stays with root and the dialout group, while the program folder
// belongs to the user who runs the collector.
TEST_F(Programa, aSerialDeviceOfAGroupTheUserLacksNamesTheGroup) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the collector as another user";
    const QString casa = pasta.filePath("casa");
    ASSERT_TRUE(QDir().mkpath(casa));
    const QByteArray ini =
        "[Parametros Gerais]\r\nELocal=1\r\n[Localidade]\r\nOperadora=21\r\n[Comunicacao]\r\nSerial=" +
        QFile::encodeName(pasta.filePath("porta")) + "\r\n";
    escreve("casa/TARVEL.INI", ini);
    // An ordinary empty file can serve as the port, since the run is expected to be refused when
    // opening it.
    escreve("porta", "");
    // The device: the group dialout may read and write it, nobody else.
    ASSERT_EQ(::chown(QFile::encodeName(pasta.filePath("porta")).constData(), 0, 20), 0);
    QFile::setPermissions(pasta.filePath("porta"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    // The collector writes its configuration and creates its log folder here, so the folder and
    // the file must both belong to its user.
    ASSERT_EQ(::chown(QFile::encodeName(casa).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chown(QFile::encodeName(casa + "/TARVEL.INI").constData(), 65534, 65534), 0);
    // Others may pass through the folder to reach `casa` and `porta`, but not list it.
    QFile::setPermissions(pasta.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
    // Started by hand because inicia runs the program directly as the current user. TearDown
    // doesn't know this process; if an ASSERT leaves early, the QProcess destructor kills it.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KOLVANE_HOME", "XDG_RUNTIME_DIR"})
        env.remove(QString::fromLatin1(v));
    env.insert("HOME", "/nonexistent");
    p.setProcessEnvironment(env);
    // --clear-groups drops the groups inherited from root, so the process can't be in dialout by
    // inheritance.
    p.start("setpriv",
            {"--reuid=65534", "--regid=65534", "--clear-groups", binario(), "--unattended", "--home", casa});
    ASSERT_TRUE(p.waitForStarted(10000));
    const QString esperado =
        QStringLiteral("Não foi possível conectar com a ") + pasta.filePath("porta") +
        QStringLiteral(": permissão negada: o usuário nobody precisa pertencer ao grupo dialout");
    // log() reads the folder of the fixture; this run has its home, and so its log, one level down
    // in `casa`.
    auto logCasa = [&] {
        QFile f(casa + "/DADOS/LOG-" + QDate::currentDate().toString("MMyyyy") + ".DAT");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    EXPECT_TRUE(aguarda([&] { return logCasa().contains(esperado); })) << logCasa().toStdString();
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(20000));
}

// With a display the running collector is told and comes forward; the second start says so.
TEST_F(Programa, withADisplayASecondStartBringsTheRunningWindowForward) {
    // inicia removes both variables from the inherited environment and then adds these, so they
    // reach the program. With the offscreen platform no display server has to be running.
    QProcessEnvironment tela;
    tela.insert("DISPLAY", ":0");
    tela.insert("QT_QPA_PLATFORM", "offscreen"); // a display that Qt draws off screen
    QProcess* primeiro = inicia({"--unattended", "--home", pasta.path()}, tela);
    // The second start must find the first one already running, or it would become the collector
    // itself.
    ASSERT_TRUE(aguarda([&] { return log().contains(" -> Inicializando\n"); })) << log().toStdString();
    QProcess* segundo = inicia({"--unattended", "--home", pasta.path()}, tela, true);
    ASSERT_TRUE(segundo->waitForFinished(10000));
    EXPECT_EQ(segundo->exitCode(), 0);
    const QString erros = QString::fromUtf8(segundo->readAllStandardError());
    EXPECT_TRUE(erros.contains("esta execução termina e a janela dele vem à frente")) << erros.toStdString();
    EXPECT_EQ(primeiro->state(), QProcess::Running);
    ::kill(pid_t(primeiro->processId()), SIGTERM);
    ASSERT_TRUE(primeiro->waitForFinished(20000));
}
