/*
 * Maps short texts to 32-bit values through an open-addressed hash table. A key that packs into 64
 * bits, four per symbol, goes into the slots, and any other key goes as text into outras_. poe
 * adds keys, busca finds an exact one and maisLongo finds the longest leading part of a number
 * that is a key. comprimentos_ records which key lengths were added, so that look-ups skip the
 * others.
 */
#include "collector/tariff/chaves_texto.h"

namespace kolvane {
namespace {

std::u16string_view vista(QStringView s) {
    return {reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size())};
}

// The packed form of `s` in *chave; false when it does not pack.
bool empacota(QStringView s, uint64_t* chave) {
    if (s.size() > TabelaTextos::MaximoEmpacotado)
        return false;
    uint64_t k = 0;
    for (QChar c : s) {
        // 0 means that the character cannot be packed. As no packed symbol is 0, texts of
        // different lengths never share a packed form.
        const uint64_t x = TabelaTextos::simbolo(c.unicode());
        if (!x)
            return false;
        k = k << 4 | x;
    }
    *chave = k;
    return true;
}

} // namespace

void TabelaTextos::limpa() {
    chaves_.clear();
    valores_.clear();
    quantidade_ = 0;
    deslocamento_ = 64;
    outras_.clear();
    comprimentos_ = 0;
}

void TabelaTextos::cresce() {
    std::vector<uint64_t> chaves = std::move(chaves_);
    std::vector<uint32_t> valores = std::move(valores_);
    const size_t tamanho = chaves.empty() ? 16 : chaves.size() * 2;
    chaves_.assign(tamanho, Vazio);
    valores_.assign(tamanho, Nenhum);
    // The size is a power of two, as the masks need, and the shift follows it: 16 slots give 64 -
    // 4 = 60.
    deslocamento_ = 64 - std::countr_zero(tamanho);
    for (size_t i = 0; i < chaves.size(); ++i) {
        if (chaves[i] == Vazio)
            continue;
        size_t p = posicao(chaves[i]);
        while (chaves_[p] != Vazio)
            p = (p + 1) & (tamanho - 1);
        chaves_[p] = chaves[i];
        valores_[p] = valores[i];
    }
}

void TabelaTextos::poe(QStringView chave, uint32_t valor) {
    // Lengths of 63 and more share the last bit.
    comprimentos_ |= uint64_t(1) << std::min<qsizetype>(chave.size(), 63);
    uint64_t k = 0;
    if (!empacota(chave, &k)) {
        outras_[std::u16string(vista(chave))] = valor;
        return;
    }
    // At most half full: a miss ends within a few slots.
    if ((quantidade_ + 1) * 2 > chaves_.size())
        cresce();
    const size_t mascara = chaves_.size() - 1;
    size_t p = posicao(k);
    // Stops at a free slot or at the key itself, so adding a key again replaces its value and
    // leaves the count alone.
    while (chaves_[p] != Vazio && chaves_[p] != k)
        p = (p + 1) & mascara;
    if (chaves_[p] == Vazio) {
        chaves_[p] = k;
        ++quantidade_;
    }
    valores_[p] = valor;
}

uint32_t TabelaTextos::buscaEmpacotada(uint64_t k) const {
    if (chaves_.empty())
        return Nenhum;
    const size_t mascara = chaves_.size() - 1;
    // The loop has no other end than a hit or a free slot; poe keeps at least half of the slots
    // free.
    for (size_t p = posicao(k);; p = (p + 1) & mascara) {
        if (chaves_[p] == k)
            return valores_[p];
        if (chaves_[p] == Vazio)
            return Nenhum;
    }
}

uint32_t TabelaTextos::buscaOutra(QStringView chave) const {
    if (outras_.empty())
        return Nenhum;
    const auto it = outras_.find(std::u16string(vista(chave)));
    return it == outras_.end() ? Nenhum : it->second;
}

uint32_t TabelaTextos::busca(QStringView chave) const {
    if (!temComprimento(chave.size()))
        return Nenhum;
    uint64_t k = 0;
    return empacota(chave, &k) ? buscaEmpacotada(k) : buscaOutra(chave);
}

uint32_t TabelaTextos::maisLongo(QStringView numero, int minimo, int maximo, qsizetype* comprimento) const {
    // A number shorter than `minimo` can only match as a whole. *comprimento is set here even when
    // nothing is found, unlike below.
    if (numero.size() < minimo) {
        if (comprimento)
            *comprimento = numero.size();
        return busca(numero);
    }
    const qsizetype maior = std::min<qsizetype>(maximo, numero.size());
    // The packed form of every leading part at once: the part of n symbols is the first n nibbles.
    uint64_t todos = 0;
    qsizetype empacotados = 0;
    while (empacotados < std::min<qsizetype>(maior, MaximoEmpacotado)) {
        const uint64_t x = simbolo(numero[empacotados].unicode());
        if (!x)
            break;
        todos = todos << 4 | x;
        ++empacotados;
    }
    // Candidates are leading parts of one number: the longer wins, as ORDER BY ... DESC.
    for (qsizetype n = maior; n >= minimo; --n) {
        if (!temComprimento(n))
            continue;
        const uint32_t v =
            n <= empacotados ? buscaEmpacotada(todos >> (4 * (empacotados - n))) : buscaOutra(numero.left(n));
        if (v != Nenhum) {
            if (comprimento)
                *comprimento = n;
            return v;
        }
    }
    return Nenhum;
}

} // namespace kolvane
