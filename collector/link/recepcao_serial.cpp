/*
 * Cuts the incoming byte streams into frames, lines and bridge requests. The active reception
 * works out the announced total from the header after each byte and completes when the fill count
 * equals it; the check value is judged afterwards by QuadroIntegro. Its contexto has to be current
 * before each byte, because it selects the protocol and which answers are accepted. The bridge
 * functions instead take whole reads into a BufferTunel, and the size tables tell how long the
 * exchange's answer to a bridged request will be.
 */
#include "collector/link/recepcao_serial.h"

#include "collector/core/modelos.h"
#include "collector/link/comandos.h"
#include "collector/link/crc16.h"
#include "collector/link/quadro_legado.h"

#include "platform/bytes.h"

#include <cstring>
#include <span>

namespace kolvane {

namespace {

// Bits 0 to 6 of a count byte are the tickets; bit 7 only says more are waiting.
int registros(uint8_t contagem) {
    return contagem & 0x7F;
}

} // namespace

// ---- active reception ----------------------------------------------------------------------

EventoRecepcao RecepcaoAtiva::Alimenta(uint8_t byte) {
    // The flag describes a single byte, so the caller has to look at it before feeding the next
    // one.
    ressincronizou_ = false;
    // A framed frame always starts with 0xFF: anything before it is line noise.
    if (contexto.ProtocoloNovo && contagem_ == 0 && byte != 0xFF)
        return EventoRecepcao::Nada;
    if (contagem_ < Limite)
        buffer_[size_t(contagem_++)] = byte;
    else
        buffer_[size_t(Limite - 1)] = byte;
    return contexto.ProtocoloNovo ? testaNovo() : testaLegado();
}

// Needs n no larger than contagem_. The two ranges overlap, which memmove allows and memcpy does
// not.
void RecepcaoAtiva::descartaPrimeiros(int n) {
    std::memmove(buffer_.data(), buffer_.data() + n, size_t(contagem_ - n));
    contagem_ -= n;
}

EventoRecepcao RecepcaoAtiva::completa(EventoRecepcao e) {
    // The copy must be taken before the counter is cleared, because Conteudo() returns contagem_
    // bytes.
    quadro_ = Conteudo();
    contagem_ = 0;
    return e;
}

EventoRecepcao RecepcaoAtiva::testaNovo() {
    const ContextoRecepcao& k = contexto;
    // Only a ticket answer may be hunted for: an acknowledgement, a bridge answer or a block read
    // starts with a command byte the hunt would take for noise.
    const bool esperaBilhetes = k.CodigoEsperado == 255 && !k.ConfirmacaoEsperada && !k.TunelEsperando;
    // Looks for a ticket or bridge command at offset 4 by dropping one byte at a time from the
    // front. It stops with six bytes left, enough for the reads of offsets 4 and 5 below, and goes
    // on with the next byte received.
    if (TransmissaoContinua(k.ModeloPABX) && k.Sincroniza && contagem_ >= 6 && esperaBilhetes) {
        auto estranho = [this] {
            const uint8_t c = buffer_[4];
            return c != 142 && c != 200 && c != 205 && c != 206;
        };
        if (contagem_ > 6 && estranho()) {
            // Saved once, before the first drop, so that the caller sees the noise together with
            // what followed it.
            antes_ = Conteudo();
            ressincronizou_ = true;
            while (contagem_ > 6 && estranho())
                descartaPrimeiros(1);
        }
    }
    if (contagem_ <= 5)
        return EventoRecepcao::Nada;
    const uint8_t comando = buffer_[4];
    if (comando == 200) {
        // The envelope takes 7 bytes and the count byte one more: 3 tickets make 104 bytes.
        const int total = 32 * registros(buffer_[5]) + 8;
        // The fill counter stops at Limite, so a longer frame could never match its total and
        // would block the buffer. 63 tickets need 2024 bytes and fit; 64 need 2056 and are
        // dropped.
        if (total > Limite)
            return (contagem_ = 0, EventoRecepcao::Descartado);
        return contagem_ == total ? completa(EventoRecepcao::Bilhetes) : EventoRecepcao::Nada;
    }
    if (comando == 142) {
        // The length field leaves out the start byte, its own two bytes and the FCS, hence the 5;
        // a frame without data has length 2 and takes 7 bytes.
        const int total = buffer_[1] + 5;
        return contagem_ == total ? completa(EventoRecepcao::SemBilhetes) : EventoRecepcao::Nada;
    }
    if (ModeloComTunel(k.ModeloPABX)) {
        // The awaited answer is recognised by its byte count alone, after commands 200 and 142
        // have been ruled out. The default of 8192 cannot match, as the counter stops at 2040.
        if (k.TunelEsperando && contagem_ == k.TamanhoTunel)
            return completa(EventoRecepcao::Tunel);
        // These two commands are delimited by their own length field, so they complete even when
        // no bridge answer is awaited.
        if (comando == 205 || comando == 206) {
            const int total = le16(&buffer_[1]) + 5;
            if (total > Limite)
                return (contagem_ = 0, EventoRecepcao::Descartado);
            if (contagem_ == total)
                return completa(EventoRecepcao::Tunel);
        }
    }
    return EventoRecepcao::Nada;
}

EventoRecepcao RecepcaoAtiva::testaLegado() {
    if (contagem_ <= 4)
        return EventoRecepcao::Nada;
    // A ticket block answers the model's own request code (17 also from model 8) or 200, the
    // 32-byte block every legacy model may send.
    const uint8_t codigo = buffer_[0];
    const uint8_t pedido = CodigoPedidoBilhetes({contexto.ModeloPABX, false, false});
    if (codigo != cmd::Bilhetes && codigo != pedido)
        return EventoRecepcao::Nada;
    const int tamanhoRegistro = codigo == cmd::Bilhetes ? 32 : 16;
    // The 5 is the four-byte envelope plus the count byte: two tickets take 69 bytes with code 200
    // and 37 with the others. Records of 16 bytes fit even at the highest count, 127 (2037 bytes);
    // records of 32 bytes fit up to 63.
    const int total = tamanhoRegistro * registros(buffer_[3]) + 5;
    if (total > Limite)
        return (contagem_ = 0, EventoRecepcao::Descartado);
    return contagem_ == total ? completa(EventoRecepcao::BlocoLegado) : EventoRecepcao::Nada;
}

bool QuadroIntegro(EventoRecepcao e, const QByteArray& quadro) {
    const std::span<const uint8_t> q(reinterpret_cast<const uint8_t*>(quadro.constData()),
                                     size_t(quadro.size()));
    switch (e) {
    case EventoRecepcao::Bilhetes:
        return FcsValido(q);
    case EventoRecepcao::SemBilhetes:
        return true;
    case EventoRecepcao::BlocoLegado:
        // The sum starts at offset 3, so it covers the count byte as well as the tickets.
        return SomaLegadaConfere(q);
    default:
        return false;
    }
}

// ---- passive line ----------------------------------------------------------------------------

bool RecepcaoPassiva::Alimenta(uint8_t byte) {
    // Counted before this byte is stored, so the earliest carriage return that ends a line is its
    // 62nd byte. Once the buffer is full, the carriage return takes the last slot and the line
    // ends with 2040 bytes.
    const int antes = contagem_;
    if (contagem_ < Limite)
        buffer_[size_t(contagem_++)] = byte;
    else
        buffer_[size_t(Limite - 1)] = byte;
    if (byte != 13 || antes <= MinimoLinha)
        return false;
    linha_ = QByteArray(reinterpret_cast<const char*>(buffer_.data()), contagem_);
    contagem_ = 0;
    return true;
}

// ---- bridge client ---------------------------------------------------------------------------

namespace {

// Total bytes of the request held, or 0 while its header is incomplete.
int tamanhoPedido(const BufferTunel& t) {
    if (t.contagem < 4)
        return 0;
    const int l = le16(&t.dados[1]);
    if (t.dados[3] == 0x60)
        return 5;
    return 7 + l;
}

bool pedidoCompleto(const BufferTunel& t) {
    if (t.contagem < 1 || t.dados[0] != 0x55 || t.contagem < 4)
        return false;
    if (t.dados[3] != 0x60 && t.dados[3] != 0x61)
        return false;
    const int n = tamanhoPedido(t);
    return n > 0 && t.contagem >= n;
}

} // namespace

// False for an empty buffer, a wrong start byte, an unknown type and a whole request alike; in
// each of these cases TunelRecebe starts over with the next read.
bool TunelIncompleto(const BufferTunel& t) {
    if (t.contagem < 1 || t.dados[0] != 0x55)
        return false;
    if (t.contagem < 4)
        return true;
    if (t.dados[3] != 0x60 && t.dados[3] != 0x61)
        return false;
    const int n = tamanhoPedido(t);
    // A request announced as larger than the buffer could never be completed; reporting it as not
    // incomplete lets the next read replace it.
    return n <= int(t.dados.size()) && t.contagem < n;
}

bool TunelRecebe(BufferTunel& t, const uint8_t* dados, size_t tamanho) {
    // A whole request stays in the buffer until this point, so TunelPedido has to be called before
    // the next read is stored.
    if (!TunelIncompleto(t))
        t.contagem = 0;
    // Bytes beyond the free space of the buffer are dropped.
    const size_t cabe = qMin(tamanho, t.dados.size() - size_t(t.contagem));
    if (cabe > 0)
        std::memcpy(t.dados.data() + t.contagem, dados, cabe);
    t.contagem += int(cabe);
    return pedidoCompleto(t);
}

PedidoTunel TunelPedido(const BufferTunel& t) {
    PedidoTunel p;
    // Without a whole request the result keeps valido false and its other fields at their
    // defaults.
    if (!pedidoCompleto(t))
        return p;
    p.valido = true;
    p.tipo = t.dados[3];
    p.comando = t.contagem > 4 ? t.dados[4] : 0;
    if (p.tipo == 0x61) {
        const int l = le16(&t.dados[1]);
        p.dados = QByteArray(reinterpret_cast<const char*>(t.dados.data() + 7), l);
    }
    return p;
}

namespace {

// A run of answer codes and the size of the exchange's answer to each of them.
struct RespostaTunel {
    int de, ate, tamanho;
};

// The first matching run wins; 0 means the code is not listed, which the caller uses to go on to
// the common table.
int procura(std::span<const RespostaTunel> tabela, int c) {
    for (const RespostaTunel& r : tabela)
        if (c >= r.de && c <= r.ate)
            return r.tamanho;
    return 0;
}

// Codes whose answer has the same size on every model; each model's own table is read first.
constexpr RespostaTunel RespostasComuns[] = {
    {0, 0, 8},      {5, 5, 2},       {6, 6, 960},    {9, 9, 10},      {10, 10, 7},     {11, 11, 10},
    {12, 12, 30},   {13, 13, 2},     {14, 14, 350},  {15, 15, 2},     {19, 19, 34},    {21, 21, 49},
    {22, 22, 1},    {23, 23, 15},    {24, 25, 2},    {26, 26, 40},    {28, 28, 3},     {32, 32, 9},
    {33, 33, 48},   {43, 43, 54},    {44, 44, 16},   {140, 140, 258}, {200, 200, 242}, {201, 201, 2},
    {202, 202, 31}, {203, 203, 128}, {204, 204, 80}, {205, 206, 512},
};

constexpr RespostaTunel RespostasModelo15[] = {
    {1, 1, 672},    {2, 2, 46},      {3, 3, 368},    {4, 4, 192},      {7, 7, 136},     {8, 8, 32},
    {16, 16, 1110}, {17, 17, 100},   {18, 18, 49},   {20, 20, 49},     {27, 27, 385},   {29, 29, 81},
    {30, 30, 192},  {31, 31, 14},    {34, 34, 142},  {36, 36, 12},     {37, 38, 96},    {39, 39, 1344},
    {40, 40, 81},   {41, 41, 192},   {42, 42, 7},    {128, 128, 192},  {129, 131, 96},  {132, 132, 192},
    {133, 138, 96}, {139, 139, 200}, {141, 141, 27}, {143, 143, 1056}, {207, 207, 192},
};

} // namespace

// Returns 0 when neither the model's table nor the common one lists the code.
int TamanhoRespostaTunel(int modelo, int c, uint8_t infoBufferCheio0) {
    if (modelo == 15) {
        const int t = procura(RespostasModelo15, c);
        return t != 0 ? t : procura(RespostasComuns, c);
    }
    // The other models size their answers by their slot count p; model 9 differs on a few codes.
    const bool nove = modelo == 9;
    const int p = nove ? 13 : (modelo == 3 ? 16 : 24);
    const int a = modelo == 3 ? 6 : 8;
    const int q = infoBufferCheio0 > 5 ? 16 : (nove ? 4 : 5);
    // Built on each call because the sizes depend on p, a and q. For model 3, code 1 gives 9 * 16
    // = 144 bytes, and code 141 with infoBufferCheio0 at 6 gives 16 + 27 * 16 = 448.
    const RespostaTunel proprias[] = {
        {1, 1, 9 * p},
        {2, 2, nove ? 4 : a},
        {3, 3, nove ? 32 : 8 * a},
        {4, 4, 2 * p},
        {7, 7, 36},
        {8, 8, 16},
        {16, 16, nove ? 110 * p : 110 * (p / 2)},
        {17, 17, 40},
        {18, 18, 25},
        {20, 20, nove ? 25 : 49},
        {27, 27, 4 * p + 1},
        {29, 29, nove ? 39 : a + 35},
        {30, 30, 2 * p},
        {31, 31, 1},
        {34, 34, nove ? p + 4 : a + p},
        {36, 36, 2},
        {37, 38, p},
        {39, 39, 14 * p},
        {40, 40, nove ? 39 : a + 35},
        {41, 41, 2 * p},
        {42, 42, nove ? 4 : (modelo == 3 ? 6 : 7)},
        {45, 45, 110 * (p / 2)},
        {128, 131, p},
        {132, 132, 2 * p},
        {133, 138, p},
        {139, 139, 80},
        {141, 141, p + 27 * q},
        {143, 143, 11 * p},
        {207, 207, 2 * p},
    };
    const int t = procura(proprias, c);
    return t != 0 ? t : procura(RespostasComuns, c);
}

} // namespace kolvane
