#include "platform/instancia_unica.h"

#include "platform/ambiente_qt.h"
#include "platform/relogio.h"

#include <pwd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <sys/stat.h>
#include <unistd.h>

namespace kolvane {
namespace {

QString nomeUsuario(uid_t uid) {
    if (const passwd* p = ::getpwuid(uid))
        return QString::fromLocal8Bit(p->pw_name);
    return QString::number(uid);
}

// The owner of a path, or -1 when it cannot be seen.
long donoDe(const QString& caminho) {
    struct stat s {};
    return ::stat(QFile::encodeName(caminho).constData(), &s) == 0 ? long(s.st_uid) : -1;
}

} // namespace

QString NomeInstancia(const QString& pastaPrograma) {
    QFileInfo f(pastaPrograma);
    const QString canonica = f.canonicalFilePath().isEmpty() ? f.absoluteFilePath() : f.canonicalFilePath();
    const QByteArray h = QCryptographicHash::hash(canonica.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("KOLVANE-") + QString::fromLatin1(h.left(16));
}

InstanciaUnica::InstanciaUnica(const QString& pastaPrograma, QObject* pai)
    : QObject(pai), pasta_(pastaPrograma), nome_(NomeInstancia(pastaPrograma)) {
    connect(&servidor_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = servidor_.nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, s, [s] { s->readAll(); });
            emit outraInstancia();
        }
    });
}

InstanciaUnica::~InstanciaUnica() {
    servidor_.close();
}

// A process killed between creating the lock and writing its line leaves a file nobody can
// read; with no pid in it the lock never goes stale, and every later start would refuse the
// folder. Ours, unreadable and older than any write in progress could be: abandoned.
bool InstanciaUnica::travaVaziaAbandonada() const {
    qint64 pid = 0;
    QString maquina, programa;
    if (trava_->getLockInfo(&pid, &maquina, &programa) || donoDe(arquivoTrava_) != long(::geteuid()))
        return false;
    const QDateTime mudou = QFileInfo(arquivoTrava_).lastModified();
    return mudou.isValid() && mudou.secsTo(Agora()) >= 5;
}

SituacaoInstancia InstanciaUnica::assume() {
    const QString privada = PastaExecucaoPrivada();
    arquivoTrava_ = QDir(pasta_).filePath(QStringLiteral(".kolvane.lock"));
    trava_ = std::make_unique<QLockFile>(arquivoTrava_);
    trava_->setStaleLockTime(0);
    bool assumida = trava_->tryLock(0);
    if (!assumida && trava_->error() == QLockFile::PermissionError) {
        // A folder this user cannot write still has to reach its own message at start; the
        // private runtime folder keeps the one-instance rule for this user meanwhile.
        if (privada.isEmpty()) {
            trava_.reset();
            assumida = true;
        } else {
            arquivoTrava_ = QDir(privada).filePath(nome_ + QStringLiteral(".lock"));
            trava_ = std::make_unique<QLockFile>(arquivoTrava_);
            trava_->setStaleLockTime(0);
            assumida = trava_->tryLock(0);
        }
    }
    if (!assumida && trava_ && trava_->error() == QLockFile::LockFailedError && travaVaziaAbandonada())
        assumida = trava_->removeStaleLockFile() && trava_->tryLock(0);
    const QString socket = privada.isEmpty() ? QString() : QDir(privada).filePath(nome_);
    if (assumida) {
        if (!socket.isEmpty()) {
            QLocalServer::removeServer(socket); // a socket left by an instance that died
            servidor_.setSocketOptions(QLocalServer::UserAccessOption);
            servidor_.listen(socket);
        }
        return SituacaoInstancia::Assumida;
    }

    qint64 pid = 0;
    QString maquina, programa;
    const bool lida = trava_->getLockInfo(&pid, &maquina, &programa);
    trava_.reset();
    pidDono_ = lida ? pid : 0;
    const long donoArquivo = donoDe(arquivoTrava_);
    const long donoProcesso = lida ? donoDe(QStringLiteral("/proc/%1").arg(pid)) : -1;
    const long eu = long(::geteuid());
    if (!lida) {
        dono_ =
            QStringLiteral("um processo que não se pode identificar (trava %1 ilegível, do usuário %2)")
                .arg(arquivoTrava_, donoArquivo >= 0 ? nomeUsuario(uid_t(donoArquivo)) : QStringLiteral("?"));
        return SituacaoInstancia::OutroUsuario;
    }
    const long quem = donoProcesso >= 0 && donoProcesso != eu ? donoProcesso : donoArquivo;
    dono_ = QStringLiteral("processo %1 (%2) do usuário %3")
                .arg(pid)
                .arg(programa, quem >= 0 ? nomeUsuario(uid_t(quem)) : QStringLiteral("?"));
    // Only a lock this user wrote for a process of this user means "already running here".
    if (donoArquivo != eu || (donoProcesso >= 0 && donoProcesso != eu))
        return SituacaoInstancia::OutroUsuario;
    if (!socket.isEmpty()) {
        QLocalSocket s;
        s.connectToServer(socket);
        if (s.waitForConnected(1000)) {
            s.write("KOLVANE");
            avisada_ = s.waitForBytesWritten(1000);
            s.disconnectFromServer();
        }
    }
    return SituacaoInstancia::JaAtiva;
}

} // namespace kolvane
