#pragma once
// Where a test saves a picture of a window: docs/ of the source tree when KOLVANE_FOTOS=1 (the
// pictures the README shows, refreshed by `make fotos`), else a scratch folder, so that an
// ordinary test run leaves the checkout as it was.
#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace kolvane::teste {

inline QString destinoFoto(const QString& nome) {
    const QString pasta = qEnvironmentVariable("KOLVANE_FOTOS") == QLatin1String("1")
                              ? QStringLiteral(KOLVANE_SOURCE_DIR "/docs")
                              : QDir::tempPath() + QStringLiteral("/kolvane-fotos");
    QDir().mkpath(pasta);
    return pasta + QLatin1Char('/') + nome;
}

// What a picture of a shown window would show cut: the window larger than a 1366×768 screen, or
// a caption (button, box, label) narrower or shorter than its text needs or outside its window.
inline QStringList cortados(const QWidget& janela) {
    QStringList r;
    // The pictures in docs/ are taken on the screen `make fotos` sets up.
    if (qEnvironmentVariable("KOLVANE_FOTOS") == QLatin1String("1") && janela.screen() &&
        janela.screen()->geometry().size() != QSize(1366, 768))
        r << QStringLiteral("a tela (%1×%2)")
                 .arg(janela.screen()->geometry().width())
                 .arg(janela.screen()->geometry().height());
    if (janela.frameGeometry().width() > 1366 || janela.frameGeometry().height() > 768)
        r << QStringLiteral("a janela (%1×%2)")
                 .arg(janela.frameGeometry().width())
                 .arg(janela.frameGeometry().height());
    for (const QWidget* w : janela.findChildren<QWidget*>()) {
        const auto* b = qobject_cast<const QAbstractButton*>(w);
        const auto* l = qobject_cast<const QLabel*>(w);
        if ((!b && !(l && !l->wordWrap() && !l->text().isEmpty())) || !w->isVisibleTo(&janela))
            continue;
        const QString nome = b ? b->text() : l->text();
        const QSize precisa = w->minimumSizeHint().expandedTo(b ? w->sizeHint() : w->minimumSizeHint());
        if (w->width() < precisa.width() || w->height() < precisa.height())
            r << QStringLiteral("\"%1\" (%2×%3 de %4×%5)")
                     .arg(nome)
                     .arg(w->width())
                     .arg(w->height())
                     .arg(precisa.width())
                     .arg(precisa.height());
        const QRect naJanela(w->mapTo(&janela, QPoint(0, 0)), w->size());
        if (!janela.rect().contains(naJanela))
            r << QStringLiteral("\"%1\" fora da janela").arg(nome);
    }
    return r;
}

} // namespace kolvane::teste
