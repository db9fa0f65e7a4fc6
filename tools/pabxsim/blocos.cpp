// The programming blocks a factory-fresh exchange holds, and where the numbering lives in them.
#include "tools/pabxsim/blocos.h"

#include <QString>

namespace pabxsim {

// Code of the numbering block and where its two-byte numbers start.
int codigoNumeracao(Familia f) {
    switch (f) {
    case Familia::Enquadrada:
        return 4;
    case Familia::F0:
        return 5;
    case Familia::F3:
        return 1;
    default:
        return 6;
    }
}
// F3 keeps the numbers inside block 1, behind 8 bytes per position: with 10 positions they start
// at 80 and their 20 bytes fill the block's length of 100. In the other families the numbers start
// at the first byte.
int inicioNumeracao(Familia f, int posicoes) {
    return f == Familia::F3 ? 8 * posicoes : 0;
}

// Reverses codificaNumeroRamal: nibbles 1 to 10 become digits, with 10 turned into 0 by the
// remainder, and 0 or 11 to 15 are skipped. The bytes 0x2A 0x10 split into 2, 10, 1 and 0 and give
// 201.
int decodificaNumeroRamal(uint8_t a, uint8_t b, Familia f) {
    const int n[4] = {a >> 4, a & 0x0F, b >> 4, b & 0x0F};
    QString digitos;
    for (int x : n)
        if (x >= 1 && x <= 10)
            digitos += QChar('0' + (x % 10));
    // This return has to come before the F0 prefix, or an unused F0 position would read as
    // extension 2.
    if (digitos.isEmpty())
        return 0;
    if (f == Familia::F0)
        digitos.prepend('2');
    return digitos.toInt();
}

// The programming an exchange leaves the factory with: every category allowed, account codes
// free, no wake-up calls, originated and received calls ticketed.
QByteArray blocoPadrao(Familia f, int modelo, int codigo, bool e1) {
    const int t = tamanhoDados(f, modelo, codigo);
    // Unknown (-1) and empty (0) blocks both come back as an empty array, so the direct writes to
    // `d` below have data to land in.
    if (t <= 0)
        return {};
    QByteArray d(t, '\0');
    const int pos = posicoesRamais(f, modelo);
    auto numeros = [&](int inicio, int quantos) {
        // Both bytes of a pair must fit, so a block shorter than its numbering is filled only as
        // far as whole pairs go.
        for (int i = 0; i < quantos && inicio + 2 * i + 1 < t; ++i) {
            const QByteArray n = codificaNumeroRamal(201 + i, f);
            d[inicio + 2 * i] = n[0];
            d[inicio + 2 * i + 1] = n[1];
        }
    };
    auto enche = [&](int de, int ate, char v) {
        for (int i = de; i < ate && i < t; ++i)
            d[i] = v;
    };
    auto despertadores = [&](int entradas) { // two empty times each, then the count byte 0
        enche(0, 4 * entradas, 0x60);
    };
    switch (f) {
    case Familia::Enquadrada:
        switch (codigo) {
        case 4:
        case 41:
            numeros(0, pos);
            break;
        case 1:
            enche(0, 2 * pos, 0x3F);
            break;
        case 39:
            enche(0, t, 0x3F);
            break;
        case 17:
            enche(0, t, char(0xBB));
            break;
        case 139:
            enche(0, t, char(0xED));
            break;
        case 27:
            despertadores(pos);
            break;
        case 22:
            d[0] = 0x41;
            break;
        case 202:
            enche(0, modelo == 14 ? 7 : 10, 1);
            // Has to follow the fill, since it overwrites the second of the bytes just set to 1.
            if (e1)
                d[1] = 5;
            break;
        case 29:
            d[5] = e1 ? 1 : 0;
            break;
        }
        break;
    case Familia::F9:
    case Familia::F6:
        switch (codigo) {
        case 6:
            numeros(0, pos);
            break;
        case 1:
            enche(0, t, 0x3F);
            break;
        case 28:
            enche(0, t, char(0xBB));
            break;
        case 161:
            enche(0, t, char(0xED));
            break;
        case 30:
        case 31:
            // The length is 4 x entries + 1, so this recovers the entry count: 53 bytes give 13
            // entries.
            despertadores((t - 1) / 4);
            break;
        case 21:
            d[0] = 0x41;
            break;
        }
        break;
    case Familia::F3:
        switch (codigo) {
        case 1:
            enche(0, pos, 0x3F);
            enche(3 * pos, 4 * pos, 0x3F);
            numeros(inicioNumeracao(f, pos), pos);
            break;
        case 6:
            d[23] = 0x49;
            break;
        case 10:
            despertadores((t - 1) / 4);
            break;
        }
        break;
    case Familia::F0:
        switch (codigo) {
        case 5:
            numeros(0, 64);
            break;
        case 1:
        case 2:
            enche(0, 64, 0x3F);
            break;
        case 20:
            // F0 keeps in one block of 200 bytes what framed, F9 and F6 exchanges split in two:
            // 100 flag bytes, then 100 password bytes.
            enche(0, 100, char(0xBB));
            enche(100, t, char(0xED));
            break;
        case 26:
        case 27:
            enche(0, t, 0x60);
            break;
        case 14:
            d[0] = 0x40;
            d[1] = 0x41;
            break;
        }
        break;
    case Familia::Arvo:
        break;
    }
    return d;
}

} // namespace pabxsim
