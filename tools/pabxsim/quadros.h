#pragma once
// The three envelopes, as the exchange builds and reads them.
//
// Framed serial:  FF | len (LE16 = d + 2) | type (8 request, 9 data) | command | d data | FCS (LE16)
// Legacy serial:  command | sum hi | sum lo | d data | 04        (sum = 16-bit sum of the data)
// CTI message:    55 | len (LE16 = bytes after it) | type | payload
#include <QByteArray>

#include <cstdint>

namespace pabxsim {

// CRC-16/X-25 register run over bytes without the final complement.
uint16_t registroFcs(const QByteArray& bytes, uint16_t inicial = 0xFFFF);
uint16_t fcs16(const QByteArray& bytes); // complemented: the value sent
constexpr uint16_t kResiduoFcs = 0xF0B8;

QByteArray quadroEnquadrado(uint8_t tipo, uint8_t comando, const QByteArray& dados);
QByteArray quadroLegado(uint8_t comando, const QByteArray& dados);
QByteArray mensagemCti(uint8_t tipo, const QByteArray& payload);

enum class Analise { Incompleto, Completo, Lixo };
struct Resultado {
    Analise estado = Analise::Incompleto;
    int consumidos = 0; // bytes taken (a whole frame, or junk to drop)
    bool valido = false;
};

// Framed frame at the start of `buf` (junk before 0xFF is reported as Lixo).
Resultado analisaEnquadrado(const QByteArray& buf);
// Legacy frame; `tamanho(codigo)` gives the data length of a write of that code, -1 if unknown.
template <class F> Resultado analisaLegado(const QByteArray& buf, F tamanho);
// CTI message (junk before 0x55 is Lixo).
Resultado analisaCti(const QByteArray& buf);

uint16_t somaLegado(const QByteArray& dados);

template <class F> Resultado analisaLegado(const QByteArray& buf, F tamanho) {
    Resultado r;
    if (buf.isEmpty())
        return r;
    const uint8_t c = uint8_t(buf[0]);
    const int d = (c == 0xFE || c == 0xFF) ? 1 : tamanho(c);
    if (d < 0) {
        r.estado = Analise::Lixo;
        r.consumidos = 1;
        return r;
    }
    if (buf.size() < d + 4)
        return r;
    r.estado = Analise::Completo;
    r.consumidos = d + 4;
    const QByteArray dados = buf.mid(3, d);
    const uint16_t soma = uint16_t((uint8_t(buf[1]) << 8) | uint8_t(buf[2]));
    r.valido = uint8_t(buf[3 + d]) == 0x04 && soma == somaLegado(dados);
    return r;
}

} // namespace pabxsim
