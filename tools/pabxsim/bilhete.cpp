#include "tools/pabxsim/bilhete.h"

#include "platform/bytes.h"

namespace pabxsim {

// 32-byte ticket
//   0      bit 7 incoming, bits 0-6 trunk      16-17  start second counter (LE16)
//   1      party byte                          18-20  start second, minute, hour
//   2-15   28 digit nibbles, high first        21-23  day, month, year in century
//   24-25  end second counter (LE16)           26     category; 27-31 unused
// 16-byte ticket
//   0 trunk / incoming, 1 party, 2-8 13 digit nibbles (low nibble of 8: month), 9 day,
//   10-12 start h m s, 13-15 end h m s.

const char* nomeTipo(TipoBilhete t) {
    switch (t) {
    case TipoBilhete::Originada:
        return "originated";
    case TipoBilhete::Recebida:
        return "received";
    case TipoBilhete::NaoAtendida:
        return "unanswered";
    case TipoBilhete::Identificacao:
        return "identification";
    case TipoBilhete::Descartado:
        return "discarded";
    case TipoBilhete::Bruto:
        return "raw";
    }
    return "?";
}

namespace {

bool entrante(const Bilhete& b) {
    return b.tipo != TipoBilhete::Originada;
}

uint8_t byteParte(const Bilhete& b, int indiceRamal) {
    if (b.parte >= 0)
        return uint8_t(b.parte);
    switch (b.tipo) {
    case TipoBilhete::NaoAtendida:
        return 0x68;
    case TipoBilhete::Identificacao:
        return 0x69;
    case TipoBilhete::Descartado:
        return 0xFF;
    default:
        return uint8_t(indiceRamal >= 0 && indiceRamal < 0x60 ? indiceRamal : 0);
    }
}

// Digit nibbles: 1-9 themselves, 10 the digit 0, 0 no digit.
void poeDigitos(uint8_t* t, int nibbles, const QString& numero) {
    int k = 0;
    for (QChar c : numero) {
        if (k >= nibbles)
            break;
        if (!c.isDigit())
            continue;
        const int d = c.digitValue();
        const uint8_t n = uint8_t(d == 0 ? 10 : d);
        if (k % 2 == 0)
            t[k / 2] = uint8_t((t[k / 2] & 0x0F) | (n << 4));
        else
            t[k / 2] = uint8_t((t[k / 2] & 0xF0) | n);
        ++k;
    }
}

QString dois(int v) {
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

QString hms(int s) {
    return dois(s / 3600 % 100) + ':' + dois(s / 60 % 60) + ':' + dois(s % 60);
}

} // namespace

QByteArray codificaBilhete32(const Bilhete& b, int indiceRamal) {
    if (b.tipo == TipoBilhete::Bruto)
        return b.bruto.leftJustified(32, '\0', true);
    QByteArray r(32, '\0');
    auto* t = reinterpret_cast<uint8_t*>(r.data());
    t[0] = uint8_t((b.tronco & 0x7F) | (entrante(b) ? 0x80 : 0));
    t[1] = byteParte(b, indiceRamal);
    poeDigitos(t + 2, 28, b.numero);
    const QTime h = b.inicio.time();
    const QDate d = b.inicio.date();
    // A counter that cannot wrap during the call keeps the duration exact.
    const int contador = h.msecsSinceStartOfDay() / 1000 % 30000;
    const int dura = qBound(0, b.duracao, 35000);
    kolvane::poe16(t + 16, uint16_t(contador));
    t[18] = uint8_t(h.second());
    t[19] = uint8_t(h.minute());
    t[20] = uint8_t(h.hour());
    t[21] = uint8_t(d.day());
    t[22] = uint8_t(d.month());
    t[23] = uint8_t(d.year() % 100);
    kolvane::poe16(t + 24, uint16_t(contador + dura));
    t[26] = uint8_t(b.categoria);
    return r;
}

QByteArray codificaBilhete16(const Bilhete& b, int indiceRamal) {
    if (b.tipo == TipoBilhete::Bruto)
        return b.bruto.leftJustified(16, '\0', true);
    QByteArray r(16, '\0');
    auto* t = reinterpret_cast<uint8_t*>(r.data());
    t[0] = uint8_t((b.tronco & 0x7F) | (entrante(b) ? 0x80 : 0));
    t[1] = byteParte(b, indiceRamal);
    poeDigitos(t + 2, 13, b.numero);
    const QTime h = b.inicio.time();
    const QDate d = b.inicio.date();
    t[8] = uint8_t((t[8] & 0xF0) | (d.month() & 0x0F));
    t[9] = uint8_t(d.day());
    t[10] = uint8_t(h.hour());
    t[11] = uint8_t(h.minute());
    t[12] = uint8_t(h.second());
    const QTime fim = h.addSecs(b.duracao);
    t[13] = uint8_t(fim.hour());
    t[14] = uint8_t(fim.minute());
    t[15] = uint8_t(fim.second());
    return r;
}

QByteArray linhaArvo(const Bilhete& b) {
    if (b.tipo == TipoBilhete::Bruto) {
        QByteArray l = b.bruto;
        if (!l.endsWith('\r') && !l.endsWith('\n'))
            l += "\r\n";
        return l;
    }
    // [E]tt  rrrrr nnnnnnnnnnnnnnnnn hh:mm:ss hh:mm:ss dd/mm/yy, padded past 60 characters
    // because the receiver only ends a line at a carriage return after more than 60 bytes.
    const QChar marca = entrante(b) ? QLatin1Char('E') : QLatin1Char(' ');
    QString l = QString(marca) + dois(b.tronco % 100) + "  " +
                QString::number(b.ramal).leftJustified(5, QLatin1Char(' '), true) + ' ' +
                b.numero.left(17).leftJustified(17, QLatin1Char(' ')) + ' ' +
                b.inicio.time().toString("hh:mm:ss") + ' ' + hms(b.duracao) + ' ' +
                b.inicio.date().toString("dd/MM/yy");
    l = l.leftJustified(64, QLatin1Char(' ')) + "0000";
    return l.toLatin1() + "\r\n";
}

} // namespace pabxsim
