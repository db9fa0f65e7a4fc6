// The collector on a server without a screen or a person, through the real programs: what it
// says on standard error, how a start that cannot go on ends, and the small command-line rules
// of the collector, the admin program and the simulator.
#include "e2e/e2e_apoio.h"

#include "platform/ini.h"

#include <csignal>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QThread>

using namespace kolvane::e2e;

namespace {

// A code of -1 means that the program crashed or had to be killed. After a kill both texts are
// empty as well.
struct Saida {
    int codigo = -1;
    QString saida;
    QString erros;
};

// One run of a program of the build, without display, runtime folder or home.
Saida executa(const QString& programa, const QStringList& args, const QProcessEnvironment& extra = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // What the session running the tests sets must not change the outcome. JOURNAL_STREAM, for
    // one, is set by systemd for services whose output goes to the journal.
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KOLVANE_HOME", "XDG_RUNTIME_DIR",
                          "JOURNAL_STREAM"})
        env.remove(QString::fromLatin1(v));
    // Added after the removals, so a test can set even one of the removed variables.
    for (const QString& k : extra.keys())
        env.insert(k, extra.value(k));
    p.setProcessEnvironment(env);
    p.start(binario(programa), args);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(5000);
        return {};
    }
    // The exit code means something only after a normal end, so a crash becomes -1 and cannot pass
    // for an expected code.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// Qt's complaints about the session it was started in: none of them may reach the administrator.
void semQueixasDoQt(const QString& erros) {
    EXPECT_FALSE(erros.contains("XDG_RUNTIME_DIR")) << erros.toStdString();
    EXPECT_FALSE(erros.contains("Fontconfig", Qt::CaseInsensitive)) << erros.toStdString();
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class Headless : public ColetaE2E {};

} // namespace

// Uses no fixture, because each case needs a folder that kolvane-admin has not filled.
TEST(HeadlessInicio, aStartThatCannotGoOnSaysWhyOnStandardErrorAndEndsWithItsOwnCode) {
    if (!QFile::exists(binario("kolvane")))
        GTEST_SKIP() << "kolvane not built";
    // prepara receives a new empty folder and puts the broken configuration in it. motivo is only
    // the beginning of the message, since a path may follow.
    struct Caso {
        const char* nome;
        std::function<void(const QDir&)> prepara;
        int codigo;
        const char* motivo;
    } casos[] = {
        {"no configuration", [](const QDir&) {}, 3, "<3>kolvane: o arquivo de configuração não existe: "},
        {"configuration is a folder", [](const QDir& d) { d.mkdir("TARVEL.INI"); }, 3,
         "<3>kolvane: o arquivo de configuração não pode ser lido: "},
        {"garbage",
         [](const QDir& d) {
             QFile f(d.filePath("TARVEL.INI"));
             f.open(QIODevice::WriteOnly);
             // The explicit length carries the zero bytes, at which a plain C string would end.
             // The literal is split after \x7f because the E would otherwise be read as another
             // hexadecimal digit.
             f.write(QByteArray("\x7f"
                                "ELF\x02\x01\x01\0\0garbage without any section\n",
                                36));
         },
         3, "<3>kolvane: o arquivo de configuração não tem nenhuma seção: "},
        {"locality not finished",
         [](const QDir& d) {
             QFile f(d.filePath("TARVEL.INI"));
             f.open(QIODevice::WriteOnly);
             // This file can be read and has a section, so it passes the checks that end with 3
             // and stops at the unfinished locality with 4.
             f.write("[Comunicacao]\nModelo=Jalde 3\n");
         },
         4, "<3>kolvane: A configuração do programa Tarvel não foi concluída."},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        QTemporaryDir pasta;
        k.prepara(QDir(pasta.path()));
        const Saida s = executa("kolvane", {"--unattended", "--home", pasta.path()});
        EXPECT_EQ(s.codigo, k.codigo);
        EXPECT_TRUE(s.erros.contains(QString::fromUtf8(k.motivo))) << s.erros.toStdString();
        // The refusal has to come before any database is created in the folder.
        EXPECT_FALSE(QFile::exists(pasta.filePath("DADOS/dados.db")));
        semQueixasDoQt(s.erros);
    }

    // A configuration that cannot be written: the words of the operation log, on standard error
    // too, since the log may be just as unwritable. Root writes through mode bits, so the file
    // is a view of the process's own environment.
    QTemporaryDir pasta;
    // /proc/self leads each process to its own environment, so the collector reads as its
    // configuration the variables it was started with.
    ASSERT_TRUE(QFile::link("/proc/self/environ", pasta.filePath("TARVEL.INI")));
    // The write is really tried. If it succeeds on this system, the rest would prove nothing and
    // is skipped.
    if (kolvane::ArquivoIni(pasta.filePath("TARVEL.INI")).escreveTexto("Comunicacao", "Carrega", "0"))
        GTEST_SKIP() << "cannot make the configuration unwritable here";
    QProcessEnvironment env;
    // The leading line feed puts the first section at the start of a line, away from the
    // variable's name. [Fim] closes the real sections, so variables that follow in the environment
    // do not fall into Localidade.
    env.insert("KOLVANE_TESTE_INI", "\n[Parametros Gerais]\nELocal=1\n[Localidade]\nOperadora=21\n[Fim]\n");
    const Saida s = executa("kolvane", {"--unattended", "--home", pasta.path()}, env);
    // The code 1 tells this end from the 3 and 4 above: the configuration was readable and
    // complete, but could not be written.
    EXPECT_EQ(s.codigo, 1);
    EXPECT_TRUE(s.erros.contains("<3>Não é possível gravar informações (write protected)\n"))
        << s.erros.toStdString();
}

