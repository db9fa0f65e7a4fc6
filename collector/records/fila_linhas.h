#pragma once
// The ring between the passive serial line (and the simulation window) and the text-ticket
// steps: slot 0 is the work slot, slots 1..10 the ring. With equal indices alone a full ring
// would look empty and ten lines would be lost, so the ring also counts its lines. A producer
// that laps the consumer overwrites the oldest unread line (and says so).
#include <array>
#include <cstdint>
#include <cstring>
#include <QByteArray>

namespace kolvane {

class FilaLinhas {
public:
    static constexpr int TamanhoSlot = 100;
    static constexpr int Slots = 10;

    FilaLinhas() { std::memset(slots_.data(), 0, sizeof(slots_)); }

    // Producer: clears the slot at the write index, copies at most 100 bytes, advances.
    // Returns false when an unread line had to be overwritten.
    bool Produz(const QByteArray& linha) {
        uint8_t* s = slots_[FilaEscrita].data();
        std::memset(s, 0, TamanhoSlot);
        std::memcpy(s, linha.constData(), size_t(qMin<qsizetype>(linha.size(), TamanhoSlot)));
        FilaEscrita = proximo(FilaEscrita);
        if (Ocupados == Slots) {
            FilaLeitura = proximo(FilaLeitura);
            return false;
        }
        ++Ocupados;
        return true;
    }
    bool Vazia() const { return Ocupados == 0; }
    int Quantidade() const { return Ocupados; }
    // Consumer: copies the slot at the read index into slot 0 and advances. False when empty.
    bool Retira() {
        if (Vazia())
            return false;
        slots_[0] = slots_[FilaLeitura];
        FilaLeitura = proximo(FilaLeitura);
        --Ocupados;
        return true;
    }
    const uint8_t* Trabalho() const { return slots_[0].data(); }
    QByteArray TrabalhoBytes() const {
        return QByteArray(reinterpret_cast<const char*>(slots_[0].data()), TamanhoSlot);
    }
    const uint8_t* Slot(int i) const { return slots_[i].data(); }

    int FilaEscrita = 1;
    int FilaLeitura = 1;
    bool ConsumindoFila = false;
    int Ocupados = 0;

private:
    static int proximo(int i) { return i % Slots + 1; }
    std::array<std::array<uint8_t, TamanhoSlot>, Slots + 1> slots_;
};

} // namespace kolvane
