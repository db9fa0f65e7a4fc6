#pragma once
// Look-up structures of the tariff data held in memory, searched per call without hashing text.
//
// TabelaTextos: texts (prefixes, special numbers) to a 32-bit value. A text of up to 16 dialling
// symbols is packed into an integer, four bits a symbol, and found in an open-addressing table;
// any other text goes to a map of its own, asked only when it holds something. Texts compare as the
// database compares them: UTF-16 code units, exact.
//
// MapaTextos: the few texts of a small table (carriers, trunks, areas), sorted and searched by halves.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <QString>
#include <QStringView>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kolvane {

class TabelaTextos {
public:
    static constexpr uint32_t Nenhum = UINT32_MAX;
    static constexpr int MaximoEmpacotado = 16;

    // The symbol of a character in a packed text, 0 when it does not pack.
    static uint64_t simbolo(char16_t c) {
        if (c >= u'0' && c <= u'9')
            return uint64_t(c - u'0') + 1;
        if (c == u'*')
            return 11;
        if (c == u'#')
            return 12;
        return 0;
    }

    // Replaces the value of a text already held.
    void poe(QStringView chave, uint32_t valor);
    // The value of `chave`, or Nenhum.
    uint32_t busca(QStringView chave) const;
    // The value of the longest text held among the leading parts of `numero` of minimo..maximo
    // characters (the number itself when shorter than minimo), or Nenhum; *comprimento: its length.
    uint32_t maisLongo(QStringView numero, int minimo, int maximo, qsizetype* comprimento = nullptr) const;
    // Some text held has n characters (63: any longer).
    bool temComprimento(qsizetype n) const {
        return comprimentos_ & (uint64_t(1) << std::min<qsizetype>(n, 63));
    }
    size_t tamanho() const { return quantidade_ + outras_.size(); }
    void limpa();

private:
    static constexpr uint64_t Vazio = ~uint64_t(0); // no packed text gives sixteen 15s
    size_t posicao(uint64_t chave) const { return size_t((chave * 0x9E3779B97F4A7C15ull) >> deslocamento_); }
    void cresce();
    uint32_t buscaEmpacotada(uint64_t chave) const;
    uint32_t buscaOutra(QStringView chave) const;

    std::vector<uint64_t> chaves_;
    std::vector<uint32_t> valores_;
    size_t quantidade_ = 0;
    int deslocamento_ = 64;
    std::unordered_map<std::u16string, uint32_t> outras_;
    uint64_t comprimentos_ = 0;
};

template <class V> class MapaTextos {
public:
    // A text given twice keeps its first value, as the held tables took the first row.
    void monta(std::vector<std::pair<QString, V>> itens) {
        std::stable_sort(itens.begin(), itens.end(),
                         [](const auto& a, const auto& b) { return menor(a.first, b.first); });
        itens.erase(std::unique(itens.begin(), itens.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    itens.end());
        itens_ = std::move(itens);
    }
    const V* busca(QStringView chave) const {
        const auto it =
            std::lower_bound(itens_.begin(), itens_.end(), chave,
                             [](const auto& item, QStringView k) { return menor(item.first, k); });
        return it != itens_.end() && it->first == chave ? &it->second : nullptr;
    }
    bool contem(QStringView chave) const { return busca(chave) != nullptr; }
    bool vazio() const { return itens_.empty(); }
    size_t tamanho() const { return itens_.size(); }
    void limpa() { itens_.clear(); }

private:
    static bool menor(QStringView a, QStringView b) { return a.compare(b, Qt::CaseSensitive) < 0; }
    std::vector<std::pair<QString, V>> itens_;
};

// A few integers (city codes), sorted.
class ConjuntoInteiros {
public:
    void monta(std::vector<qint64> v) {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        itens_ = std::move(v);
    }
    bool contem(qint64 x) const { return std::binary_search(itens_.begin(), itens_.end(), x); }
    void limpa() { itens_.clear(); }

private:
    std::vector<qint64> itens_;
};

} // namespace kolvane