TEST(HeadlessLinhaDeComando, missingValuesNameTheOptionHelpWorksEverywhereAndALinkIntoNowhereIsRefused) {
    for (const char* p : {"kolvane", "kolvane-admin", "pabxsim"})
        if (!QFile::exists(binario(p)))
            GTEST_SKIP() << p << " not built";
    QTemporaryDir pasta;
    const QString semPasta = pasta.filePath("nao-existe/pabx");
    // Another option after --home does not count as its value, and neither does an empty one after
    // the equals sign. The admin program ends with 3 for a missing --home but with 2 for a missing
    // --de of retarifa.
    struct Caso {
        const char* programa;
        QStringList args;
        int codigo;
        const char* texto; // in standard error, or standard output for help
    } casos[] = {
        {"kolvane", {"-h"}, 0, "--unattended"},
        {"kolvane", {"--home"}, 2, "falta o valor de --home"},
        {"kolvane", {"--home", "--unattended"}, 2, "falta o valor de --home"},
        {"kolvane", {"--home="}, 2, "falta o valor de --home"},
        {"kolvane-admin", {"-h"}, 0, "status"},
        {"kolvane-admin", {"status", "--home"}, 3, "falta o valor de --home"},
        {"kolvane-admin", {"--home", "--json", "status"}, 3, "falta o valor de --home"},
        {"kolvane-admin", {"retarifa", "--home", pasta.path(), "--de"}, 2, "falta o valor de --de"},
        {"pabxsim", {"-h"}, 0, "--pty-link"},
        {"pabxsim", {"--model"}, 2, "--model"},
        {"pabxsim", {"--pty-link", semPasta, "--generate", "1"}, 2, "nao-existe"},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(k.programa, k.args.join(' ')).toStdString());
        const Saida s = executa(k.programa, k.args);
        EXPECT_EQ(s.codigo, k.codigo) << s.erros.toStdString();
        // Help is an answer and belongs on standard output; refusals belong on standard error.
        // Looking in the other stream would hide a text sent to the wrong place.
        EXPECT_TRUE((k.codigo == 0 ? s.saida : s.erros).contains(QString::fromUtf8(k.texto)))
            << s.saida.toStdString() << s.erros.toStdString();
    }
    // Refusing the link must not create the folder that was missing.
    EXPECT_FALSE(QFileInfo::exists(pasta.filePath("nao-existe")));
}

