#pragma once
// The prefix tables held in memory with the tariff data, so that a call is priced without a round
// trip to the server: `prefixo`, `prefgen` and `prefixoint` searched for the longest stored prefix,
// and the few per-call statements whose answers depend only on the tariff data (`pais`, `numesp`,
// `grupoint`) remembered per key once asked. Built by both tariff loads (CarregaTarifacao and
// RecarregaTarifacao, which the suite asks for with "Carrega" and which the prefix updater's run
// must be followed by), and dropped with the tables.
//
// A row is held as the fields the look-up code reads, made from the row by the same function that
// reads the per-call statements' rows, so both ways give the same answer. The rows of `prefixo`
// repeat few combinations of kind, city, step and carrier: each is held once, and a prefix keeps
// its number.
#include "collector/tariff/chaves_texto.h"
#include "collector/tariff/consultas_tarifa.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantList>
#include <vector>

namespace kolvane {

class Tarifador;
struct Tarifacao;

// A `prefixo` row with the columns of its city, as ResolveDestino and ResolveDestinoMovel read it.
struct LinhaPrefixo {
    QString tipo;           // pre_tipo, trimmed, 3 characters
    QString cidadeTexto;    // cid_codigo, trimmed
    int cidade = 0;         // cid_codigo as a number
    QString degrau;         // pre_degrau, trimmed
    QString operadora;      // ope_codigo, trimmed, 2 characters
    bool temCidade = false; // the city row was found and names the city
    QString nome;           // cid_descri, trimmed, 40 characters
    QString area;           // cid_area, trimmed, 20 characters
    QString uf, setor, ddd;
    bool capital = false;
    // The matrix step the per-call statement on a server joins (its column 11).
    bool matrizJunta = false;
    QVariant degrauJunto;
};
// pre_prefix, pre_tipo, cid_codigo, pre_degrau, ope_codigo, then the city's columns and maybe the step.
LinhaPrefixo LePrefixo(const QVariantList& l);
// Appends the city columns of a five-column prefixo row from the cities held, as a left join would.
void JuntaCidade(const Tarifacao& t, QVariantList& l);

// A `prefgen` row: pfg_codigo, pfg_area, pfg_tipo, pfg_ddd, uf_codigo, ope_codigo, setor.
struct LinhaGenerico {
    bool tem = false; // pfg_codigo not empty
    QString codigoTexto;
    int codigo = 0;
    QString area, tipo, operadora, setor, ddd, uf;
};
LinhaGenerico LeGenerico(const QVariantList& l);

// A `prefixoint` row: pai_codigo, pi_subpref, pi_prefixo.
struct LinhaInternacional {
    bool tem = false; // pai_codigo not empty
    int codigo = 0;
    QString celular; // pi_subpref as the text a library compares
};
LinhaInternacional LeInternacional(const QVariantList& l);

// One table: its rows by the prefix column. A prefix stored twice keeps the row stored last, as
// SQLite's index gives it.
class TabelaPrefixos {
public:
    // Each text with the number of its row.
    void monta(const std::vector<std::pair<QString, uint32_t>>& linhas);
    // One text more, read after those held: it replaces the row of an equal one.
    void poe(QStringView chave, uint32_t linha) { chaves_.poe(chave, linha); }
    // The row of the longest stored prefix among the leading parts of `numero` of minimo..maximo
    // characters (the number itself when shorter than minimo), or TabelaTextos::Nenhum.
    uint32_t maisLongo(QStringView numero, int minimo, int maximo, qsizetype* comprimento = nullptr) const {
        return chaves_.maisLongo(numero, minimo, maximo, comprimento);
    }
    size_t tamanho() const { return chaves_.tamanho(); }

private:
    TabelaTextos chaves_;
};

struct IndicePrefixos {
    TabelaPrefixos prefixo;
    std::vector<LinhaPrefixo> linhasPrefixo;
    TabelaPrefixos prefgen;
    std::vector<LinhaGenerico> linhasGenerico;
    TabelaPrefixos prefixoint;
    std::vector<LinhaInternacional> linhasInternacional;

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
