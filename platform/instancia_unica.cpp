#include "platform/instancia_unica.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

namespace kolvane {

QString NomeInstancia(const QString& pastaPrograma) {
    QFileInfo f(pastaPrograma);
    const QString canonica = f.canonicalFilePath().isEmpty() ? f.absoluteFilePath() : f.canonicalFilePath();
    const QByteArray h = QCryptographicHash::hash(canonica.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("KOLVANE-") + QString::fromLatin1(h.left(16));
}

InstanciaUnica::InstanciaUnica(const QString& pastaPrograma, QObject* pai)
    : QObject(pai), nome_(NomeInstancia(pastaPrograma)) {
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

bool InstanciaUnica::assume() {
    // The lock sits in the temporary folder: the program folder may be read-only, and that
    // case must still reach its own message.
    trava_ = std::make_unique<QLockFile>(QDir::temp().filePath(nome_ + QStringLiteral(".lock")));
    trava_->setStaleLockTime(0);
    if (!trava_->tryLock(0)) {
        QLocalSocket s;
        s.connectToServer(nome_);
        if (s.waitForConnected(1000)) {
            s.write("KOLVANE");
            s.waitForBytesWritten(1000);
            s.disconnectFromServer();
        }
        trava_.reset();
        return false;
    }
    QLocalServer::removeServer(nome_); // a socket left by an instance that died
    servidor_.setSocketOptions(QLocalServer::UserAccessOption);
    servidor_.listen(nome_);
    return true;
}

} // namespace kolvane
