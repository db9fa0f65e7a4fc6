#pragma once
// Byte helpers of the two layouts a price library reads: the 136-byte LinhaTarifa and the
// 504-byte RegistroCalculo. The offsets are those of include/kolvane_plano.h, taken with offsetof
// so the layouts are described once; values go through little-endian writers.
#include "kolvane_plano.h"

#include <array>
#include <cstdint>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

namespace kolvane {

// Days since 30 December 1899, the time of day as the fraction.
double dataParaDouble(const QDate& d, const QTime& t = QTime(0, 0));
inline double horaParaDouble(const QTime& t) {
    return t.msecsSinceStartOfDay() / 86400000.0;
}

void poeDouble(uint8_t* p, double v);
double leDouble(const uint8_t* p);
// Short text: a length byte then up to `capacidade` single-byte characters (Latin-1 here).
void poeTextoCurto(uint8_t* p, int capacidade, QStringView texto);
QString leTextoCurto(const uint8_t* p, int capacidade);

struct alignas(8) LinhaTarifa {
    std::array<uint8_t, sizeof(KolvaneLinhaTarifa)> bloco{};

    static LinhaTarifa monta(const QString& descricao, const QDate& vigencia,
                             const std::array<double, 10>& valores);
    QString descricao() const;
    double vigencia() const;
    double valor(int k) const; // k = 1..10
    const KolvaneLinhaTarifa* comoC() const {
        return reinterpret_cast<const KolvaneLinhaTarifa*>(bloco.data());
    }
};

struct alignas(8) RegistroCalculo {
    std::array<uint8_t, sizeof(KolvaneRegistroCalculo)> bloco{};
    KolvaneRegistroCalculo* comoC() { return reinterpret_cast<KolvaneRegistroCalculo*>(bloco.data()); }

    void texto(size_t deslocamento, int capacidade, QStringView t) {
        poeTextoCurto(bloco.data() + deslocamento, capacidade, t);
    }
    QString texto(size_t deslocamento, int capacidade) const {
        return leTextoCurto(bloco.data() + deslocamento, capacidade);
    }
    void real(size_t deslocamento, double v) { poeDouble(bloco.data() + deslocamento, v); }
    void byte(size_t deslocamento, uint8_t v) { bloco[deslocamento] = v; }
};

} // namespace kolvane
