#pragma once
// A real headless browser (Debian's chromium) driven over its DevTools protocol on loopback: load a
// page, run script in it, take its picture. Skips cleanly where no chromium is installed.
#include <memory>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QWebSocket>

namespace kolvane::e2e {

class Navegador {
public:
    Navegador();
    ~Navegador();
    static QString programa(); // empty when none is installed
    bool inicia(QString* erro);
    // One protocol command; its "result", or an object with "erro" on failure or time-out.
    QJsonObject comando(const QString& metodo, const QJsonObject& parametros = {}, int ms = 10000);
    // The value of a script expression in the page (promises awaited).
    QJsonValue avalia(const QString& expressao, int ms = 10000);
    // Loads `url` and waits until the document is complete.
    bool navega(const QString& url, int ms = 15000);
    QByteArray foto(); // PNG of the viewport

private:
    QTemporaryDir perfil_;
    QProcess processo_;
    std::unique_ptr<QWebSocket> ws_;
    int proximo_ = 1;
};

} // namespace kolvane::e2e
