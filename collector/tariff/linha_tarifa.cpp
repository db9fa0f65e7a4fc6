/*
 * Converts dates, doubles and short texts to and from the little-endian bytes a price library
 * reads, and builds tariff rows out of them. LinhaTarifa::monta writes each field at its offset in
 * the C struct and the readers go back to the same places, so a layout change must reach both
 * sides.
 */
#include "collector/tariff/linha_tarifa.h"

#include "platform/bytes.h"

#include <algorithm>
#include <bit>

namespace kolvane {

// An invalid date gives 0.0 and an invalid time counts as midnight. 1 January 1900 at 06:00 gives
// 2.25.
double dataParaDouble(const QDate& d, const QTime& t) {
    if (!d.isValid())
        return 0.0;
    return double(QDate(1899, 12, 30).daysTo(d)) + horaParaDouble(t.isValid() ? t : QTime(0, 0));
}

void poeDouble(uint8_t* p, double v) {
    const uint64_t b = std::bit_cast<uint64_t>(v);
    poe32(p, uint32_t(b));
    poe32(p + 4, uint32_t(b >> 32));
}

double leDouble(const uint8_t* p) {
    return std::bit_cast<double>(uint64_t(le32(p)) | (uint64_t(le32(p + 4)) << 32));
}

void poeTextoCurto(uint8_t* p, int capacidade, QStringView texto) {
    // As toLatin1() gives it, without a buffer: a code unit beyond Latin-1 becomes '?'.
    const int n = int(std::min<qsizetype>(texto.size(), capacidade));
    p[0] = uint8_t(n);
    for (int i = 0; i < n; ++i) {
        const char16_t c = texto[i].unicode();
        p[1 + i] = c < 0x100 ? uint8_t(c) : uint8_t('?');
    }
}

// The stored length is capped at the capacity, so a larger length byte cannot read past the field.
QString leTextoCurto(const uint8_t* p, int capacidade) {
    const int n = std::min<int>(p[0], capacidade);
    return QString::fromLatin1(reinterpret_cast<const char*>(p + 1), n);
}

LinhaTarifa LinhaTarifa::monta(const QString& descricao, const QDate& vigencia,
                               const std::array<double, 10>& valores) {
    LinhaTarifa l;
    uint8_t* b = l.bloco.data();
    poeTextoCurto(b + offsetof(KolvaneLinhaTarifa, tamanhoDescricao), 40, descricao);
    poeDouble(b + offsetof(KolvaneLinhaTarifa, vigencia), dataParaDouble(vigencia));
    for (int k = 0; k < 10; ++k)
        poeDouble(b + offsetof(KolvaneLinhaTarifa, valores) + 8 * k, valores[k]);
    return l;
}

QString LinhaTarifa::descricao() const {
    return leTextoCurto(bloco.data(), 40);
}
double LinhaTarifa::vigencia() const {
    return leDouble(bloco.data() + offsetof(KolvaneLinhaTarifa, vigencia));
}
// k counts from 1 while monta fills from 0, so valor(1) is valores[0].
double LinhaTarifa::valor(int k) const {
    return leDouble(bloco.data() + offsetof(KolvaneLinhaTarifa, valores) + 8 * (k - 1));
}

} // namespace kolvane
