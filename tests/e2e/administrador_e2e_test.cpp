// What an administrator and a monitoring check see of a collector that runs but cannot do its
// whole work: `kolvane-admin status` and DADOS/ESTADO.TXT against the real programs.
#include "e2e/e2e_apoio.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>

#include <sys/stat.h>
#include <unistd.h>

using namespace kolvane::e2e;

namespace {

struct Saida {
    int codigo = -1;
    QString texto;
};

Saida status(const QString& home, const QStringList& extra = {}, const QStringList& antes = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList args = QStringList{QStringLiteral("status"), QStringLiteral("--home"), home} + extra;
    if (antes.isEmpty())
        p.start(binario(QStringLiteral("kolvane-admin")), args);
    else
        p.start(antes.first(), antes.mid(1) + QStringList{binario(QStringLiteral("kolvane-admin"))} + args);
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

QJsonObject json(const QString& home) {
    return QJsonDocument::fromJson(status(home, {QStringLiteral("--json")}).texto.toUtf8()).object();
}

QString hoje() {
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

QString duasLigacoes() {
    return QStringLiteral("kind=originated ext=201 trunk=1 number=32221234 start=%1T10:00:00 duration=125\n"
                          "kind=originated ext=202 trunk=1 number=33331234 start=%1T10:05:00 duration=61\n")
        .arg(hoje());
}

class Administrador : public ColetaE2E {};

// DBDados replaced by a file that is not a database: the calls wait in LIGTMP-PEND.DAT, and the
// tariff data never loaded. A check that said "OK" there let the site run blind.
TEST_F(Administrador, aDatabaseThatIsNotOneAndTariffsNotLoadedMakeAWarning) {
    escreveArquivo(QStringLiteral("DADOS/dados.db"),
                   QByteArray("isto não é um banco de dados\n").repeated(200));
    QFile::remove(caminho(QStringLiteral("DADOS/dados.db-wal")));
    QFile::remove(caminho(QStringLiteral("DADOS/dados.db-shm")));
    iniciaSimulador(duasLigacoes());
    iniciaColetor();
    ASSERT_TRUE(aguarda([&] { return json(pasta.path()).value("pendentesLigTmp").toInt() == 2; }, 30000))
        << status(pasta.path()).texto.toStdString() << logOperacao().toStdString();
    const Saida s = status(pasta.path());
    EXPECT_EQ(s.codigo, 1) << s.texto.toStdString();
    EXPECT_TRUE(s.texto.startsWith("KOLVANE AVISO: coletando com falhas")) << s.texto.toStdString();
    EXPECT_TRUE(s.texto.contains("Falha: DBDados: ")) << s.texto.toStdString();
    EXPECT_TRUE(s.texto.contains("file is not a database")) << "the cause, not only the symptom";
    EXPECT_TRUE(s.texto.contains("Falha: Tarifas: ")) << s.texto.toStdString();
    const QJsonObject j = json(pasta.path());
    EXPECT_EQ(j.value("codigo").toInt(), 1);
    EXPECT_TRUE(j.value("falhas").toObject().contains("DBDados"));
    EXPECT_TRUE(j.value("falhas").toObject().contains("Tarifas"));
    encerraColetor();
}

// The demo stored its calls and the file still said "Ligações hoje: 0" a minute later; after the
// end it said the link was up.
TEST_F(Administrador, theStatusFileFollowsStoredCallsAndTheEndOfTheSession) {
    iniciaSimulador(duasLigacoes());
    iniciaColetor();
    ASSERT_TRUE(aguardaLigacoes(2));
    // Within a few seconds, far less than the minute of the regular write.
    ASSERT_TRUE(aguarda([&] { return json(pasta.path()).value("ligacoesHoje").toInt() == 2; }, 15000))
        << status(pasta.path()).texto.toStdString();
    const Saida coletando = status(pasta.path());
    EXPECT_EQ(coletando.codigo, 0) << coletando.texto.toStdString();
    EXPECT_TRUE(coletando.texto.contains("Último bilhete: ")) << coletando.texto.toStdString();
    EXPECT_TRUE(coletando.texto.contains("ramal 202")) << coletando.texto.toStdString();
    encerraColetor();
    const Saida fim = status(pasta.path());
    EXPECT_EQ(fim.codigo, 2) << fim.texto.toStdString();
    EXPECT_TRUE(fim.texto.contains("Enlace: inativo")) << fim.texto.toStdString();
    EXPECT_TRUE(fim.texto.contains("Ligações hoje: 2")) << fim.texto.toStdString();
}

// PortaServidor held by another program: the service post, the text commands and the bridge are
// gone, and the collector looked healthy.
TEST_F(Administrador, aNotificationServerThatCannotListenIsSaidOnceAndWarned) {
    QTcpServer ocupante;
    ASSERT_TRUE(ocupante.listen(QHostAddress::LocalHost, 0));
    define(QStringLiteral("Comunicacao"), QStringLiteral("PortaServidor"),
           QString::number(ocupante.serverPort()));
    erroColetor = QStringLiteral("erros.txt");
    iniciaSimulador(duasLigacoes());
    iniciaColetor();
    ASSERT_TRUE(aguardaLigacoes(2));
    ASSERT_TRUE(aguarda([&] { return json(pasta.path()).value("falhas").toObject().contains("Servidor"); }))
        << status(pasta.path()).texto.toStdString();
    const Saida s = status(pasta.path());
    EXPECT_EQ(s.codigo, 1) << s.texto.toStdString();
    EXPECT_TRUE(s.texto.contains(
        QStringLiteral("Falha: Servidor: não foi possível escutar na porta %1").arg(ocupante.serverPort())))
        << s.texto.toStdString();
    encerraColetor();
    EXPECT_EQ(errosColetor().count(QStringLiteral("Servidor de notificação: não foi possível escutar")), 1)
        << errosColetor().toStdString();
    EXPECT_EQ(logOperacao().count(QStringLiteral("Servidor de notificação: não foi possível escutar")), 1);
}

// Runs `programa` as the user nobody; empty when this test cannot switch users.
QStringList comoNobody() {
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty())
        return {};
    return {QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--")};
}

void entregaANobody(const QString& pasta) {
    QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody"), pasta});
}

// Mode 555 with every file inside writable: the collector ran as if nothing were wrong.
TEST_F(Administrador, aProgramFolderThatTakesNoNewFileEndsWithExitCodeOne) {
    const QStringList nobody = comoNobody();
    if (nobody.isEmpty())
        GTEST_SKIP() << "needs root and runuser to run the collector as an unprivileged user";
    entregaANobody(pasta.path());
    ASSERT_EQ(::chmod(QFile::encodeName(pasta.path()).constData(), 0555), 0);
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "HOME"})
        env.remove(QString::fromLatin1(v));
    p.setProcessEnvironment(env);
    p.start(nobody.first(),
            nobody.mid(1) + QStringList{binario(QStringLiteral("kolvane")), QStringLiteral("--unattended"),
                                        QStringLiteral("--home"), pasta.path()});
    const bool terminou = p.waitForFinished(30000);
    ::chmod(QFile::encodeName(pasta.path()).constData(), 0700);
    if (!terminou) {
        p.kill();
        p.waitForFinished(5000);
    }
    ASSERT_TRUE(terminou) << "the collector went on in a folder it cannot write";
    const QString erros = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << erros.toStdString();
    EXPECT_TRUE(erros.contains("Não é possível gravar informações (write protected): a pasta do programa"))
        << erros.toStdString();
}

// The package's folder is 0750: a monitoring user outside its group read "does not exist".
TEST_F(Administrador, aFolderTheCheckMayNotReadIsUnreadableNotMissing) {
    const QStringList nobody = comoNobody();
    if (nobody.isEmpty())
        GTEST_SKIP() << "needs root and runuser to run the check as an unprivileged user";
    QDir(caminho(QStringLiteral("loja1"))).mkpath(QStringLiteral("DADOS"));
    ASSERT_EQ(::chmod(QFile::encodeName(pasta.path()).constData(), 0750), 0);
    const Saida s = status(caminho(QStringLiteral("loja1")), {}, nobody);
    EXPECT_EQ(s.codigo, 2) << s.texto.toStdString();
    EXPECT_TRUE(s.texto.contains("KOLVANE CRÍTICO: ilegível")) << s.texto.toStdString();
    EXPECT_TRUE(s.texto.contains("sem permissão")) << s.texto.toStdString();
    const Saida j = status(caminho(QStringLiteral("loja1")), {QStringLiteral("--json")}, nobody);
    EXPECT_EQ(j.codigo, 2);
    EXPECT_EQ(QJsonDocument::fromJson(j.texto.toUtf8()).object().value("situacao").toString(), "ilegível");
    EXPECT_EQ(
        status(QDir::tempPath() + QStringLiteral("/kolvane-sem-pasta-%1").arg(::getpid()), {}, nobody).codigo,
        3)
        << "a folder that is truly not there stays a bad command line";
}

// The disk filled while the collector ran: the status file stays whole, and the check names the
// full disk from what it can read (it said "ilegível" of an empty file).
TEST_F(Administrador, aFullDiskKeepsTheStatusFileAndTheCheckSaysSo) {
    const QString dados = caminho(QStringLiteral("DADOS"));
    const QString copia = caminho(QStringLiteral("DADOS-copia"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), dados, copia}), 0);
    if (::geteuid() != 0 ||
        QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=8m"), QStringLiteral("tmpfs"), dados}) != 0)
        GTEST_SKIP() << "cannot mount a small filesystem here (needs root)";
    struct Desmonta {
        ColetaE2E* t;
        QString d;
        ~Desmonta() { QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), d}); }
    } desmonta{this, dados};
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("sh"),
                          {QStringLiteral("-c"), QStringLiteral("cp -a '%1'/. '%2'/").arg(copia, dados)}),
        0);
    erroColetor = QStringLiteral("erros.txt");
    iniciaSimulador(duasLigacoes());
    iniciaColetor();
    ASSERT_TRUE(aguardaLigacoes(2));
    ASSERT_TRUE(aguarda([&] { return json(pasta.path()).value("ligacoesHoje").toInt() == 2; }, 15000));
    QFile enche(dados + QStringLiteral("/enche"));
    ASSERT_TRUE(enche.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray bloco(64 * 1024, 'x');
    while (enche.write(bloco) == bloco.size()) {
    }
    const QByteArray bloquinho(512, 'x');
    while (enche.write(bloquinho) == bloquinho.size()) {
    }
    encerraColetor(); // the end of the session tries to write the file, and cannot
    EXPECT_TRUE(errosColetor().contains("Não foi possível gravar o arquivo de estado"))
        << errosColetor().toStdString();
    const QByteArray arquivo = leArquivo(QStringLiteral("DADOS/ESTADO.TXT"));
    EXPECT_TRUE(arquivo.contains("LigacoesHoje=2\n")) << arquivo.toStdString();
    EXPECT_TRUE(arquivo.endsWith("Fim=1\n")) << arquivo.toStdString();
    const Saida s = status(pasta.path());
    EXPECT_EQ(s.codigo, 2) << s.texto.toStdString();
    EXPECT_TRUE(s.texto.contains("Falha: Disco: disco cheio")) << s.texto.toStdString();
    EXPECT_FALSE(s.texto.contains("ilegível")) << s.texto.toStdString();
    enche.remove();
}

} // namespace
