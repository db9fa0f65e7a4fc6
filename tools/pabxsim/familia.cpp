/*
 * Answers, by exchange family and model, how long a block's data is, which ticket command and
 * ticket size apply, and how an extension number is packed into two bytes. familiaDe first turns
 * protocol and model into a family, which the length, ticket and position lookups then take.
 * tamanhoDados hands framed exchanges to tamanhoEnquadrado, which falls back on the tables of
 * tamanhoPonte, and legacy ones to tamanhoLegado. Nothing here keeps state, so the functions can
 * be called in any order; a length of -1 means no such block, while 0 is an answer without data.
 */
#include "tools/pabxsim/familia.h"

#include <QString>

namespace pabxsim {

namespace {

// Extension positions by model code; capacidadeLegado gives 0 outside 0..15 instead of reading
// past the end. The 12 for model 9 is not what F9 uses: slotsF9 puts 13 in its place.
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

// A run of command codes sharing one answer length.
struct Faixa {
    int de, ate, tamanho;
};

// The first range holding `c` wins. `padrao` is 0 unless given, so a framed block found in no
// table has length 0 and not -1; pass -1 where a miss must be told from an empty answer.
int procura(std::initializer_list<Faixa> tabela, int c, int padrao = 0) {
    for (const Faixa& f : tabela)
        if (c >= f.de && c <= f.ate)
            return f.tamanho;
    return padrao;
}

// Answer lengths a bridged client expects for framed requests the collector never reads itself.
int tamanhoPonte(int modelo, int c) {
    if (modelo == 15)
        return procura({{0, 0, 8},        {1, 1, 672},     {2, 2, 46},      {3, 3, 368},     {4, 4, 192},
                        {30, 30, 192},    {41, 41, 192},   {128, 128, 192}, {132, 132, 192}, {207, 207, 192},
                        {5, 5, 2},        {13, 13, 2},     {15, 15, 2},     {24, 25, 2},     {201, 201, 2},
                        {6, 6, 960},      {7, 7, 136},     {8, 8, 32},      {9, 9, 10},      {11, 11, 10},
                        {10, 10, 7},      {42, 42, 7},     {12, 12, 30},    {14, 14, 350},   {16, 16, 1110},
                        {17, 17, 100},    {18, 18, 49},    {20, 21, 49},    {19, 19, 34},    {22, 22, 1},
                        {23, 23, 15},     {26, 26, 40},    {27, 27, 385},   {28, 28, 3},     {29, 29, 81},
                        {40, 40, 81},     {31, 31, 14},    {32, 32, 9},     {33, 33, 48},    {34, 34, 142},
                        {36, 36, 12},     {37, 38, 96},    {129, 131, 96},  {133, 138, 96},  {39, 39, 1344},
                        {43, 43, 54},     {44, 44, 16},    {139, 139, 200}, {140, 140, 258}, {141, 141, 27},
                        {143, 143, 1056}, {200, 200, 242}, {202, 202, 31},  {203, 203, 128}, {204, 204, 80},
                        {205, 206, 512}},
                       c);
    const bool nove = modelo == 9;
    // Positions for models 9, 3 and 4 match slotsEnquadrado; the remaining codes use 24 here and
    // 96 there.
    const int p = nove ? 13 : (modelo == 3 ? 16 : 24);
    const int a = modelo == 3 ? 6 : 8;
    const int q = nove ? 4 : 5; // the buffer-full information starts at 0 in the simulator
    if (!nove) {
        // Exceptions for models other than 9, looked up before the general table below, which
        // lists several of the same codes. Code 2 gives model 3 the 6 bytes of `a`, while model 9
        // takes 4 from the general table. The -1 marks a miss and lets the search go on.
        const int t = procura({{2, 2, a},
                               {3, 3, 8 * a},
                               {16, 16, 110 * (p / 2)},
                               {45, 45, 110 * (p / 2)},
                               {18, 18, 25},
                               {20, 21, 49},
                               {29, 29, a + 35},
                               {40, 40, a + 35},
                               {34, 34, a + p},
                               {42, 42, modelo == 3 ? 6 : 7},
                               {128, 128, p},
                               {141, 141, p + 27 * q}},
                              c, -1);
        if (t >= 0)
            return t;
    }
    // Halves are whole-number divisions: model 9 has p = 13, so code 45 gives 110 x 6 = 660.
    return procura({{0, 0, 8},          {1, 1, 9 * p},     {2, 2, 4},       {42, 42, 4},
                    {3, 3, 32},         {4, 4, 2 * p},     {30, 30, 2 * p}, {41, 41, 2 * p},
                    {132, 132, 2 * p},  {207, 207, 2 * p}, {5, 5, 2},       {13, 13, 2},
                    {15, 15, 2},        {24, 25, 2},       {36, 36, 2},     {201, 201, 2},
                    {6, 6, 960},        {7, 7, 36},        {8, 8, 16},      {44, 44, 16},
                    {9, 9, 10},         {11, 11, 10},      {10, 10, 7},     {12, 12, 30},
                    {14, 14, 350},      {16, 16, 110 * p}, {17, 17, 40},    {26, 26, 40},
                    {18, 18, 25},       {20, 20, 25},      {19, 19, 34},    {21, 21, 49},
                    {22, 22, 1},        {31, 31, 1},       {23, 23, 15},    {27, 27, 4 * p + 1},
                    {28, 28, 3},        {29, 29, 39},      {40, 40, 39},    {32, 32, 9},
                    {33, 33, 48},       {34, 34, p + 4},   {37, 38, p},     {128, 131, p},
                    {133, 138, p},      {39, 39, 14 * p},  {43, 43, 54},    {45, 45, 110 * (p / 2)},
                    {139, 139, 80},     {204, 204, 80},    {140, 140, 258}, {141, 141, p + 27 * q},
                    {143, 143, 11 * p}, {200, 200, 242},   {202, 202, 31},  {203, 203, 128},
                    {205, 206, 512}},
                   c);
}

// The cases here are settled before tamanhoPonte is asked, so a change to a code that both list
// has to be made here. Block 1 of model 14 is 9 x 96 = 864 bytes, and that of model 15 is 7 x 96 =
// 672.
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
        // Only model 14 has its own length for block 29; the others go on to tamanhoPonte, which
        // gives model 15 81 bytes.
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
    // A length of 256 or more wraps as it would in that byte: F3 block 1 with 96 positions is 960
    // bytes and comes out as 192.
    return t < 0 ? -1 : t % 256; // the legacy exchanges carry lengths in one byte
}

} // namespace

// The model counts only on the legacy line; the other two protocols settle the family alone. Codes
// 3, 4, 5, 8, 14 and 15 reach the F3 default.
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

// The thresholds go by model, not by legacy family: 0 to 2 use 45, 3 to 5 and 8 use 17, and the
// rest 200. Models 14 and 15 therefore use 200 although familiaDe counts them as F3.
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

// Both limits keep a block's tickets under 256 bytes: 15 x 16 = 240 and 7 x 32 = 224, where one
// ticket more would make 256.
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
        // Fixed for the whole family, whatever the capacity table says: model 0 has 32 there and
        // still carries 64 positions.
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

// 201 becomes the nibbles 2, 10, 1 and 0, or 0x2A 0x10; for F0 the leading 2 is dropped and 01
// gives 0xA1 0x00. Zero and negative numbers give two zero bytes, and digits after the fourth are
// left out.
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
