#pragma once
// The figures of the web console and of `kolvane-admin relatorio`: the day's calls from LIGTMP,
// a month's totals from the archive tables, the charts' series and the extensions' limits. Plain
// reads over the two bases; every number is masked by the grid's secrecy rule before it leaves.
#include "collector/records/relatorio_sigilo.h"

#include <array>
#include <map>
#include <optional>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace kolvane {
class BancoDados;

// Class texts by class number, as the tariff engine names them (8 is blank).
QString TextoClasse(int numero);
// The class number of a text a user typed ("ddd", "LOC"); nothing for a text that is not a class.
std::optional<int> ClasseDoTexto(const QString& texto);

struct FiltroHoje {
    QString ramal;             // empty: every extension
    std::optional<int> classe; // class number without the 50 of incoming calls
    int direcao = -1;          // -1 both, 0 outgoing, 1 incoming
    qint64 depoisDe = 0;       // only calls with a greater SEQUEN (polling)
    int limite = 500;          // newest calls returned; the totals count every call
    // Several sites: one site's calls only (its name; empty: all), and the last SEQUEN already seen
    // of each site, in the order of the sites.
    QString sitio;
    std::vector<qint64> depoisPorSitio;
};
// What a user may ask for: an extension of digits, at most 5 characters.
bool RamalValido(const QString& ramal);

struct LigacaoHoje {
    qint64 sequencia = 0;
    QString tronco, ramal, numero, duracao, codigo, destino, operadora, classe;
    QDateTime hora;
    double valor = 0.0;
    int tipo = 0;
    bool entrada = false;
    QString sitio; // several sites only
};

struct ResultadoHoje {
    bool ok = false;
    QString erro;
    std::vector<LigacaoHoje> ligacoes; // newest first
    qint64 quantidade = 0;             // every call the filter takes, not only those returned
    double valor = 0.0;
    qint64 ultimaSequencia = 0; // the greatest SEQUEN of the day (whatever the filter)
    // Several sites: each site's greatest SEQUEN of the day, in the order of the sites, and the sites
    // whose day could not be read, with the reason.
    bool variosSitios = false;
    std::vector<std::pair<QString, qint64>> ultimaPorSitio;
    QStringList naoLidos;
};
ResultadoHoje ConsultaHoje(const BancoDados& db, const QDate& dia, const FiltroHoje& f, const RegraSigilo& s);

// A schema name from a configuration file as a quoted identifier ("dados_filial"), folded to lower case
// as the collector creates it; empty when it is not a plain identifier (letters, digits and '_', at most
// 63), so no text of a file ever reaches the SQL as written.
QString EsquemaCitado(const QString& nome);

// One site of a central PostgreSQL: its LIGTMP lives in its own schema, its numbers follow its own rule.
struct SitioHoje {
    QString nome;
    QString esquema; // as EsquemaCitado gives it
    RegraSigilo sigilo;
};
// The day of several sites read over one connection: the filter's totals over every site (or the one
// of f.sitio), each site's calls after its f.depoisPorSitio, merged newest first (each site's own order
// kept, interleaved by the hour of the call) and cut at f.limite.
ResultadoHoje ConsultaHojeSitios(const BancoDados& db, const QDate& dia, const FiltroHoje& f,
                                 const std::vector<SitioHoje>& sitios);

enum class Agrupamento { Ramal, Destino, Codigo, Classe };
std::optional<Agrupamento> AgrupamentoDoTexto(const QString& texto); // ramal, destino, codigo, classe

struct TotalGrupo {
    QString chave;
    qint64 ligacoes = 0, saidas = 0, entradas = 0;
    qint64 segundos = 0;
    double valor = 0.0;
    std::array<double, 10> valorClasse{}; // by class number
};
struct ResultadoMes {
    bool ok = false;
    QString erro;
    std::vector<TotalGrupo> grupos; // by cost, highest first; ties by key
    TotalGrupo total;
};
// A month of the archive tables LIGORI and LIGREC grouped by extension, number dialled (masked),
// account code or class.
ResultadoMes ConsultaMes(const BancoDados& db, int ano, int mes, Agrupamento por, const RegraSigilo& s);

// What the suite's table `ramal` says of an extension's credit and block.
struct LimiteRamal {
    double valorLimite = 0.0, valorAtual = 0.0;
    int duracaoLimite = 0, duracaoAtual = 0, quantidadeLimite = 0, quantidadeAtual = 0;
    bool livre = true;
    QDateTime bloqueadoEm;
};
std::map<QString, LimiteRamal> LeLimitesRamais(const BancoDados& db, QString* erro);

struct SeriesGraficos {
    bool ok = false;
    QString erro;
    std::array<qint64, 24> porHoraHoje{};
    std::array<double, 24> mediaPorHoraMes{}; // the month's days before today
    std::vector<std::pair<QDate, double>> custoPorDia;
};
SeriesGraficos ConsultaGraficos(const BancoDados& db, const QDate& dia);

// The day's calls of LIGTMP by TIPO (with the 50 of incoming calls); false when the read failed.
// `esquema`, when given, is another site's schema as EsquemaCitado gives it.
bool ContaHojePorTipo(const BancoDados& db, const QDate& dia, std::map<int, qint64>* contagem, QString* erro,
                      const QString& esquema = {});

// "hh:mm:ss" in seconds (0 when it does not read), and back (hours may pass 24).
qint64 SegundosDuracao(const QString& duracao);
QString TextoDuracao(qint64 segundos);

} // namespace kolvane
