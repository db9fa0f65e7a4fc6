#pragma once
// One collector per program folder. A lock file stands for the named mutex and a local server
// for the broadcast message: a second start finds the lock held, connects, sends "KOLVANE" and
// ends. The lock lives in the program folder (or, when that cannot be written, in this user's
// private runtime folder) and the local server in the private runtime folder, so no other user
// can plant either.
#include <memory>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

namespace kolvane {

// "KOLVANE-" and the first 16 hex digits of the SHA-1 of the canonical folder path.
QString NomeInstancia(const QString& pastaPrograma);

enum class SituacaoInstancia {
    Assumida,     // this process is the folder's instance and now listens
    JaAtiva,      // a collector of this user runs on the folder; it has been sent the message
    OutroUsuario, // the lock belongs to another user: this start must not go on
};

class InstanciaUnica : public QObject {
    Q_OBJECT
public:
    explicit InstanciaUnica(const QString& pastaPrograma, QObject* pai = nullptr);
    ~InstanciaUnica() override;

    SituacaoInstancia assume();
    QString nome() const { return nome_; }
    QString arquivoTrava() const { return arquivoTrava_; }
    // Who holds the lock, after JaAtiva or OutroUsuario ("processo 123 (kolvane) do usuário x").
    QString dono() const { return dono_; }
    qint64 pidDono() const { return pidDono_; }
    // After JaAtiva: the running instance got the message.
    bool avisada() const { return avisada_; }

signals:
    // A later start announced itself.
    void outraInstancia();

private:
    bool travaVaziaAbandonada() const;

    QString pasta_;
    QString nome_;
    QString arquivoTrava_;
    QString dono_;
    qint64 pidDono_ = 0;
    bool avisada_ = false;
    std::unique_ptr<QLockFile> trava_;
    QLocalServer servidor_;
};

} // namespace kolvane
