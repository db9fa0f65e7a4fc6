/*
 * Answers what the program needs to know about a PABX model from constant tables, with no state of
 * its own. A configured name is matched against the name table, which gives a numeric code and a
 * protocol; the code then indexes a table of facts such as extension counts, account code limits
 * and ticket size. The way back, from code and protocol to a name, uses two separate lists. Names
 * that match nothing can be compared by edit distance to suggest the closest one.
 */
#include "collector/core/modelos.h"

#include "collector/core/configuracao.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace kolvane {
namespace {

struct Linha {
    const char* nome;
    int codigo;
    bool protocoloNovo;
    bool coletaAtiva;
};

// Row order matters: ModelosSuportados lists the names in this order, and ModeloMaisProximo keeps
// the earlier row on a tie. Codes are not unique. The Arvo rows share code 0 with "Brenta 1" and
// differ from it in coletaAtiva, while code 9 serves two rows told apart by the protocol.
constexpr Linha tabela[] = {
    {"Arvo 1", 0, false, false},
    {"Arvo 2", 0, false, false},
    {"Arvo 3", 0, false, false},
    {"Arvo 4", 0, false, false},
    {"Arvo 5", 0, false, false},
    {"Hesto 1", 13, false, true},
    {"Hesto 2", 10, false, true},
    {"Hesto 3", 11, false, true},
    {"Hesto 4", 12, false, true},
    {"Dunel", 9, false, true},
    {"Dunel I ou Gavia", 9, true, true},
    {"Cimo 1", 3, true, true},
    {"Cimo 2", 4, true, true},
    {"Brenta 3", 2, false, true},
    {"Brenta 4", 7, false, true},
    {"Brenta 1", 0, false, true},
    {"Brenta 2", 1, false, true},
    {"Brenta 5 ou Cimo 3", 6, false, true},
    {"Jalde 1 ou Jalde 2", 14, true, true},
    {"Jalde 3 ou Jalde 4", 15, true, true},
};

// Indexed by model code, for the legacy protocol. Some names appear twice, "Hesto 2" at 3 and 10
// for example, so a name here does not lead back to one code. Spellings such as "Brenta-1" differ
// from the name table, so ResolveModelo finds no row for them although ModeloConhecido accepts
// them.
constexpr std::array<const char*, 16> nomesLegado = {"Brenta-1",
                                                     "Brenta-2",
                                                     "Brenta-3",
                                                     "Hesto 2",
                                                     "Hesto 3",
                                                     "Hesto 4",
                                                     "Brenta 5 ou Cimo 3",
                                                     "Brenta 4",
                                                     "Hesto 1",
                                                     "Hesto Dunel",
                                                     "Hesto 2",
                                                     "Hesto 3",
                                                     "Hesto 4",
                                                     "Hesto 1",
                                                     "Jalde 1 ou Jalde 2",
                                                     "Jalde 3 ou Jalde 4"};
// Same index for the new protocol; an empty entry means the code has no name under it.
constexpr std::array<const char*, 16> nomesNovo = {"",
                                                   "",
                                                   "",
                                                   "Cimo 1",
                                                   "Cimo 2",
                                                   "",
                                                   "",
                                                   "",
                                                   "",
                                                   "Dunel I ou Gavia",
                                                   "",
                                                   "",
                                                   "",
                                                   "",
                                                   "Jalde 1 ou Jalde 2",
                                                   "Jalde 3 ou Jalde 4"};

// Drops white space and case only. A hyphen stays, so "Brenta-1" becomes "brenta-1", one edit away
// from "brenta1".
QString normaliza(const QString& s) {
    QString r;
    for (QChar c : s)
        if (!c.isSpace())
            r += c.toLower();
    return r;
}

// Levenshtein distance, the least number of insertions, deletions and substitutions, held in a
// single row that is overwritten for each character of a. "dunel" against "duneli" gives 1; an
// empty a gives the length of b.
int distancia(const QString& a, const QString& b) {
    std::vector<int> linha(size_t(b.size()) + 1);
    for (int j = 0; j <= b.size(); ++j)
        linha[size_t(j)] = j;
    for (int i = 1; i <= a.size(); ++i) {
        int diagonal = linha[0];
        linha[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            // Saves the value of the previous row before it is overwritten; it becomes the
            // diagonal of the next column.
            const int acima = linha[size_t(j)];
            linha[size_t(j)] =
                std::min({acima + 1, linha[size_t(j) - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = acima;
        }
    }
    return linha[size_t(b.size())];
}

// Yes/no facts of a row, spelt out once per row below.
enum Traco : unsigned {
    Seguimentos = 1u << 0,
    Tunel = 1u << 1,
    Efetivacao = 1u << 2,
    Continua = 1u << 3,
    TresDigitos = 1u << 4,
    ListaPlacas = 1u << 5,
    Curto = 1u << 6,
    // Short form for the framed protocol alone. Curto sets both the legacy and the framed fact, so
    // a row needs one or the other.
    CurtoEnquadrado = 1u << 7,
    Especial68 = 1u << 8,
    Modem = 1u << 9,
    PlacasCurtas = 1u << 10,
};

// The braces fill FatosModelo by position, so this list must follow the order of its fields. That
// order is not the one of Traco: PlacasCurtas goes in before Curto. Seguimentos decides three
// values at once: the 7 or 9, its own flag and the ZUNI interface name.
constexpr FatosModelo fatos(Familia f, int rL, int rE, int eL, int nE, int cL, int cE, int bil, uint8_t ped,
                            unsigned t) {
    const bool seg = t & Seguimentos;
    return {f,
            rL,
            rE,
            eL,
            nE,
            cL,
            cE,
            bil,
            ped,
            seg ? 7 : 9,
            seg,
            bool(t & Tunel),
            bool(t & Efetivacao),
            bool(t & Continua),
            bool(t & TresDigitos),
            bool(t & ListaPlacas),
            bool(t & PlacasCurtas),
            bool(t & Curto),
            bool(t & (Curto | CurtoEnquadrado)),
            bool(t & Especial68),
            bool(t & Modem),
            seg ? "ZUNI B" : "ZUNI A"};
}

// The pair shared by codes 6, 7 and 9 to 13. Code 14 takes Curto without Especial68.
constexpr unsigned Curtos = Curto | Especial68;
using F = Familia;

// clang-format off
constexpr FatosModelo fatosPorCodigo[16] = {
    // Columns: family; extensions legacy, framed; slots e, n; account codes legacy, framed;
    // ticket record bytes and request code on the legacy protocol; the yes/no facts.
    /*  0 */ fatos(F::F0,  32,  0,  32, 96, 100, 100, 16,  45, 0),
    /*  1 */ fatos(F::F0,  64,  0,  64, 96, 100, 100, 16,  45, 0),
    /*  2 */ fatos(F::F0,  40,  0,  40, 96, 100, 100, 16,  45, 0),
    /*  3 */ fatos(F::F3,  10, 16,  10, 16,   0,  40, 16,  17, Tunel | Efetivacao | CurtoEnquadrado | Modem),
    /*  4 */ fatos(F::F3,  15, 24,  15, 24,   0,  40, 16,  17, Tunel | Efetivacao | CurtoEnquadrado | Modem),
    /*  5 */ fatos(F::F3,  20,  0,  20, 96,   0, 100, 16,  17, Modem),
    /*  6 */ fatos(F::F6,  64,  0,  64, 96, 100, 100, 32, 200, Curtos),
    /*  7 */ fatos(F::F6,  40,  0,  40, 96, 100, 100, 32, 200, Curtos),
    /*  8 */ fatos(F::F3,   8,  0,   8, 96,   0, 100, 16,  17, Modem),
    /*  9 */ fatos(F::F9,  12, 12,  13, 13,  40,  40, 32, 200, Tunel | Curtos),
    /* 10 */ fatos(F::F9,  10,  0,  10, 96,  40, 100, 32, 200, Curtos),
    /* 11 */ fatos(F::F9,  15,  0,  15, 96,  40, 100, 32, 200, Curtos),
    /* 12 */ fatos(F::F9,  20,  0,  20, 96,  40, 100, 32, 200, Curtos),
    /* 13 */ fatos(F::F9,   8,  0,   8, 96,  40, 100, 32, 200, Curtos),
    /* 14 */ fatos(F::F3,  96, 96,  96, 96,   0, 100, 32, 200,
                   Curto | TresDigitos | ListaPlacas | PlacasCurtas),
    /* 15 */ fatos(F::F3,  96, 96,  96, 96,   0, 100, 32, 200,
                   Seguimentos | Tunel | Efetivacao | Continua | TresDigitos | ListaPlacas),
};
// Stands in for codes outside 0 to 15: no extensions, 16-byte legacy tickets and none of the
// yes/no facts, hence "ZUNI A".
constexpr FatosModelo fatosDesconhecido = fatos(F::F3, 0, 0, 0, 96, 0, 100, 16, 200, 0);
// clang-format on

} // namespace

// The reference is to a constant table entry, so callers may keep it; no code leads to a read
// outside the table.
const FatosModelo& FatosDoModelo(int modelo) {
    return modelo >= 0 && modelo < 16 ? fatosPorCodigo[modelo] : fatosDesconhecido;
}

// Exact, case-sensitive comparison. Accepts the short names, the rows of the name table and the
// names NomeModelo can return, so a name written from a code is recognised when read again.
bool ModeloConhecido(const QString& modelo) {
    if (modelo == QLatin1String("Dunel I") || modelo == QLatin1String("Jalde 3") ||
        modelo == QLatin1String("Brenta 5"))
        return true;
    for (const Linha& l : tabela)
        if (modelo == QLatin1String(l.nome))
            return true;
    // The check on the first character skips the empty entries of nomesNovo, which would otherwise
    // make an empty name known.
    for (const auto* nomes : {&nomesLegado, &nomesNovo})
        for (const char* n : *nomes)
            if (*n && modelo == QLatin1String(n))
                return true;
    return false;
}

// Measures the given text against each half of an "ou" name as well as the whole, but returns the
// whole row name: "jalde 4" matches its half with distance 0 and yields "Jalde 3 ou Jalde 4". Some
// name is returned however far the text is; an empty text yields "Arvo 1", the first of the
// shortest forms.
QString ModeloMaisProximo(const QString& modelo) {
    const QString dado = normaliza(modelo);
    QString melhor;
    int menor = std::numeric_limits<int>::max();
    for (const Linha& l : tabela) {
        const QString nome = QString::fromLatin1(l.nome);
        QStringList formas = nome.split(QStringLiteral(" ou "));
        formas << nome;
        for (const QString& f : formas) {
            const int d = distancia(dado, normaliza(f));
            if (d < menor) {
                menor = d;
                melhor = nome;
            }
        }
    }
    return melhor;
}

// Two short names are widened to their row name first, then the match must be exact. When no row
// matches, "Dunel I" included, the result keeps the defaults of ModeloResolvido.
ModeloResolvido ResolveModelo(const QString& modeloDado) {
    QString modelo = modeloDado;
    if (modelo == QLatin1String("Jalde 3"))
        modelo = QStringLiteral("Jalde 3 ou Jalde 4");
    else if (modelo == QLatin1String("Brenta 5"))
        modelo = QStringLiteral("Brenta 5 ou Cimo 3");
    ModeloResolvido r;
    for (const Linha& l : tabela) {
        if (modelo != QLatin1String(l.nome))
            continue;
        r.ModeloPABX = l.codigo;
        r.ProtocoloNovo = l.protocoloNovo;
        r.ColetaAtiva = l.coletaAtiva;
        const FatosModelo& f = FatosDoModelo(l.codigo);
        // The same code can have two limits: code 3 allows 40 account codes framed and 0 on the
        // legacy protocol, so "Cimo 1" gets 40.
        r.LimiteCodigosConta = l.protocoloNovo ? f.codigosEnquadrado : f.codigosLegado;
        // True for the Arvo rows, the ones without active collection.
        r.ForcaBilDCDFalso = !l.coletaAtiva;
        r.InterfaceZUNI = QString::fromLatin1(f.interfaceZUNI);
        break;
    }
    return r;
}

QString NomeModelo(int modeloPABX, bool protocoloNovo) {
    if (modeloPABX < 0 || modeloPABX >= 16)
        return {};
    return QString::fromLatin1(protocoloNovo ? nomesNovo[size_t(modeloPABX)]
                                             : nomesLegado[size_t(modeloPABX)])
        .left(32);
}

QStringList ModelosSuportados() {
    QStringList r;
    for (const Linha& l : tabela)
        r << QString::fromLatin1(l.nome);
    return r;
}

// The new protocol and ViaZUNI both mean 32-byte tickets whatever the model; the table counts only
// when neither is set. Code 3 thus gives 32 framed and 16 on legacy.
int TamanhoBilhete(const Configuracao& cfg) {
    return cfg.ProtocoloNovo || cfg.ViaZUNI ? 32 : FatosDoModelo(cfg.ModeloPABX).bilheteLegado;
}

} // namespace kolvane
