/*
 * Prepares a temporary program folder, starts the simulated exchange and the collector as child
 * processes on it, and reads back what they leave there. SetUp has kolvane-admin fill the folder
 * and then writes the settings that join both programs at one path, the link "pabx". Tests
 * normally start the simulator first, which makes that link, and then the collector. Nothing is
 * exchanged with the children directly except signals: progress is seen by polling the statistics
 * file, the logs and the databases through aguarda. Reads of things that do not exist yet
 * therefore give empty results, so that polling can begin early.
 */
#include "e2e/e2e_apoio.h"

#include "platform/ini.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QThread>
#include <QUuid>

#include <csignal>

namespace kolvane::e2e {

QString binario(const QString& nome) {
    QString pasta = qEnvironmentVariable("KOLVANE_BIN_DIR");
    if (pasta.isEmpty())
        pasta = QCoreApplication::applicationDirPath();
    return pasta + QLatin1Char('/') + nome;
}

// Port 0 lets the system pick a number. The listener closes on return, which frees the port for
// the program that will be given it.
quint16 portaLivre() {
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}

// The condition is tested before the clock, so it runs at least once even with ms at 0, and a
// condition already true returns without sleeping. A slow condition can stretch the wait beyond
// ms.
bool aguarda(const std::function<bool()>& pronto, int ms) {
    QElapsedTimer t;
    t.start();
    while (!pronto()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(50);
    }
    return true;
}

namespace {

// One connection per query, under a name of its own, so the collector's files are never held.
template <typename F> void comBase(const QString& arquivo, F&& f) {
    const QString nome = QStringLiteral("e2e-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        // The inner block destroys this handle before removeDatabase, which Qt requires to be
        // called with no handle or query of the connection left. f must not keep either of them.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nome);
        db.setDatabaseName(arquivo);
        // The collector may be writing at the same moment, so a locked database is retried for up
        // to 3 seconds before the statement fails.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000"));
        if (db.open())
            f(db);
        else
            ADD_FAILURE() << "cannot open " << arquivo.toStdString() << ": "
                          << db.lastError().text().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(nome);
}

} // namespace

void ColetaE2E::SetUp() {
    // A skip in SetUp keeps the test body from running, so a partial build shows skipped tests and
    // not failures.
    for (const char* p : {"kolvane", "pabxsim", "kolvane-admin"})
        if (!QFile::exists(binario(QString::fromLatin1(p))))
            GTEST_SKIP() << p << " not built at " << binario(QString::fromLatin1(p)).toStdString();
    ASSERT_TRUE(pasta.isValid());
    QProcess admin;
    admin.setProcessChannelMode(QProcess::MergedChannels);
    admin.start(binario(QStringLiteral("kolvane-admin")),
                {QStringLiteral("demo"), QStringLiteral("--home"), pasta.path()});
    ASSERT_TRUE(admin.waitForFinished(60000));
    ASSERT_EQ(admin.exitCode(), 0) << admin.readAll().toStdString();
    // The PLANO libraries are taken from beside the collector's binary and put into the program
    // folder.
    const QDir bin(QFileInfo(binario(QStringLiteral("kolvane"))).absolutePath());
    for (const QString& so : bin.entryList({QStringLiteral("PLANO*.so")}, QDir::Files))
        ASSERT_TRUE(QFile::copy(bin.filePath(so), pasta.filePath(so)));
    // The collector opens this path as its serial port, and iniciaSimulador passes the same path
    // to --pty-link. Both must stay equal.
    define(QStringLiteral("Comunicacao"), QStringLiteral("Serial"), caminho(QStringLiteral("pabx")));
    define(QStringLiteral("Comunicacao"), QStringLiteral("Modelo"), QStringLiteral("Jalde 1 ou Jalde 2"));
    define(QStringLiteral("Comunicacao"), QStringLiteral("ZUNI"), QStringLiteral("0"));
    define(QStringLiteral("Comunicacao"), QStringLiteral("Integracao"), QStringLiteral("1"));
    define(QStringLiteral("Comunicacao"), QStringLiteral("Intervalo"), QStringLiteral("01 seg"));
    // Collectors of tests run side by side: each listens on a port of its own.
    define(QStringLiteral("Comunicacao"), QStringLiteral("PortaServidor"), QString::number(portaLivre()));
    // Remains false when SetUp left early through a skip or one of its own ASSERTs.
    pronto = true;
}

// A last resort for tests that did not end their programs themselves. It kills without an orderly
// end and checks nothing; pointers are null for programs never started.
void ColetaE2E::TearDown() {
    for (auto* p : {&coletor_, &simulador_}) {
        if (*p && (*p)->state() != QProcess::NotRunning) {
            (*p)->kill();
            (*p)->waitForFinished(5000);
        }
    }
}

// An ASSERT in a helper leaves only the helper. The test records the failure but goes on, here as
// in the other void helpers.
void ColetaE2E::define(const QString& secao, const QString& chave, const QString& valor) {
    ASSERT_TRUE(ArquivoIni(caminho(QStringLiteral("TARVEL.INI"))).escreveTexto(secao, chave, valor));
}

QString ColetaE2E::leIni(const QString& secao, const QString& chave) const {
    return ArquivoIni(caminho(QStringLiteral("TARVEL.INI"))).leTexto(secao, chave);
}

// Replaces the whole content. The folder in the path must already exist, since opening a file does
// not create it.
void ColetaE2E::escreveArquivo(const QString& relativo, const QByteArray& conteudo) {
    QFile f(caminho(relativo));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(conteudo);
}

// A file that is missing or cannot be opened reads as empty, the same as an empty one.
QByteArray ColetaE2E::leArquivo(const QString& relativo) const {
    QFile f(caminho(relativo));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "a\r\nb\n" gives "a" and "b": the empty piece after the last line end is dropped, and so an
// empty file gives an empty list. Blank lines in the middle stay.
QStringList ColetaE2E::linhasArquivo(const QString& relativo) const {
    QStringList l = QString::fromUtf8(leArquivo(relativo)).split(QLatin1Char('\n'));
    for (QString& s : l)
        if (s.endsWith(QLatin1Char('\r')))
            s.chop(1);
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

void ColetaE2E::executaDados(const QString& sql) {
    comBase(caminho(QStringLiteral("DADOS/dados.db")), [&](QSqlDatabase& db) {
        // The text is cut at each semicolon, so a value inside a statement must not contain one. A
        // statement that fails does not stop the ones after it.
        for (const QString& s : sql.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (s.trimmed().isEmpty())
                continue;
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(s)) << s.toStdString() << ": " << q.lastError().text().toStdString();
        }
    });
}

QList<Linha> ColetaE2E::consulta(const QString& base, const QString& sql) const {
    QList<Linha> linhas;
    comBase(caminho(base), [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        // A failed query gives an empty list without failing the test, so pollers may ask before a
        // table exists.
        if (!q.exec(sql))
            return;
        while (q.next()) {
            Linha l;
            const QSqlRecord r = q.record();
            for (int i = 0; i < r.count(); ++i)
                l.insert(r.fieldName(i).toUpper(), q.value(i));
            linhas << l;
        }
    });
    return linhas;
}

// Gives -1 when the query failed, which keeps it apart from a table with 0 rows.
int ColetaE2E::contaLinhas(const QString& base, const QString& tabela) const {
    const QList<Linha> l = consulta(base, QStringLiteral("SELECT COUNT(*) AS N FROM ") + tabela);
    return l.isEmpty() ? -1 : l.first().value(QStringLiteral("N")).toInt();
}

namespace {

// Takes the first library found among the usual places. With none, the result stays empty, and
// tests use that to leave out checks that need the false clock.
QProcessEnvironment comFaketime(const QString& faketime) {
    QProcessEnvironment env;
    for (const char* lib :
         {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
          "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1", "/usr/lib/faketime/libfaketime.so.1"}) {
        if (QFile::exists(QString::fromLatin1(lib))) {
            env.insert(QStringLiteral("LD_PRELOAD"), QString::fromLatin1(lib));
            env.insert(QStringLiteral("FAKETIME"), faketime);
            // Programs started by the preloaded one carry on with its clock instead of beginning
            // again at the start moment.
            env.insert(QStringLiteral("FAKETIME_DONT_RESET"), QStringLiteral("1"));
            break;
        }
    }
    return env;
}

} // namespace

// The @ sets a starting point from which the clock runs on; without it the time would stand still.
QProcessEnvironment relogioFalso(const QString& momento) {
    return comFaketime(QLatin1Char('@') + momento);
}

// A factor of 10 gives "+0 x10": no shift of the present time, ten times its speed.
QProcessEnvironment relogioAcelerado(int fator) {
    return comFaketime(QStringLiteral("+0 x") + QString::number(fator));
}

std::unique_ptr<QProcess> ColetaE2E::inicia(const QString& programa, const QStringList& args,
                                            const QProcessEnvironment& ambiente, const QString& erro) {
    auto p = std::make_unique<QProcess>();
    // The order matters: the test's environment first, then the display variables are taken out,
    // then ambiente, which can override anything, even bring back a removed variable.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KOLVANE_HOME"})
        env.remove(QString::fromLatin1(v));
    for (const QString& k : ambiente.keys())
        env.insert(k, ambiente.value(k));
    p->setProcessEnvironment(env);
    // Forwarding and a file exclude each other. Without a file the program's complaints appear
    // among the test's own output.
    p->setProcessChannelMode(erro.isEmpty() ? QProcess::ForwardedErrorChannel : QProcess::SeparateChannels);
    if (!erro.isEmpty())
        p->setStandardErrorFile(erro);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->start(programa, args);
    EXPECT_TRUE(p->waitForStarted(10000)) << programa.toStdString();
    return p;
}

void ColetaE2E::iniciaSimulador(const QString& roteiro, const QStringList& extra,
                                const QProcessEnvironment& ambiente) {
    escreveArquivo(QStringLiteral("roteiro.txt"), roteiro.toUtf8());
    // Figures left by an earlier simulator could say that nothing is pending and let
    // aguardaLigacoes finish too soon.
    QFile::remove(caminho(QStringLiteral("pabxsim.stats")));
    QStringList args{QStringLiteral("--pty-link"), caminho(QStringLiteral("pabx")),
                     QStringLiteral("--script"),   caminho(QStringLiteral("roteiro.txt")),
                     QStringLiteral("--stats"),    caminho(QStringLiteral("pabxsim.stats")),
                     QStringLiteral("--log"),      caminho(QStringLiteral("pabxsim.log"))};
    // A test that names its own family gets neither default, so it has to give the model as well
    // if it needs one.
    if (!extra.contains(QStringLiteral("--family")))
        args << QStringLiteral("--family") << QStringLiteral("framed") << QStringLiteral("--model")
             << QStringLiteral("14");
    simulador_ = inicia(binario(QStringLiteral("pabxsim")), args + extra, ambiente);
    // exists follows the link, so this waits for a link that leads to a live terminal and not just
    // for its name.
    ASSERT_TRUE(aguarda([&] { return QFileInfo::exists(caminho(QStringLiteral("pabx"))); }, 10000))
        << "the simulator made no link";
}

QMap<QString, int> ColetaE2E::contadores() const {
    QMap<QString, int> m;
    for (const QString& l : linhasArquivo(QStringLiteral("pabxsim.stats"))) {
        // "pending=3" becomes the key pending with 3. Lines without a name before the equals sign
        // are ignored.
        const int i = l.indexOf(QLatin1Char('='));
        if (i > 0)
            m.insert(l.left(i), l.mid(i + 1).toInt());
    }
    return m;
}

void ColetaE2E::encerraSimulador() {
    if (!simulador_ || simulador_->state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(simulador_->processId()), SIGTERM);
    EXPECT_TRUE(simulador_->waitForFinished(10000));
    // The link is gone once the program ended; a restart makes a new one.
    QFile::remove(caminho(QStringLiteral("pabx")));
}

// Returns once the process has started, not once it is ready; callers poll for the effect they
// need.
void ColetaE2E::iniciaColetor(const QProcessEnvironment& ambiente) {
    coletor_ = inicia(binario(QStringLiteral("kolvane")),
                      {QStringLiteral("--unattended"), QStringLiteral("--home"), pasta.path()}, ambiente,
                      erroColetor.isEmpty() ? QString() : caminho(erroColetor));
}

// Unlike encerraColetor it records no test failure. The -1 also covers a collector that was not
// running, did not end within 20 seconds or crashed.
int ColetaE2E::sinalizaColetor(int sinal) {
    if (!coletor_ || coletor_->state() != QProcess::Running)
        return -1;
    ::kill(pid_t(coletor_->processId()), sinal);
    if (!coletor_->waitForFinished(20000) || coletor_->exitStatus() != QProcess::NormalExit)
        return -1;
    return coletor_->exitCode();
}

QString ColetaE2E::errosColetor() const {
    return erroColetor.isEmpty() ? QString() : QString::fromUtf8(leArquivo(erroColetor));
}

void ColetaE2E::encerraColetor() {
    ASSERT_TRUE(coletor_);
    ASSERT_EQ(coletor_->state(), QProcess::Running) << "the collector ended by itself:\n"
                                                    << logOperacao().toStdString();
    ::kill(pid_t(coletor_->processId()), SIGTERM);
    ASSERT_TRUE(coletor_->waitForFinished(20000));
    EXPECT_EQ(coletor_->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(coletor_->exitCode(), 0);
}

bool ColetaE2E::aguardaLigacoes(int n, int ms) {
    return aguarda(
        [&] {
            const QMap<QString, int> k = contadores();
            // The default of -1 keeps a statistics file not yet written from passing as nothing
            // pending. The database is opened only once the exchange has handed over everything.
            return k.value(QStringLiteral("pending"), -1) == 0 &&
                   contaLinhas(QStringLiteral("DADOS/dados.db"), QStringLiteral("LIGTMP")) >= n;
        },
        ms);
}

QString ColetaE2E::logOperacao() const {
    QString s;
    const QDir d(caminho(QStringLiteral("DADOS")));
    for (const QString& n : d.entryList({QStringLiteral("LOG-*.DAT")}, QDir::Files, QDir::Name))
        s += QString::fromUtf8(leArquivo(QStringLiteral("DADOS/") + n));
    return s;
}

QString ColetaE2E::diario() const {
    return QString::fromUtf8(leArquivo(QStringLiteral("pabxsim.log")));
}

} // namespace kolvane::e2e
