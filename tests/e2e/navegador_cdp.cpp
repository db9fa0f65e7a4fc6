/*
 * Starts a headless Chromium, finds its page through the HTTP list on the debugging port and then
 * drives that page by JSON commands over one WebSocket. inicia must succeed before any command is
 * sent, as it creates the socket that comando writes to; avalia, navega and foto all go through
 * comando. Waiting is done by espera, which keeps the Qt event loop turning so that socket replies
 * arrive while the caller blocks.
 */
#include "e2e/navegador_cdp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QThread>

namespace kolvane::e2e {
namespace {

// Tests pronto before the clock, so a condition already met succeeds even with ms at 0.
// processEvents is what delivers the WebSocket signals; with the sleep alone no reply would reach
// comando. The limit is looked at only between calls, so a slow pronto can run past it.
bool espera(const std::function<bool()>& pronto, int ms) {
    QElapsedTimer t;
    t.start();
    while (!pronto()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return true;
}

// A plain GET on loopback, for the browser's list of pages.
QByteArray pega(quint16 porta, const QByteArray& caminho) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, porta);
    if (!s.waitForConnected(3000))
        return {};
    s.write("GET " + caminho + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(porta) + "\r\n\r\n");
    QByteArray r;
    while (s.waitForReadyRead(3000)) {
        r += s.readAll();
        const int corpo = int(r.indexOf("\r\n\r\n"));
        if (corpo < 0)
            continue;
        // Stops at Content-Length rather than waiting for the server to close. The name is 15
        // characters long, hence i + 15, and the body starts 4 bytes after corpo: with corpo at 80
        // and a length of 10, r must hold 94 bytes. A match past corpo lies in the body and does
        // not count.
        const int i = int(r.toLower().indexOf("content-length:"));
        if (i >= 0 && i < corpo) {
            const qint64 tamanho = r.mid(i + 15, r.indexOf("\r\n", i) - i - 15).trimmed().toLongLong();
            if (r.size() - corpo - 4 >= tamanho)
                return r.mid(corpo + 4, tamanho);
        }
    }
    return {};
}

} // namespace

Navegador::Navegador() = default;

Navegador::~Navegador() {
    // The browser must be gone before the members are destroyed, because perfil_ deletes the
    // folder it writes to; a browser that ignores terminate for 5 seconds is killed.
    if (ws_)
        ws_->close();
    if (processo_.state() != QProcess::NotRunning) {
        processo_.terminate();
        if (!processo_.waitForFinished(5000)) {
            processo_.kill();
            processo_.waitForFinished(5000);
        }
    }
}

QString Navegador::programa() {
    for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (QFileInfo(QLatin1String(p)).isExecutable())
            return QLatin1String(p);
    return {};
}

bool Navegador::inicia(QString* erro) {
    processo_.setProcessChannelMode(QProcess::MergedChannels);
    processo_.setStandardOutputFile(perfil_.filePath(QStringLiteral("chromium.log")));
    // Port 0 lets Chromium choose a free port, which it writes to DevToolsActivePort in its
    // profile folder; the first line of that file is the number.
    processo_.start(programa(), {QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"),
                                 QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
                                 QStringLiteral("--remote-debugging-address=127.0.0.1"),
                                 QStringLiteral("--remote-debugging-port=0"),
                                 QStringLiteral("--user-data-dir=") + perfil_.path(),
                                 QStringLiteral("--window-size=1366,768"), QStringLiteral("about:blank")});
    const QString arquivoPorta = perfil_.filePath(QStringLiteral("DevToolsActivePort"));
    if (!espera([&] { return QFileInfo(arquivoPorta).size() > 0; }, 20000)) {
        *erro = QStringLiteral("o chromium não abriu a porta de depuração");
        return false;
    }
    QFile f(arquivoPorta);
    f.open(QIODevice::ReadOnly);
    const quint16 porta = quint16(f.readLine().trimmed().toUInt());
    QString url;
    // The result is not needed, as an empty url tells of the failure. A failed pega parses to an
    // empty array and is simply tried again.
    espera(
        [&] {
            for (const QJsonValue v : QJsonDocument::fromJson(pega(porta, "/json/list")).array())
                if (v.toObject().value(QStringLiteral("type")).toString() == QLatin1String("page"))
                    url = v.toObject().value(QStringLiteral("webSocketDebuggerUrl")).toString();
            return !url.isEmpty();
        },
        10000);
    if (url.isEmpty()) {
        *erro = QStringLiteral("o chromium não mostrou uma página");
        return false;
    }
    ws_ = std::make_unique<QWebSocket>();
    ws_->open(QUrl(url));
    if (!espera([&] { return ws_->state() == QAbstractSocket::ConnectedState; }, 10000)) {
        *erro = QStringLiteral("sem conexão com ") + url;
        return false;
    }
    comando(QStringLiteral("Page.enable"));
    comando(QStringLiteral("Runtime.enable"));
    return true;
}

QJsonObject Navegador::comando(const QString& metodo, const QJsonObject& parametros, int ms) {
    const int id = proximo_++;
    QJsonObject resposta;
    bool chegou = false;
    const auto conexao = QObject::connect(ws_.get(), &QWebSocket::textMessageReceived, [&](const QString& m) {
        const QJsonObject o = QJsonDocument::fromJson(m.toUtf8()).object();
        // Events carry no id, which reads as 0; ids start at 1, so an event or a late reply to an
        // earlier command is passed over.
        if (o.value(QStringLiteral("id")).toInt() != id)
            return;
        chegou = true;
        resposta = o.contains(QStringLiteral("error"))
                       ? QJsonObject{{QStringLiteral("erro"), o.value(QStringLiteral("error"))}}
                       : o.value(QStringLiteral("result")).toObject();
    });
    ws_->sendTextMessage(QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("id"), id},
                                                                     {QStringLiteral("method"), metodo},
                                                                     {QStringLiteral("params"), parametros}})
                                               .toJson(QJsonDocument::Compact)));
    if (!espera([&] { return chegou; }, ms))
        resposta = {{QStringLiteral("erro"), QStringLiteral("sem resposta a ") + metodo}};
    // The lambda holds references to locals of this call, so it must be disconnected before they
    // go out of scope.
    QObject::disconnect(conexao);
    return resposta;
}

QJsonValue Navegador::avalia(const QString& expressao, int ms) {
    const QJsonObject r = comando(QStringLiteral("Runtime.evaluate"),
                                  {{QStringLiteral("expression"), expressao},
                                   {QStringLiteral("awaitPromise"), true},
                                   {QStringLiteral("returnByValue"), true}},
                                  ms);
    // The inner result is the remote object of Runtime.evaluate. After an error or time-out it is
    // absent and the value comes back undefined, which toBool in navega reads as false.
    return r.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
}

bool Navegador::navega(const QString& url, int ms) {
    // The mark goes with the old document, so a complete state without it is the new one.
    avalia(QStringLiteral("window.__antiga = 1"));
    comando(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), url}});
    return espera(
        [&] {
            return avalia(
                       QStringLiteral("window.__antiga === undefined && document.readyState === 'complete'"))
                .toBool();
        },
        ms);
}

QByteArray Navegador::foto() {
    const QJsonObject r =
        comando(QStringLiteral("Page.captureScreenshot"), {{QStringLiteral("format"), "png"}});
    return QByteArray::fromBase64(r.value(QStringLiteral("data")).toString().toLatin1());
}

} // namespace kolvane::e2e