TEST_F(Headless, serialRunSaysWhatItDoesOnStandardErrorKeepsAskingWithIntervalZeroAndSighupEndsInOrder) {
    // Eight seconds before the full hour, so that the hourly count comes up during the test. The
    // calls, 600 to 400 seconds back, begin between 10:49 and 10:54 and fall within that hour.
    const QProcessEnvironment relogio = relogioFalso("2026-12-18 10:59:52");
    // A value the collector does not accept; the messages checked below say that 01 seg is used
    // instead.
    define("Comunicacao", "Intervalo", "0 seg");
    iniciaSimulador("kind=originated ext=201 trunk=1 number=32221234 start=-600 duration=30\n"
                    "kind=originated ext=202 trunk=1 number=32225678 start=-500 duration=40\n"
                    "kind=received ext=203 trunk=2 number=1133334444 start=-400 duration=50\n",
                    {}, relogio);
    erroColetor = "kolvane.err";
    QProcessEnvironment env = relogio;
    env.insert("HOME", pasta.filePath("sem-casa")); // a service account without a home
    iniciaColetor(env);
    ASSERT_TRUE(aguardaLigacoes(3)) << logOperacao().toStdString() << errosColetor().toStdString();
    // A countdown of 0 never ran out: the exchange was never asked again.
    const int antes = contadores().value("no_tickets");
    // The first count is taken after all three calls have arrived. Two more empty answers are
    // required, since a single one might come from a request already under way.
    EXPECT_TRUE(aguarda([&] { return contadores().value("no_tickets") >= antes + 2; }, 10000))
        << diario().toStdString();

    // The same wording must appear on standard error and in the operation log. Only the former
    // carries the level in front, as systemd reads it: <6> for information, <4> for a warning.
    const QString subida =
        "Comunicação com o PABX estabelecida: Jalde 1 ou Jalde 2 (modelo 14) em " + caminho("pabx");
    const QString intervalo = "Intervalo de coleta \"0 seg\" inválido: usando 01 seg";
    EXPECT_TRUE(errosColetor().contains("<6>" + subida + "\n")) << errosColetor().toStdString();
    EXPECT_TRUE(errosColetor().contains("<4>" + intervalo + "\n")) << errosColetor().toStdString();
    // Without the false clock the full hour could be almost an hour away, so the hourly line is
    // checked only with it.
    if (!relogio.isEmpty()) {
        EXPECT_TRUE(aguarda([&] { return errosColetor().contains("Ligações armazenadas"); }, 15000));
        EXPECT_TRUE(errosColetor().contains("<6>Ligações armazenadas: 3 na última hora, 3 hoje\n"))
            << errosColetor().toStdString();
    }
    // The same events in the operation log, besides the lines it always had.
    const QString log = logOperacao();
    // Exactly one of each, although the exchange has been asked several times by now: the events
    // are logged when they happen, not at every round.
    for (const QString& l : {QString("Inicializando"), subida, intervalo})
        EXPECT_EQ(log.count(" -> " + l + "\n"), 1) << l.toStdString() << "\n" << log.toStdString();

    EXPECT_EQ(sinalizaColetor(SIGHUP), 0);
    // Picks the last two lines. Ten lines trimmed at the end hold nine line feeds, so mid(8) gives
    // the ninth and the tenth.
    const QStringList fim = logOperacao().trimmed().split('\n').mid(-1 + logOperacao().trimmed().count('\n'));
    ASSERT_EQ(fim.size(), 2) << logOperacao().toStdString();
    EXPECT_TRUE(fim[0].endsWith(" -> Ligações armazenadas: 3 nesta execução, 3 hoje"))
        << fim[0].toStdString();
    EXPECT_TRUE(fim[1].endsWith(" -> Encerrando (End Session)")) << fim[1].toStdString();
    semQueixasDoQt(errosColetor());
    // The home folder that did not exist must not have been created by the run.
    EXPECT_FALSE(QFileInfo::exists(caminho("sem-casa")));
}

