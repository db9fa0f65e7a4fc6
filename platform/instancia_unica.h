#pragma once
// One collector per program folder. A lock file stands for the named mutex and a local server
// for the broadcast message: a second start finds the lock held, connects, sends "KOLVANE" and
// ends. The names carry a hash of the folder so two installations do not collide.
#include <memory>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

namespace kolvane {

// "KOLVANE-" and the first 16 hex digits of the SHA-1 of the canonical folder path.
QString NomeInstancia(const QString& pastaPrograma);

class InstanciaUnica : public QObject {
    Q_OBJECT
public:
    explicit InstanciaUnica(const QString& pastaPrograma, QObject* pai = nullptr);
    ~InstanciaUnica() override;

    // True when this process is the one instance of the folder (and now listens). False when
    // another instance runs: it has been sent the message.
    bool assume();
    QString nome() const { return nome_; }

signals:
    // A later start announced itself; the collector installs no action for it.
    void outraInstancia();

private:
    QString nome_;
    std::unique_ptr<QLockFile> trava_;
    QLocalServer servidor_;
};

} // namespace kolvane
