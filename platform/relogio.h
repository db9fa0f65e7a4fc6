#pragma once
// The one clock of the process. Every read of the date and time goes through here so that
// tests can set it; production uses the system clock.
#include <chrono>
#include <QDateTime>

namespace kolvane {

class Relogio {
public:
    virtual ~Relogio() = default;
    virtual QDateTime agora() const = 0;
    // Milliseconds on a clock that never steps back, for spacing and timeouts: the date may jump.
    virtual qint64 monotonicoMs() const = 0;
};

class RelogioSistema : public Relogio {
public:
    QDateTime agora() const override { return QDateTime::currentDateTime(); }
    qint64 monotonicoMs() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

// A clock that tests set and advance by hand.
class RelogioManual : public Relogio {
public:
    explicit RelogioManual(QDateTime inicio = QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0)))
        : momento_(std::move(inicio)) {}
    QDateTime agora() const override { return momento_; }
    qint64 monotonicoMs() const override { return decorrido_; }
    // Setting the date moves only the date, as a step of the system clock would.
    void define(const QDateTime& m) { momento_ = m; }
    void avanca(qint64 ms) {
        momento_ = momento_.addMSecs(ms);
        decorrido_ += ms;
    }

private:
    QDateTime momento_;
    qint64 decorrido_ = 0;
};

// Installs the clock the process reads; nullptr restores the system clock.
void instalaRelogio(Relogio* relogio);
Relogio& relogio();
inline QDateTime Agora() {
    return relogio().agora();
}
inline QDate Hoje() {
    return relogio().agora().date();
}

} // namespace kolvane
