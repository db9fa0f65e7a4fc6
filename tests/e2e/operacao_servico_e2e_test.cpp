// The collector as a service: READY and watchdog pings on a socket the test listens on, the status
// file it keeps, and `kolvane-admin status` reading it with the exit codes monitoring expects.
#include "e2e/e2e_apoio.h"

#include <cstring>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kolvane::e2e;

namespace {

// The service manager's end of the notification socket.
class Gerente {
public:
    // The socket is bound here, so a Gerente must exist before the collector starts; notifications
    // sent before anyone reads wait in it.
    Gerente() {
        // Datagrams keep each notification apart, one per recv. Non-blocking lets mensagens stop
        // when the queue is empty instead of hanging the test, and close-on-exec keeps the
        // descriptor out of programs started later.
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        caminho_ = dir_.filePath(QStringLiteral("notify")).toLocal8Bit();
        std::memcpy(a.sun_path, caminho_.constData(), size_t(caminho_.size()));
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    }
    ~Gerente() { ::close(fd_); }
    QProcessEnvironment ambiente(int watchdogMs) const {
        QProcessEnvironment e;
        e.insert(QStringLiteral("NOTIFY_SOCKET"), QString::fromLocal8Bit(caminho_));
        // The variable is in microseconds: 400 ms becomes 400000.
        e.insert(QStringLiteral("WATCHDOG_USEC"), QString::number(watchdogMs * 1000));
        return e;
    }
    // Reads what arrived; all messages so far.
    const QList<QByteArray>& mensagens() {
        char b[4096];
        ssize_t n;
        // An empty queue makes recv return -1, which ends the loop. Messages are only ever added,
        // so counts cover the whole life of the object.
        while ((n = ::recv(fd_, b, sizeof(b), 0)) > 0)
            mensagens_ << QByteArray(b, int(n));
        return mensagens_;
    }
    int conta(const QByteArray& prefixo) {
        int k = 0;
        // Reads the socket first, so the count is up to date. Matching the start alone accepts a
        // message that has further lines after the prefix.
        for (const QByteArray& m : mensagens())
            k += m.startsWith(prefixo);
        return k;
    }

private:
    QTemporaryDir dir_;
    QByteArray caminho_;
    int fd_ = -1;
    QList<QByteArray> mensagens_;
};

struct Saida {
    int codigo = -1;
    QString texto;
};

// Standard error is merged in, so with --json stray text of any kind would break the parse in the
// tests.
Saida status(const QString& home, const QStringList& extra = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(binario(QStringLiteral("kolvane-admin")),
            QStringList{QStringLiteral("status"), QStringLiteral("--home"), home} + extra);
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

class Servico : public ColetaE2E {};

TEST_F(Servico, readyAfterStartUpWatchdogPingsAndAStatusThatSaysCollecting) {
    Gerente gerente;
    const QString hoje = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    iniciaSimulador(
        QStringLiteral("kind=originated ext=201 trunk=1 number=32221234 start=%1T10:00:00 duration=125\n"
                       "kind=originated ext=202 trunk=1 number=33331234 start=%1T10:05:00 duration=61\n")
            .arg(hoje));
    EXPECT_EQ(status(pasta.path()).codigo, 2) << "not started yet";
    iniciaColetor(gerente.ambiente(400));
    // The count never goes back down, so a second READY seen by then would make this wait fail.
    ASSERT_TRUE(aguarda([&] { return gerente.conta("READY=1") == 1; })) << logOperacao().toStdString();
    EXPECT_TRUE(logOperacao().contains("Inicializando")) << "READY comes after the start-up sequence";
    ASSERT_TRUE(aguardaLigacoes(2));
    ASSERT_TRUE(aguarda([&] { return gerente.conta("WATCHDOG=1") >= 3; }, 10000));
    // The count may already be above 3. Counting on from here asks for at least three more pings,
    // so with 3 seen it waits for 6.
    const int pulsos = gerente.conta("WATCHDOG=1");
    ASSERT_TRUE(aguarda([&] { return gerente.conta("WATCHDOG=1") > pulsos + 2; }, 10000))
        << "pings go on from the main cycle while it collects";
    // The file written at READY already tells that the link is up; the day's calls come with the
    // next write, a minute later (the count itself is a unit test's).
    const Saida s = status(pasta.path(), {QStringLiteral("--json")});
    ASSERT_EQ(s.codigo, 0) << s.texto.toStdString();
    const QJsonObject j = QJsonDocument::fromJson(s.texto.toUtf8()).object();
    EXPECT_EQ(j.value("situacao").toString(), "coletando");
    EXPECT_TRUE(j.value("enlaceAtivo").toBool());
    EXPECT_EQ(j.value("modelo").toString(), "Jalde 1 ou Jalde 2");
    const Saida texto = status(pasta.path());
    EXPECT_EQ(texto.codigo, 0);
    EXPECT_TRUE(texto.texto.startsWith("KOLVANE OK: coletando")) << texto.texto.toStdString();
    EXPECT_TRUE(texto.texto.contains("Enlace: ativo, modelo Jalde 1 ou Jalde 2"))
        << texto.texto.toStdString();
    // The same command that answered 0 while the collector ran must answer 2 once it has stopped.
    encerraColetor();
    const Saida parado = status(pasta.path());
    EXPECT_EQ(parado.codigo, 2) << parado.texto.toStdString();
    EXPECT_TRUE(parado.texto.contains("não está em execução")) << parado.texto.toStdString();
}

// The status command on files the collector did not write whole, or wrote long ago.
TEST_F(Servico, statusExitCodesForMissingHalfWrittenStaleAndDownStates) {
    // A whole file ends with Fim=1, which the half-written case cuts off. Only time, process and
    // link vary, so the cases built here depart from the good file in one thing at a time.
    auto arquivo = [&](const QDateTime& gravado, qint64 pid, bool enlace) {
        return QStringLiteral(
                   "[Estado]\nPID=%1\nGravado=%2\nIntervalo=60\nEnlace=%3\nModelo=Jalde 1 ou Jalde 2\n"
                   "ModeloPABX=3\nPorta=/dev/ttyS1\nUltimoBilhete=\nUltimoRamal=\nUltimoDestino=\n"
                   "LigacoesHoje=0\nValorHoje=0.00\nLinhasRecuperacao=0\nFilaIntegracao=0\n"
                   "UltimoAlerta=\nUltimoAlertaEm=\nFim=1\n")
            .arg(pid)
            .arg(gravado.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")))
            .arg(enlace ? 1 : 0)
            .toUtf8();
    };
    const QDateTime agora = QDateTime::currentDateTime();
    const qint64 vivo = qint64(::getpid()); // this test's own process stands for a running collector
    const QByteArray inteiro = arquivo(agora, vivo, true);
    struct Caso {
        const char* nome;
        QByteArray conteudo; // empty: no file
        int codigo;
        const char* texto;
    };
    // The stale file is 600 seconds old against an interval of 60, with a live process, so its age
    // alone decides. The pid of the last case is above the Linux limit of 4194304, so no process
    // can have it, and that file is fresh.
    const std::vector<Caso> casos{
        {"missing", {}, 2, "não existe"},
        {"collecting", inteiro, 0, "coletando"},
        {"link down", arquivo(agora, vivo, false), 1, "enlace inativo"},
        {"half written", inteiro.left(inteiro.size() / 2), 2, "incompleto"},
        {"garbage", QByteArray("\x01\x02 lixo"), 2, "ilegível"},
        {"stale", arquivo(agora.addSecs(-600), vivo, true), 2, "desatualizado"},
        {"process gone", arquivo(agora, 999999999, true), 2, "não está em execução"},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        // Removed each time, so no case reads what the one before left and the missing one finds
        // nothing.
        QFile::remove(caminho(QStringLiteral("DADOS/ESTADO.TXT")));
        if (!k.conteudo.isEmpty())
            escreveArquivo(QStringLiteral("DADOS/ESTADO.TXT"), k.conteudo);
        const Saida s = status(pasta.path());
        EXPECT_EQ(s.codigo, k.codigo) << s.texto.toStdString();
        EXPECT_TRUE(s.texto.contains(QString::fromUtf8(k.texto))) << s.texto.toStdString();
        const Saida j = status(pasta.path(), {QStringLiteral("--json")});
        EXPECT_EQ(j.codigo, k.codigo);
        // The code must be the same in the JSON as on exit; -1 makes a missing key or unparsable
        // text fail rather than pass as 0.
        EXPECT_EQ(QJsonDocument::fromJson(j.texto.toUtf8()).object().value("codigo").toInt(-1), k.codigo);
    }
    // A folder that does not exist and an unknown option end with 3, apart from the 2 of a
    // collector in trouble.
    EXPECT_EQ(status(caminho(QStringLiteral("nao-existe"))).codigo, 3);
    EXPECT_EQ(status(pasta.path(), {QStringLiteral("--outra")}).codigo, 3);
}

} // namespace
