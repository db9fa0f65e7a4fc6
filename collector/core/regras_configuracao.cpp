/*
 * Turns the raw text of single settings into seconds, port names, folders and dates. The functions
 * share no state and can be called in any order, though what NomePortaSerial returns is a form
 * DispositivoPadrao takes, and DescricaoPorta then joins the two results for messages. Text that
 * does not convert shows in the result: a cleared flag, an empty device, the caller's default date
 * or a null date and time.
 */
#include "collector/core/regras_configuracao.h"

#include <limits>

#include <QRegularExpression>

namespace kolvane {

int SegundosIntervalo(const QString& intervalo, bool* ok) {
    const QString t = intervalo.trimmed();
    const int espaco = t.indexOf(QLatin1Char(' '));
    const QString numero = espaco < 0 ? t : t.left(espaco);
    const QString unidade = espaco < 0 ? QString() : t.mid(espaco + 1).trimmed();
    bool valido = false;
    const int n = numero.toInt(&valido);
    if (ok)
        *ok = valido && n >= 0;
    if (!valido || n < 0)
        return 0;
    // The unit must match exactly, in lower case: "2 hora" gives 7200, while "5 MIN" falls through
    // to factor 1 and gives 5.
    const qint64 fator = unidade == QLatin1String("min") ? 60 : unidade == QLatin1String("hora") ? 3600 : 1;
    // Counted in 50 ms ticks later on: a value that would not fit does not convert.
    if (qint64(n) * fator > std::numeric_limits<int>::max() / 20) {
        if (ok)
            *ok = false;
        return 0;
    }
    return int(n * fator);
}

QString NomePortaSerial(const QString& valor) {
    const QString t = valor.trimmed();
    if (t.isEmpty())
        return QStringLiteral("COM2");
    if (t.startsWith(QLatin1Char('/')))
        return t;
    // The suite's rule is for its "COMn" names; a Linux device name cut to four characters
    // ("ttyU") would name nothing.
    if (!t.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return t;
    return t.left(4);
}

QString DispositivoPadrao(const QString& nomePorta) {
    if (nomePorta.startsWith(QLatin1Char('/')))
        return nomePorta;
    if (nomePorta.startsWith(QLatin1String("tty")) && !nomePorta.contains(QLatin1Char('/')))
        return QStringLiteral("/dev/") + nomePorta;
    static const QRegularExpression com(QStringLiteral("^COM([0-9]+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(nomePorta);
    if (!m.hasMatch())
        return {};
    const int n = m.captured(1).toInt();
    // "COM1" gives /dev/ttyS0. "COM0", or a number too big for toInt (which then returns 0), gives
    // an empty string.
    return n >= 1 ? QStringLiteral("/dev/ttyS%1").arg(n - 1) : QString();
}

QString DescricaoPorta(const QString& nomePorta, const QString& dispositivo) {
    if (dispositivo.isEmpty() || dispositivo == nomePorta)
        return nomePorta;
    return nomePorta + QStringLiteral(" (") + dispositivo + QLatin1Char(')');
}

QString LimpaIP(const QString& valor) {
    QString r = valor;
    r.remove(QLatin1Char(' '));
    return r.left(20);
}

QString NormalizaPasta(const QString& valor) {
    QString r = valor.trimmed();
    if (!r.isEmpty() && !r.endsWith(QLatin1Char('/')) && !r.endsWith(QLatin1Char('\\')))
        r += QLatin1Char('/');
    return r;
}

QDate LeData(const QString& valor, const QDate& padrao) {
    const QString t = valor.trimmed();
    QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid())
        d = QDate::fromString(t, QStringLiteral("d/M/yyyy"));
    if (!d.isValid()) {
        d = QDate::fromString(t, QStringLiteral("dd/MM/yy"));
        // Qt reads a two-digit year as 19xx, so "05/03/24" comes out as 1924 and is moved to 2024;
        // "05/03/50" stays in 1950.
        if (d.isValid() && d.year() < 1950)
            d = d.addYears(100);
    }
    return d.isValid() ? d : padrao;
}

QDateTime LeDataHora(const QString& valor) {
    const QString t = valor.trimmed();
    // The first format that fits the whole text wins; a date alone gives midnight of that day.
    for (const char* formato :
         {"dd/MM/yyyy hh:mm:ss", "dd/MM/yyyy hh:mm", "d/M/yyyy h:mm:ss", "dd/MM/yyyy"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(formato));
        if (dt.isValid())
            return dt;
    }
    return {};
}

} // namespace kolvane
