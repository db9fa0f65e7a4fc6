#include "collector/link/recepcao_serial.h"

#include "platform/bytes.h"

#include <cstring>

namespace kolvane {

namespace {

bool modeloComTunel(int m) {
    return m == 3 || m == 4 || m == 9 || m == 15;
}

// Bits 0 to 6 of a count byte are the tickets; bit 7 only says more are waiting.
int registros(uint8_t contagem) {
    return contagem & 0x7F;
}

} // namespace

// ---- active reception ----------------------------------------------------------------------

EventoRecepcao RecepcaoAtiva::Alimenta(uint8_t byte) {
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

void RecepcaoAtiva::descartaPrimeiros(int n) {
    std::memmove(buffer_.data(), buffer_.data() + n, size_t(contagem_ - n));
    contagem_ -= n;
}

EventoRecepcao RecepcaoAtiva::completa(EventoRecepcao e) {
    quadro_ = Conteudo();
    contagem_ = 0;
    return e;
}

EventoRecepcao RecepcaoAtiva::testaNovo() {
    const ContextoRecepcao& k = contexto;
    if (k.ModeloPABX == 15 && k.Sincroniza && contagem_ >= 6 && k.CodigoEsperado == 255) {
        auto estranho = [this] {
            const uint8_t c = buffer_[4];
            return c != 142 && c != 200 && c != 205 && c != 206;
        };
        if (contagem_ > 6 && estranho()) {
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
        const int total = 32 * registros(buffer_[5]) + 8;
        if (total > Limite)
            return (contagem_ = 0, EventoRecepcao::Descartado);
        return contagem_ == total ? completa(EventoRecepcao::Bilhetes) : EventoRecepcao::Nada;
    }
    if (comando == 142) {
        const int total = buffer_[1] + 5;
        return contagem_ == total ? completa(EventoRecepcao::SemBilhetes) : EventoRecepcao::Nada;
    }
    if (modeloComTunel(k.ModeloPABX)) {
        if (k.TunelEsperando && contagem_ == k.TamanhoTunel)
            return completa(EventoRecepcao::Tunel);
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
    const int m = contexto.ModeloPABX;
    int tamanhoRegistro = 0;
    switch (buffer_[0]) {
    case 17:
        // Model 8 asks with 17 as well: its answer must complete like the others of its family.
        if ((m >= 3 && m <= 5) || m == 8)
            tamanhoRegistro = 16;
        break;
    case 200:
        tamanhoRegistro = 32;
        break;
    case 45:
        if (m >= 0 && m <= 2)
            tamanhoRegistro = 16;
        break;
    default:
        break;
    }
    if (tamanhoRegistro == 0)
        return EventoRecepcao::Nada;
    const int total = tamanhoRegistro * registros(buffer_[3]) + 5;
    if (total > Limite)
        return (contagem_ = 0, EventoRecepcao::Descartado);
    return contagem_ == total ? completa(EventoRecepcao::BlocoLegado) : EventoRecepcao::Nada;
}

// ---- passive line ----------------------------------------------------------------------------

bool RecepcaoPassiva::Alimenta(uint8_t byte) {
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

bool TunelIncompleto(const BufferTunel& t) {
    if (t.contagem < 1 || t.dados[0] != 0x55)
        return false;
    if (t.contagem < 4)
        return true;
    if (t.dados[3] != 0x60 && t.dados[3] != 0x61)
        return false;
    const int n = tamanhoPedido(t);
    return n <= int(t.dados.size()) && t.contagem < n;
}

bool TunelRecebe(BufferTunel& t, const uint8_t* dados, size_t tamanho) {
    if (!TunelIncompleto(t))
        t.contagem = 0;
    const size_t cabe = qMin(tamanho, t.dados.size() - size_t(t.contagem));
    if (cabe > 0)
        std::memcpy(t.dados.data() + t.contagem, dados, cabe);
    t.contagem += int(cabe);
    return pedidoCompleto(t);
}

PedidoTunel TunelPedido(const BufferTunel& t) {
    PedidoTunel p;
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

int TamanhoRespostaTunel(int modelo, int c, uint8_t infoBufferCheio0) {
    auto em = [c](std::initializer_list<int> l) {
        for (int v : l)
            if (v == c)
                return true;
        return false;
    };
    auto entre = [c](int a, int b) { return c >= a && c <= b; };
    if (modelo == 15) {
        if (c == 0)
            return 8;
        if (c == 1)
            return 672;
        if (c == 2)
            return 46;
        if (c == 3)
            return 368;
        if (em({4, 30, 41, 128, 132, 207}))
            return 192;
        if (em({5, 13, 15, 24, 25, 201}))
            return 2;
        if (c == 6)
            return 960;
        if (c == 7)
            return 136;
        if (c == 8)
            return 32;
        if (em({9, 11}))
            return 10;
        if (em({10, 42}))
            return 7;
        if (c == 12)
            return 30;
        if (c == 14)
            return 350;
        if (c == 16)
            return 1110;
        if (c == 17)
            return 100;
        if (em({18, 20, 21}))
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
        if (em({29, 40}))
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
        if (em({37, 38}) || entre(129, 131) || entre(133, 138))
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
        if (em({205, 206}))
            return 512;
        return 0;
    }
    const bool nove = modelo == 9;
    const int p = nove ? 13 : (modelo == 3 ? 16 : 24);
    const int a = modelo == 3 ? 6 : 8;
    const int q = infoBufferCheio0 > 5 ? 16 : (nove ? 4 : 5);
    if (!nove) {
        if (c == 2)
            return a;
        if (c == 3)
            return 8 * a;
        if (em({16, 45}))
            return 110 * (p / 2);
        if (c == 18)
            return 25;
        if (em({20, 21}))
            return 49;
        if (em({29, 40}))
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
    if (em({2, 42}))
        return 4;
    if (c == 3)
        return 32;
    if (em({4, 30, 41, 132, 207}))
        return 2 * p;
    if (em({5, 13, 15, 24, 25, 36, 201}))
        return 2;
    if (c == 6)
        return 960;
    if (c == 7)
        return 36;
    if (em({8, 44}))
        return 16;
    if (em({9, 11}))
        return 10;
    if (c == 10)
        return 7;
    if (c == 12)
        return 30;
    if (c == 14)
        return 350;
    if (c == 16)
        return 110 * p;
    if (em({17, 26}))
        return 40;
    if (em({18, 20}))
        return 25;
    if (c == 19)
        return 34;
    if (c == 21)
        return 49;
    if (em({22, 31}))
        return 1;
    if (c == 23)
        return 15;
    if (c == 27)
        return 4 * p + 1;
    if (c == 28)
        return 3;
    if (em({29, 40}))
        return 39;
    if (c == 32)
        return 9;
    if (c == 33)
        return 48;
    if (c == 34)
        return p + 4;
    if (em({37, 38}) || entre(128, 131) || entre(133, 138))
        return p;
    if (c == 39)
        return 14 * p;
    if (c == 43)
        return 54;
    if (c == 45)
        return 110 * (p / 2);
    if (em({139, 204}))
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
    if (em({205, 206}))
        return 512;
    return 0;
}

} // namespace kolvane
