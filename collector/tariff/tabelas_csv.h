#pragma once
// The tariff tables (and the few suite tables the engine reads) as UTF-8 CSV files: a header of
// the column names, one row per line. An unquoted empty field is NULL, a quoted one ("") is an
// empty text, so a table exported and imported again comes back the same.
//
// An import checks every row first (types, lengths, keys, references to other tables, repeated
// keys) and writes in one transaction only when every row is good, or, asked to, the good ones.
#include <functional>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace kolvane {

class BancoDados;

enum class TipoCampo { Inteiro, Real, Texto, Data, Sinal };

struct CampoCsv {
    const char* nome;
    TipoCampo tipo;
    int tamanho = 0; // texts: most characters
    bool obrigatorio = false;
};

// Values of `colunas` must be a key of `tabela` (its `colunasAlvo`). An empty value, or one of
// `livres`, refers to nothing. `alvoTresDigitos`: the target's last column, an integer, is
// written with three digits (a plan as the group table names it).
struct ReferenciaCsv {
    QStringList colunas;
    const char* tabela;
    QStringList colunasAlvo;
    QStringList livres = {};
    bool alvoTresDigitos = false;
};

struct TabelaCsv {
    const char* nome;
    std::vector<CampoCsv> campos;
    QStringList chave;
    std::vector<ReferenciaCsv> referencias;
};

// Every table, in an order where a table comes after those it refers to.
const std::vector<TabelaCsv>& TabelasCsv();
// By name, case-insensitively ("PlanoTar" is planotar); null when unknown.
const TabelaCsv* TabelaCsvPorNome(const QString& nome);

enum class ModoImportacao {
    Vazia,      // only into an empty table
    Substitui,  // every row of the table is replaced
    Acrescenta, // a row whose key exists replaces it; other rows stay
};

struct ErroLinhaCsv {
    qint64 linha = 0; // 1 is the header
    QString motivo;
};

struct ResultadoImportacao {
    bool gravou = false;
    QString erro;              // why nothing was written, when it is not the rows
    qint64 linhas = 0;         // data rows read
    qint64 gravadas = 0;       // rows written
    qint64 ruins = 0;          // rows refused (all of them, even past the listed ones)
    QList<ErroLinhaCsv> erros; // the first bad rows, with line and reason
};

// Called now and then: the phase ("verificando", "gravando"), what is done and the total
// (bytes of the file while checking, rows while writing).
using ProgressoCsv = std::function<void(const QString& fase, qint64 feito, qint64 total)>;

// Most bad rows listed in a result; the count goes on past it.
inline constexpr int MaxErrosListados = 1000;

ResultadoImportacao ImportaCsv(BancoDados& banco, const TabelaCsv& tabela, const QString& arquivo,
                               ModoImportacao modo, bool ignoraErros = false,
                               const ProgressoCsv& progresso = {});

// Writes the table, ordered by its key; false and *erro when it could not.
bool ExportaCsv(BancoDados& banco, const TabelaCsv& tabela, const QString& arquivo, qint64* linhas = nullptr,
                QString* erro = nullptr);

// Rows of other tables that refer to keys `tabela` no longer has (after a replace), one line per
// reference that has them: "N linha(s) de prefixo: cid_codigo fora da tabela cidade".
QStringList ReferenciasOrfas(BancoDados& banco, const TabelaCsv& tabela);

// The files named <table>.csv of a folder, in the order of TabelasCsv().
QStringList ArquivosCsvDaPasta(const QString& pasta);

} // namespace kolvane
