#pragma once
// The prefix tables held in memory with the tariff data, so that a call is priced without a round
// trip to the server: `prefixo`, `prefgen` and `prefixoint` as sorted arrays searched for the
// longest stored prefix, and the few per-call statements whose answers depend only on the tariff
// data (`pais`, `numesp`, `grupoint`) remembered per key once asked. Built by both
// tariff loads (CarregaTarifacao and RecarregaTarifacao, which the suite asks for with "Carrega"
// and which the prefix updater's run must be followed by), and dropped with the tables.
//
// The answers are the rows the per-call statements give: the look-up code reads both the same way.
#include "collector/tariff/consultas_tarifa.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantList>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kolvane {

class Tarifador;

// One table: its rows by the prefix column, compared as the database compares text (UTF-16 code
// units, exact), found through a hash of views into the keys so a probe allocates nothing. A
// prefix stored twice keeps the row stored last, as SQLite's index gives it.
class TabelaPrefixos {
public:
    void monta(std::vector<std::pair<QString, QVariantList>> linhas);
    // The row whose prefix equals `chave`, or null.
    const QVariantList* busca(QStringView chave) const;
    // The row of the longest stored prefix among the leading parts of `numero` of minimo..maximo
    // characters (the number itself when shorter than minimo), or null.
    const QVariantList* maisLongo(QStringView numero, int minimo, int maximo) const;
    size_t tamanho() const { return chaves_.size(); }

private:
    std::vector<QString> chaves_;
    std::vector<QVariantList> linhas_;
    std::unordered_map<std::u16string_view, uint32_t> posicoes_;
    uint64_t comprimentos_ = 0; // bit n: some key has n characters (63: any longer)
};

struct IndicePrefixos {
    TabelaPrefixos prefixo;    // pre_prefix, pre_tipo, cid_codigo, pre_degrau, ope_codigo
    TabelaPrefixos prefgen;    // pfg_codigo, pfg_area, pfg_tipo, pfg_ddd, uf_codigo, ope_codigo, setor
    TabelaPrefixos prefixoint; // pai_codigo, pi_subpref, pi_prefixo

    // Answers of the statements asked per key, kept until the next load.
    QHash<QString, Resultado> lembradas;
};

// Reads the three prefix tables; false with the errors in *erros, and no index then (the look-ups
// go to the database, as before).
bool CarregaIndicePrefixos(Tarifador& c, QStringList* erros);

// A statement of the per-call set whose answer depends only on the tariff data: answered from
// memory when the index holds it, else run on the database and remembered.
Resultado ConsultaLembrada(Tarifador& c, Consulta consulta, const QVariantList& valores);

} // namespace kolvane
