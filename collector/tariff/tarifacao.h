#pragma once
// The tariff engine's store: locality, plans with their rows and price libraries, holidays, trunk
// tables and number lists. One per collector, filled by CarregaTarifacao and read per call.
#include "collector/tariff/chaves_texto.h"
#include "collector/tariff/linha_tarifa.h"

#include <array>
#include <memory>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

class QLibrary;

namespace kolvane {

struct ConsultasTarifa;
struct IndicePrefixos;

inline constexpr int MaxTroncos = 46;

struct PlanoTarifa {
    bool basico = false;
    bool celular = false;
    QString codOperadora;   // 2
    QString codPlano;       // 3 digits
    QString codPlanoTabela; // PLT_CODIGO as the plan row gives it, for OpTarifa and percentual
    QDate inicioVigencia;
    QDate fimVigencia;
    std::shared_ptr<QLibrary> biblioteca;
    void* calculaValor = nullptr;
    bool desconto = false;
    // Empty lists stand for "none": the rows are created with their first row.
    std::vector<LinhaTarifa> linhas;
    std::vector<LinhaTarifa> linhasTipo9;
    std::array<bool, 10> tipos{};
    int32_t calcLocal = 0;
    // Row addresses handed to the library, built once the rows are loaded.
    std::vector<const KolvaneLinhaTarifa*> enderecosLinhas;
    std::vector<const KolvaneLinhaTarifa*> enderecosLinhasTipo9;
};

struct EntradaTabela25 {
    QString descricao;
    int tipo = 255;
    std::array<double, 4> valores{};
};

struct Tarifacao {
    bool PlanosExistem = false;
    QString NomeDestino;

    // Installation locality, from c.cfg and then the cidade row of the installation city.
    QString CidadeInstalacao = QStringLiteral("16721");
    QString DDDInstalacao = QStringLiteral("048");
    QString AreaInstalacao = QStringLiteral("482");
    QString UFInstalacao = QStringLiteral("SC");
    bool CapitalInstalacao = false;
    QString OperadoraPadrao;

    std::vector<PlanoTarifa> ListaPlanos;

    QStringList CidadesLocais;
    QStringList CidadesConurbadas;
    QStringList Feriados; // "dd/mm/yyyy"
    QStringList TroncosCelulares;
    QStringList NumerosSemOperadora;
    QStringList NumerosEspeciais; // sorted ascending

    // Indexed by trunk number 1..46; entry 0 is unused.
    std::array<QString, MaxTroncos + 1> OperadoraTronco;
    std::array<QString, MaxTroncos + 1> RotasTronco;
    std::array<QString, MaxTroncos + 1> PrefixosVoip;
    std::array<bool, MaxTroncos + 1> TroncoSemOperadora{};

    QStringList ErrosCarga;
    // Why the last load of the tariff data failed (empty when it worked), and when it ran: calls
    // priced meanwhile get no value nor destination, so it is tried again and shown in the status.
    QString FalhaCarga;
    QDateTime TentativaCarga;
    std::array<EntradaTabela25, 50> Tabela25;
    int QuantidadeTabela25 = 0;

    // Diagnostic lines of the call being priced; collected only while a request runs.
    QStringList LinhasCalculo;
    bool EmCalculo = false;

    // Kept next to the lists for the per-call tests: the city codes of CidadesLocais and
    // CidadesConurbadas that a city number can equal (written as the number is), the trunks of
    // TroncosCelulares in lower case, and the special numbers (trimmed, first 20 characters) with
    // the position in NumerosEspeciais of the last entry giving each.
    ConjuntoInteiros locais, conurbadas;
    MapaTextos<bool> celulares;
    TabelaTextos especiais;
    QSet<qint64> feriadosDia; // Julian days of Feriados
    bool listasCriadas = false;
    std::shared_ptr<ConsultasTarifa> consultas; // prepared once per load, reused per call

    // Tariff tables held between loads and read per call instead of a statement each: they change
    // only with the tariff data, and the suite asks for a reload ("Carrega") when that changes.
    bool tabelasCarregadas = false;
    QHash<qint64, QVariantList> cidades;    // cid_codigo -> cid_descri, cid_area, uf_codigo, setor,
                                            // cid_capital, ddd_codigo as the database gives them
    QString areaMatriz;                     // the mtz_areao of degrausMatriz
    MapaTextos<QVariant> degrausMatriz;     // mtz_aread -> mtz_degrau of its first row
    MapaTextos<QString> siglasOperadora;    // ope_codigo -> trimmed ope_sigla, carriers not fixed
    MapaTextos<QString> siglasTronco;       // tro_codigo -> trimmed ope_sigla of its carrier
    std::shared_ptr<IndicePrefixos> indice; // the prefix tables in memory; none: read per call
    // sub_sistem: sub_ramal -> sub_usuario. The suite asks no reload when a row is added, so the
    // copy is read again every minute (AtualizaSubSistema) besides every load.
    QHash<QString, QString> subSistema;
    QDateTime subSistemaLido; // invalid: never read (the first look-up reads it)

    bool feriado(const QDate& d) const;
};

} // namespace kolvane
