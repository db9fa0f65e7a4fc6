/*
 * Wraps data in the serial and CTI envelopes and looks for one envelope at the start of a receive
 * buffer. The parsers keep no state and leave the buffer alone: they report how many bytes the
 * caller should remove before it calls again. While Incompleto, consumidos stays 0 and the caller
 * waits for more bytes.
 */
#include "tools/pabxsim/quadros.h"

#include "platform/bytes.h"

namespace pabxsim {

uint16_t registroFcs(const QByteArray& bytes, uint16_t inicial) {
    uint16_t r = inicial;
    for (char c : bytes) {
        r ^= uint8_t(c);
        // 0x8408 is the polynomial 0x1021 with its bits reversed, so the register shifts right and
        // takes each byte low bit first.
        for (int i = 0; i < 8; ++i)
            r = (r & 1) ? uint16_t((r >> 1) ^ 0x8408) : uint16_t(r >> 1);
    }
    return r;
}

uint16_t fcs16(const QByteArray& bytes) {
    return uint16_t(~registroFcs(bytes));
}

uint16_t somaLegado(const QByteArray& dados) {
    uint16_t s = 0;
    for (char c : dados)
        s = uint16_t(s + uint8_t(c));
    return s;
}

QByteArray quadroEnquadrado(uint8_t tipo, uint8_t comando, const QByteArray& dados) {
    QByteArray q(5, '\0');
    q[0] = char(0xFF);
    kolvane::poe16(reinterpret_cast<uint8_t*>(q.data()) + 1, uint16_t(dados.size() + 2));
    q[3] = char(tipo);
    q[4] = char(comando);
    q += dados;
    uint8_t f[2];
    // The check covers everything so far, from the 0xFF to the last data byte.
    kolvane::poe16(f, fcs16(q));
    q.append(char(f[0])).append(char(f[1]));
    return q;
}

QByteArray quadroLegado(uint8_t comando, const QByteArray& dados) {
    const uint16_t s = somaLegado(dados);
    QByteArray q;
    q.append(char(comando)).append(char(s >> 8)).append(char(s & 0xFF));
    q += dados;
    q.append(char(0x04));
    return q;
}

QByteArray mensagemCti(uint8_t tipo, const QByteArray& payload) {
    QByteArray m(4, '\0');
    m[0] = char(0x55);
    kolvane::poe16(reinterpret_cast<uint8_t*>(m.data()) + 1, uint16_t(payload.size() + 1));
    m[3] = char(tipo);
    return m + payload;
}

namespace {
int ateInicio(const QByteArray& buf, char inicio) {
    // Searching from index 1 means at least one byte is dropped, so the caller's loop moves on.
    const int i = buf.indexOf(inicio, 1);
    return i < 0 ? int(buf.size()) : i;
}
} // namespace

Resultado analisaEnquadrado(const QByteArray& buf) {
    Resultado r;
    if (buf.isEmpty())
        return r;
    if (uint8_t(buf[0]) != 0xFF) {
        r.estado = Analise::Lixo;
        r.consumidos = ateInicio(buf, char(0xFF));
        return r;
    }
    if (buf.size() < 3)
        return r;
    const int len = kolvane::le16(reinterpret_cast<const uint8_t*>(buf.constData()) + 1);
    // The length counts type and command, hence the minimum of 2; 2050 leaves room for 2048 data
    // bytes.
    if (len < 2 || len > 2050) {
        r.estado = Analise::Lixo;
        r.consumidos = 1;
        return r;
    }
    if (buf.size() < len + 5)
        return r;
    r.estado = Analise::Completo;
    r.consumidos = len + 5;
    // Running the register over a frame together with its own FCS leaves a fixed residue, so the
    // two bytes need not be extracted.
    r.valido = registroFcs(buf.left(r.consumidos)) == kResiduoFcs;
    return r;
}

Resultado analisaCti(const QByteArray& buf) {
    Resultado r;
    if (buf.isEmpty())
        return r;
    if (uint8_t(buf[0]) != 0x55) {
        r.estado = Analise::Lixo;
        r.consumidos = ateInicio(buf, char(0x55));
        return r;
    }
    if (buf.size() < 3)
        return r;
    const int len = kolvane::le16(reinterpret_cast<const uint8_t*>(buf.constData()) + 1);
    if (len < 1) {
        r.estado = Analise::Lixo;
        r.consumidos = 1;
        return r;
    }
    if (buf.size() < len + 3)
        return r;
    r.estado = Analise::Completo;
    r.consumidos = len + 3;
    // This envelope has no check field, so being whole is enough.
    r.valido = true;
    return r;
}

} // namespace pabxsim
