#pragma once
// SIGTERM, SIGINT and SIGHUP (the terminal or the session went away) become a Qt signal on the main thread
// (self-pipe and socket notifier), so the collector ends its session in order instead of dying inside a
// handler.
#include <memory>
#include <QObject>
#include <QSocketNotifier>

namespace kolvane {

class SinaisEncerramento : public QObject {
    Q_OBJECT
public:
    explicit SinaisEncerramento(QObject* pai = nullptr);
    ~SinaisEncerramento() override;

signals:
    void pedidoEncerramento(int sinal);

private:
    std::unique_ptr<QSocketNotifier> notificador_;
};

} // namespace kolvane
