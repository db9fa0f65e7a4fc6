#include "tools/pabxsim/familia.h"

#include <QString>

namespace pabxsim {

namespace {

constexpr int kCapacidadeLegado[16] = {32, 64, 40, 10, 15, 20, 64, 40, 8, 12, 10, 15, 20, 8, 96, 96};

int capacidadeLegado(int modelo) {
    return (modelo >= 0 && modelo < 16) ? kCapacidadeLegado[modelo] : 0;
}

// Slot count `n` of the framed blocks.
int slotsEnquadrado(int modelo) {
    switch (modelo) {
    case 3:
        return 16;
    case 4:
        return 24;
    case 9:
        return 13;
    default:
        return 96;
    }
}

int slotsF9(int modelo) {
    return modelo == 9 ? 13 : capacidadeLegado(modelo);
}

bool um(int codigo, std::initializer_list<int> lista) {
    for (int c : lista)
        if (c == codigo)
            return true;
    return false;
}

// Answer lengths a bridged client expects for framed requests the collector never reads itself.
int tamanhoPonte(int modelo, int c) {
    if (modelo == 15) {
        if (c == 0)
            return 8;
        if (c == 1)
            return 672;
        if (c == 2)
            return 46;
        if (c == 3)
            return 368;
        if (um(c, {4, 30, 41, 128, 132, 207}))
            return 192;
        if (um(c, {5, 13, 15, 24, 25, 201}))
            return 2;
        if (c == 6)
            return 960;
        if (c == 7)
            return 136;
        if (c == 8)
            return 32;
        if (um(c, {9, 11}))
            return 10;
        if (um(c, {10, 42}))
            return 7;
        if (c == 12)
            return 30;
        if (c == 14)
            return 350;
        if (c == 16)
            return 1110;
        if (c == 17)
            return 100;
        if (um(c, {18, 20, 21}))
            return 49;
        if (c == 19)
            return 34;
        if (c == 22)
            return 1;
        if (c == 23)
            return 15;
        if (c == 26)
            return 40;
        if (c == 27)
            return 385;
        if (c == 28)
            return 3;
        if (um(c, {29, 40}))
            return 81;
        if (c == 31)
            return 14;
        if (c == 32)
            return 9;
        if (c == 33)
            return 48;
        if (c == 34)
            return 142;
        if (c == 36)
            return 12;
        if (um(c, {37, 38}) || (c >= 129 && c <= 131) || (c >= 133 && c <= 138))
            return 96;
        if (c == 39)
            return 1344;
        if (c == 43)
            return 54;
        if (c == 44)
            return 16;
        if (c == 139)
            return 200;
        if (c == 140)
            return 258;
        if (c == 141)
            return 27;
        if (c == 143)
            return 1056;
        if (c == 200)
            return 242;
        if (c == 202)
            return 31;
        if (c == 203)
            return 128;
        if (c == 204)
            return 80;
        if (um(c, {205, 206}))
            return 512;
        return 0;
    }
    const bool nove = modelo == 9;
    const int p = nove ? 13 : (modelo == 3 ? 16 : 24);
    const int a = modelo == 3 ? 6 : 8;
    const int q = nove ? 4 : 5; // the buffer-full information starts at 0 in the simulator
    if (!nove) {
        if (c == 2)
            return a;
        if (c == 3)
            return 8 * a;
        if (um(c, {16, 45}))
            return 110 * (p / 2);
        if (c == 18)
            return 25;
        if (um(c, {20, 21}))
            return 49;
        if (um(c, {29, 40}))
            return a + 35;
        if (c == 34)
            return a + p;
        if (c == 42)
            return modelo == 3 ? 6 : 7;
        if (c == 128)
            return p;
        if (c == 141)
            return p + 27 * q;
    }
    if (c == 0)
        return 8;
    if (c == 1)
        return 9 * p;
    if (um(c, {2, 42}))
        return 4;
    if (c == 3)
        return 32;
    if (um(c, {4, 30, 41, 132, 207}))
        return 2 * p;
    if (um(c, {5, 13, 15, 24, 25, 36, 201}))
        return 2;
    if (c == 6)
        return 960;
    if (c == 7)
        return 36;
    if (um(c, {8, 44}))
        return 16;
    if (um(c, {9, 11}))
        return 10;
    if (c == 10)
        return 7;
    if (c == 12)
        return 30;
    if (c == 14)
        return 350;
    if (c == 16)
        return 110 * p;
    if (um(c, {17, 26}))
        return 40;
    if (um(c, {18, 20}))
        return 25;
    if (c == 19)
        return 34;
    if (c == 21)
        return 49;
    if (um(c, {22, 31}))
        return 1;
    if (c == 23)
        return 15;
    if (c == 27)
        return 4 * p + 1;
    if (c == 28)
        return 3;
    if (um(c, {29, 40}))
        return 39;
    if (c == 32)
        return 9;
    if (c == 33)
        return 48;
    if (c == 34)
        return p + 4;
    if (um(c, {37, 38}) || (c >= 128 && c <= 131) || (c >= 133 && c <= 138))
        return p;
    if (c == 39)
        return 14 * p;
    if (c == 43)
        return 54;
    if (c == 45)
        return 110 * (p / 2);
    if (um(c, {139, 204}))
        return 80;
    if (c == 140)
        return 258;
    if (c == 141)
        return p + 27 * q;
    if (c == 143)
        return 11 * p;
    if (c == 200)
        return 242;
    if (c == 202)
        return 31;
    if (c == 203)
        return 128;
    if (um(c, {205, 206}))
        return 512;
    return 0;
}

int tamanhoEnquadrado(int modelo, int c) {
    const int n = slotsEnquadrado(modelo);
    const bool pequeno = modelo == 3 || modelo == 4 || modelo == 9;
    switch (c) {
    case 0:
        return 8;
    case 1:
        return modelo == 15 ? 7 * n : 9 * n;
    case 4:
    case 41:
        return 2 * n;
    case 17:
        return pequeno ? 40 : 100;
    case 22:
        return 1;
    case 27:
        return 4 * n + 1;
    case 39:
        return 14 * n;
    case 139:
        return pequeno ? 80 : 200;
    case 202:
        return modelo == 14 ? 17 : 31;
    case 29:
        if (modelo == 14)
            return 66;
        break;
    case 208:
    case 211:
        return 0;
    }
    return tamanhoPonte(modelo, c);
}

int tamanhoLegado(Familia f, int modelo, int c) {
    int t = -1;
    switch (f) {
    case Familia::F9: {
        const int e = slotsF9(modelo);
        switch (c) {
        case 0:
            t = 9;
            break;
        case 1:
            t = 2 * e;
            break;
        case 6:
            t = 2 * e + 3;
            break;
        case 21:
            t = 2;
            break;
        case 22:
            t = 102;
            break;
        case 23:
            t = 250;
            break;
        case 28:
            t = 40;
            break;
        case 30:
            t = 4 * e + 1;
            break;
        case 161:
            t = 80;
            break;
        }
        break;
    }
    case Familia::F6:
        switch (c) {
        case 0:
            t = 9;
            break;
        case 1:
            t = 128;
            break;
        case 6:
            t = 131;
            break;
        case 21:
            t = 2;
            break;
        case 22:
            t = 102;
            break;
        case 23:
            t = 250;
            break;
        case 28:
            t = 100;
            break;
        case 30:
        case 31:
            t = 129;
            break;
        case 161:
            t = 200;
            break;
        }
        break;
    case Familia::F3: {
        const int e = capacidadeLegado(modelo);
        switch (c) {
        case 0:
            t = 9;
            break;
        case 1:
            t = 10 * e;
            break;
        case 6:
            t = 36;
            break;
        case 7:
            t = 102;
            break;
        case 8:
            t = 250;
            break;
        case 10:
            t = 4 * e + 1;
            break;
        }
        break;
    }
    case Familia::F0:
        switch (c) {
        case 0:
            t = 8;
            break;
        case 1:
        case 2:
            t = 192;
            break;
        case 5:
        case 26:
        case 27:
            t = 128;
            break;
        case 14:
            t = 4;
            break;
        case 16:
            t = 100;
            break;
        case 17:
            t = 250;
            break;
        case 20:
            t = 200;
            break;
        }
        break;
    default:
        break;
    }
    return t < 0 ? -1 : t % 256; // the legacy exchanges carry lengths in one byte
}

} // namespace

Familia familiaDe(Protocolo protocolo, int modelo) {
    if (protocolo == Protocolo::Passivo)
        return Familia::Arvo;
    if (protocolo == Protocolo::Enquadrado)
        return Familia::Enquadrada;
    switch (modelo) {
    case 0:
    case 1:
    case 2:
        return Familia::F0;
    case 6:
    case 7:
        return Familia::F6;
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
        return Familia::F9;
    default:
        return Familia::F3;
    }
}

const char* nomeFamilia(Familia f) {
    switch (f) {
    case Familia::F0:
        return "F0";
    case Familia::F3:
        return "F3";
    case Familia::F6:
        return "F6";
    case Familia::F9:
        return "F9";
    case Familia::Enquadrada:
        return "framed";
    case Familia::Arvo:
        return "arvo";
    }
    return "?";
}

int tamanhoDados(Familia f, int modelo, int codigo) {
    if (f == Familia::Arvo)
        return -1;
    if (f == Familia::Enquadrada)
        return tamanhoEnquadrado(modelo, codigo);
    return tamanhoLegado(f, modelo, codigo);
}

int codigoBilhetes(Familia f, int modelo) {
    if (f == Familia::Enquadrada)
        return 200;
    if (modelo <= 2)
        return 45;
    if (modelo <= 5 || modelo == 8)
        return 17;
    return 200;
}

int tamanhoBilheteDe(Familia f, int modelo) {
    if (f == Familia::Enquadrada)
        return 32;
    return (modelo == 6 || modelo == 7 || modelo >= 9) ? 32 : 16;
}

int maximoPorBloco(int tamanhoBilhete) {
    return tamanhoBilhete == 16 ? 15 : 7;
}

int posicoesRamais(Familia f, int modelo) {
    switch (f) {
    case Familia::Enquadrada:
        return slotsEnquadrado(modelo);
    case Familia::F9:
        return slotsF9(modelo);
    case Familia::F6:
    case Familia::F0:
        return 64;
    case Familia::F3:
        return capacidadeLegado(modelo);
    case Familia::Arvo:
        return 0;
    }
    return 0;
}

int modeloNoCalendario(int modelo) {
    if (modelo == 14)
        return 20;
    if (modelo == 15)
        return 21;
    return modelo;
}

QByteArray codificaNumeroRamal(int numero, Familia f) {
    QString digitos = numero > 0 ? QString::number(numero) : QString();
    if (f == Familia::F0 && digitos.startsWith(QLatin1Char('2')))
        digitos.remove(0, 1);
    uint8_t n[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < digitos.size(); ++i) {
        const int d = digitos[i].digitValue();
        n[i] = uint8_t(d == 0 ? 10 : d);
    }
    QByteArray r(2, '\0');
    r[0] = char((n[0] << 4) | n[1]);
    r[1] = char((n[2] << 4) | n[3]);
    return r;
}

} // namespace pabxsim
