#pragma once
// The per-call statements of the tariff engine, prepared once on DBDados and reused; a failed
// statement raises ErroTarifa, which the guard of TarifaLigacao turns into value 0 and a line.
#include <array>
#include <optional>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <stdexcept>
#include <vector>

namespace kolvane {

class BancoDados;

struct ErroTarifa : std::runtime_error {
    explicit ErroTarifa(const QString& texto) : std::runtime_error(texto.toStdString()) {}
    QString texto() const { return QString::fromStdString(what()); }
};

enum class Consulta {
    NumeroEspecial,
    PrefixoInternacional,
    Pais,
    Prefixo,
    PrefixoMovel,
    PrefixoFaixa,
    PrefixoInternacionalFaixa,
    PrefixoGenerico,
    Matriz,
    GrupoInternacional,
    Filial,
    Telefone,
    TelefoneIgual, // the same rows, for a number the pattern match would take literally
    Agenda,
    Quantidade
};

// Candidate slots of the prefix look-ups: lengths 3..20, 4..10, 4..7 and the two generic ones.
inline constexpr int CandidatosInternacional = 18;
inline constexpr int CandidatosPrefixo = 7;
inline constexpr int CandidatosPrefixoMovel = 4;
inline constexpr int CandidatosGenerico = 2;

// The rows of one run, read out so that the statement is reset at once: a statement left open
// would hold a read snapshot and hide other programs' changes.
// Read like a forward query: next() then value().
struct Resultado {
    Resultado() = default;
    explicit Resultado(std::vector<QVariantList> l) : linhas(std::move(l)) {}
    std::vector<QVariantList> linhas;
    bool next() { return ++atual_ < int(linhas.size()); }
    QVariant value(int coluna) const { return linhas[size_t(atual_)].value(coluna); }
    QVariantList& linha() { return linhas[size_t(atual_)]; }

private:
    int atual_ = -1;
};

struct ConsultasTarifa {
    explicit ConsultasTarifa(const BancoDados& db) : db_(db) {}
    const BancoDados& banco() const { return db_; }
    Resultado executa(Consulta c, const QVariantList& valores);

private:
    const BancoDados& db_;
    std::array<QSqlQuery, size_t(Consulta::Quantidade)> q_;
    std::array<bool, size_t(Consulta::Quantidade)> preparada_{};
    std::array<int, size_t(Consulta::Quantidade)> geracao_{}; // of the connection it was prepared on
};

// Every leading part of `numero` of length minimo..maximo (the number itself when shorter than
// minimo), padded to `vagas` values by repeating the last one so one statement serves all lengths.
// The key a city code joins on: integral values only, as the integer columns compare; none for
// a null or a text.
std::optional<qint64> ChaveCidade(const QVariant& v);

QVariantList candidatosPrefixo(const QString& numero, int minimo, int maximo, int vagas);

} // namespace kolvane