// The simulator is started by hand here, as iniciaSimulador would wait for a terminal link that a
// TCP run does not make. The settings replace those of SetUp.
TEST_F(Headless, aClosedCtiConnectionIsSaidOnceAndTheLossNamesItsAlert) {
    const int porta = portaLivre();
    ASSERT_GT(porta, 0);
    define("Comunicacao", "ZUNI", "1");
    define("Comunicacao", "Modelo", "Jalde 3 ou Jalde 4");
    define("Comunicacao", "IP", "127.0.0.1");
    define("Comunicacao", "Porta", QString::number(porta));
    define("Comunicacao", "IntervaloJalde3", "1");
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.setStandardOutputFile(QProcess::nullDevice());
    sim.start(binario("pabxsim"),
              {"--tcp", QString::number(porta), "--model", "15", "--generate", "2", "--quiet"});
    ASSERT_TRUE(sim.waitForStarted(10000));
    erroColetor = "kolvane.err";
    iniciaColetor();
    // The same address must appear in the message of success and, further down, in the one about
    // the closed connection.
    const QString via = QStringLiteral(" via ZUNI B 127.0.0.1:%1").arg(porta);
    ASSERT_TRUE(aguarda([&] { return errosColetor().contains("Comunicação com o PABX estabelecida"); }))
        << errosColetor().toStdString() << logOperacao().toStdString();
    EXPECT_TRUE(errosColetor().contains("(modelo 15)" + via + "\n")) << errosColetor().toStdString();

    ::kill(pid_t(sim.processId()), SIGTERM); // the server goes away and closes the connection
    ASSERT_TRUE(sim.waitForFinished(10000));
    QThread::msleep(1500); // a second look finds nothing new
    ASSERT_TRUE(aguarda([&] { return errosColetor().contains("Comunicação com o PABX perdida"); }))
        << errosColetor().toStdString();
    const QString e = errosColetor();
    // The text stops at the colon because the reason after it is not fixed. A count of 1 shows
    // that later looks at the closed connection stay silent.
    EXPECT_EQ(e.count(QStringLiteral("<4>Conexão com o ZUNI B (127.0.0.1:%1): ").arg(porta)), 1)
        << e.toStdString();
    EXPECT_TRUE(e.contains("<4>Nao há conexão com o ZUNI B\n")) << e.toStdString();
    // The loss repeats the words of the alert before it, so the line explains itself when read
    // alone.
    EXPECT_TRUE(e.contains("<4>Comunicação com o PABX perdida: Nao há conexão com o ZUNI B\n"))
        << e.toStdString();
    // Losing the exchange must not end the collector: this fails unless it is still running and
    // then ends with code 0.
    encerraColetor();
}

TEST_F(Headless, anUnusableArchiveDatabaseIsSaidOnceWithItsRecoveryLogNotOncePerCall) {
    // The -wal and -shm files belong to the old database and must go with it, so that SQLite finds
    // nothing but the text written next.
    for (const char* f : {"BILHETES/bilhetes.db", "BILHETES/bilhetes.db-wal", "BILHETES/bilhetes.db-shm"})
        QFile::remove(caminho(f));
    // SQLite does not read a file's content when opening it, so a file that is no database shows
    // itself only at the first real access.
    escreveArquivo("BILHETES/bilhetes.db", "isto nao e um banco de dados\n");
    iniciaSimulador("kind=originated ext=201 trunk=1 number=32221234 start=-600 duration=30\n"
                    "kind=originated ext=202 trunk=1 number=32225678 start=-500 duration=40\n"
                    "kind=received ext=203 trunk=2 number=1133334444 start=-400 duration=50\n");
    erroColetor = "kolvane.err";
    iniciaColetor();
    // The calls are still expected in LIGTMP, which lies in the other database, DADOS/dados.db.
    ASSERT_TRUE(aguardaLigacoes(3)) << logOperacao().toStdString() << errosColetor().toStdString();
    encerraColetor();
    const QString e = errosColetor();
    // The name carries month and year: in December 2026 it is RBK-122026.DAT.
    const QString rbk = "DADOS/RBK-" + QDate::currentDate().toString("MMyyyy") + ".DAT";
    // One line for each of the three calls, so none was lost with the archive.
    EXPECT_EQ(linhasArquivo(rbk).size(), 3);
    // With three calls, a message given per call would be counted three times here and in the next
    // check.
    EXPECT_EQ(e.count("<3>Falha ao conectar o banco de dados DBBilhetes"), 1) << e.toStdString();
    EXPECT_EQ(e.count("<3>Banco de dados DBBilhetes indisponível (LIG"), 1) << e.toStdString();
    EXPECT_TRUE(e.contains("; as ligações vão para o log de recuperação " + rbk + "\n")) << e.toStdString();
    EXPECT_FALSE(e.contains("gravação em")) << e.toStdString(); // no line per call
}
