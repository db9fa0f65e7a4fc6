/*
 * Turns the two-byte extension numbers of the exchange into integers, back into bytes, and into
 * display text. DecodificaNumeracao fills NumerosRamais and the RamalQuatroDigitos flag in the
 * programming image, and StRamal reads both, so the text is right only after a numbering block has
 * been decoded.
 */
#include "collector/link/ramal_codigo.h"

#include "collector/link/comandos.h"
#include "collector/link/comunicador.h"
#include "collector/link/imagem_programacao.h"

#include <algorithm>

namespace kolvane {

uint16_t DecodificaRamal(uint8_t primeiro, uint8_t segundo, const Variante& v, bool numeracaoEnquadrada) {
    if (primeiro == 0xFF) {
        const FatosModelo& f = FatosDoModelo(v.modelo);
        const bool curta = numeracaoEnquadrada ? f.especialCurtoEnquadrado : f.especialCurto;
        switch (segundo) {
        case 0xF1:
            return curta ? 81 : 481;
        case 0xF2:
            return curta ? 82 : 482;
        case 0xFA:
            return f.especial68 ? 68 : 40;
        case 0xFB:
            return 483;
        case 0xFC:
        case 0xFD:
            return 87;
        default:
            // An unlisted second byte falls through to the nibble loop, where both F nibbles are
            // skipped: FF 12 gives 12.
            break;
        }
    }
    // Example: 02 A1 has nibbles 0, 2, 10, 1, so numero ends at 201 and escala at 1000; in family
    // F0 the result is 2201.
    uint32_t numero = 0, escala = 1; // escala: 10 to the number of digits
    const uint8_t nibbles[4] = {uint8_t(primeiro >> 4), uint8_t(primeiro & 0x0F), uint8_t(segundo >> 4),
                                uint8_t(segundo & 0x0F)};
    for (uint8_t n : nibbles) {
        // Nibble 10 is the digit 0; 0 and the values above 10 carry no digit.
        if (n >= 1 && n <= 10) {
            numero = numero * 10 + (n == 10 ? 0 : n);
            escala *= 10;
        }
    }
    // F0 numbers start with a 2 the exchange does not send; an empty slot stays 0.
    if (escala > 1 && FamiliaDe(v) == Familia::F0)
        numero += 2 * escala;
    // The largest result, 29999 with the F0 prefix, fits 16 bits.
    return uint16_t(numero);
}

void CodificaRamal(uint16_t numero, uint8_t* destino) {
    uint8_t nibbles[4] = {0, 0, 0, 0};
    // Digits beyond the fourth are cut off. Example: 205 fills nibbles 0, 2, 10, 5 from the right
    // and is stored as 02 A5.
    uint32_t resto = numero % 10000;
    for (int i = 3; i >= 0; --i) {
        const uint8_t d = uint8_t(resto % 10);
        nibbles[i] = d == 0 ? 10 : d;
        resto /= 10;
        // Stopping here leaves the leading nibbles at 0, meaning no digit. The test follows the
        // store so that number 0 still writes one digit, 00 0A.
        if (resto == 0)
            break;
    }
    destino[0] = uint8_t((nibbles[0] << 4) | nibbles[1]);
    destino[1] = uint8_t((nibbles[2] << 4) | nibbles[3]);
}

void DecodificaNumeracao(std::span<const uint8_t> dados, size_t quantidade, const Variante& v,
                         bool numeracaoEnquadrada, ImagemProgramacao& im) {
    if (numeracaoEnquadrada)
        im.RamalQuatroDigitos = false;
    // With a short block the positions past the last whole pair keep their earlier numbers.
    const size_t n = std::min({quantidade, size_t(MaxPosicoesRamal), dados.size() / 2});
    for (size_t i = 0; i < n; ++i) {
        const uint8_t a = dados[2 * i], b = dados[2 * i + 1];
        im.NumerosRamais[i] = DecodificaRamal(a, b, v, numeracaoEnquadrada);
        // 0xFF has both bits set too but marks a special pair, so it is excluded. A first byte of
        // A2, the digits 0 and 2, sets the flag.
        if (numeracaoEnquadrada && a != 0xFF && (a & 0xA0) == 0xA0)
            im.RamalQuatroDigitos = true;
    }
}

QString StRamal(const ImagemProgramacao& im, int modelo, int indice) {
    if (indice < 0 || indice >= MaxPosicoesRamal)
        return {};
    const uint16_t n = im.NumerosRamais[size_t(indice)];
    // The width is a minimum: 5 becomes 005, or 0005 with the flag, while a longer number is not
    // cut.
    if (FatosDoModelo(modelo).ramalTresDigitos) {
        const QString t = QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
        return im.RamalQuatroDigitos ? QStringLiteral("0") + t : t;
    }
    return QString::number(n);
}

QString StRamal(const Comunicador& c, int indice) {
    return StRamal(c.imagem, c.cfg.ModeloPABX, indice);
}

} // namespace kolvane
