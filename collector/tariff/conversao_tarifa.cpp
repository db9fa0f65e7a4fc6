/*
 * Converts between the tariff's text forms and values; numeroVirgula reports a bad number through
 * ok and erro, while horaTexto throws, so its callers need a handler above them.
 */
#include "collector/tariff/conversao_tarifa.h"

#include "collector/tariff/consultas_tarifa.h"

#include <cmath>

namespace kolvane {

double numeroVirgula(const QString& texto, bool* ok, QString* erro) {
    const QString t = texto.trimmed();
    // A point is refused because the comma becomes one below: 1.234 would otherwise be read as a
    // little over one.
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
    // A small negative such as -0.004 rounds to -0,00; the sign is dropped.
    return s == QLatin1String("-0,00") ? QStringLiteral("0,00") : s;
}

QTime horaTexto(const QString& texto) {
    // Parsed by hand: this runs twice per priced call and the format parser is slow.
    const QStringView t = QStringView(texto).trimmed();
    int partes[3] = {0, 0, 0};
    int n = 0, digitos = 0;
    bool certo = !t.isEmpty();
    for (QChar ch : t) {
        if (ch == QLatin1Char(':')) {
            // Each colon needs a digit before it, and a third one ends the loop before partes[3]
            // could be written.
            certo = certo && digitos > 0 && n < 2;
            ++n;
            digitos = 0;
        } else if (digitos < 2 && ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) {
            partes[n] = partes[n] * 10 + (ch.unicode() - u'0');
            ++digitos;
        } else if (ch.isDigit() && digitos < 2) {
            partes[n] = partes[n] * 10 + ch.digitValue();
            ++digitos;
        } else {
            certo = false;
        }
        if (!certo)
            break;
    }
    // 8:05 passes with zero seconds; 8 alone and 8: fail.
    certo = certo && digitos > 0 && n >= 1;
    const QTime h = certo ? QTime(partes[0], partes[1], partes[2]) : QTime();
    if (!h.isValid())
        throw ErroTarifa(QStringLiteral("'%1' não é uma hora válida").arg(texto));
    return h;
}

} // namespace kolvane
