#pragma once
// Drives a modal window in a test: once a visible top-level widget of type T appears (the modal
// loop that shows it is running), `f` runs on it. The watch ends with the guard.
#include <functional>
#include <memory>
#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace kolvane::teste {

class Vigia {
public:
    Vigia() = default;
    Vigia(const Vigia&) = delete;
    Vigia& operator=(const Vigia&) = delete;
    ~Vigia() { timer_.stop(); }
    template <typename T> void quandoAbrir(std::function<void(T&)> f) {
        timer_.disconnect();
        vezes = 0;
        QObject::connect(&timer_, &QTimer::timeout, [this, f] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                T* d = qobject_cast<T*>(w);
                if (!d || !d->isVisible())
                    continue;
                timer_.stop();
                ++vezes;
                f(*d);
                return;
            }
        });
        timer_.start(10);
    }
    int vezes = 0;

private:
    QTimer timer_;
};

} // namespace kolvane::teste
