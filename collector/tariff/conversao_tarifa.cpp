#include "collector/tariff/conversao_tarifa.h"

#include "collector/tariff/consultas_tarifa.h"

#include <cmath>

namespace kolvane {

double numeroVirgula(const QString& texto, bool* ok, QString* erro) {
    const QString t = texto.trimmed();
    bool certo = !t.isEmpty() && !t.contains(QLatin1Char('.'));
    double v = 0.0;
    if (certo) {
        QString c = t;
        c.replace(QLatin1Char(','), QLatin1Char('.'));
        v = c.toDouble(&certo);
        certo = certo && std::isfinite(v);
    }
    if (!certo) {
        v = 0.0;
        if (erro)
            *erro = QStringLiteral("'%1' não é um valor numérico válido").arg(texto);
    }
    if (ok)
        *ok = certo;
    return v;
}

QString formataValor(double v) {
    QString s = QString::number(v, 'f', 2);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s == QLatin1String("-0,00") ? QStringLiteral("0,00") : s;
}

QTime horaTexto(const QString& texto) {
    const QString t = texto.trimmed();
    QTime h = QTime::fromString(t, QStringLiteral("H:m:s"));
    if (!h.isValid())
        h = QTime::fromString(t, QStringLiteral("H:m"));
    if (!h.isValid())
        throw ErroTarifa(QStringLiteral("'%1' não é uma hora válida").arg(texto));
    return h;
}

} // namespace kolvane
