#pragma once
// What the console sends: the pages (HTML drawn on the server from the same results as the API),
// the JSON of the API, the Prometheus text, the SVG charts and the style sheet and script. The
// parameters of a request are read here, each against its own form.
#include "collector/records/relatorio_consultas.h"
#include "tools/admin/status.h"

#include <initializer_list>
#include <map>
#include <optional>
#include <QByteArray>
#include <QUrlQuery>
#include <vector>

namespace kolvane::web {

// An empty text when every parameter is one of `permitidos`, given once and short; else the error.
QString ConfereParametros(const QUrlQuery& q, std::initializer_list<const char*> permitidos,
                          int maxValor = 32);
// ramal, classe, direcao (saida|entrada), depois, limite; *normal is the filter as a query text. With
// several sites (their names, the console's own first) also sitio, one of them, and depois is one
// number per site, comma-separated, in their order.
QString LeFiltroHoje(const QUrlQuery& q, FiltroHoje* f, QString* normal, const QStringList& sitios = {});
// mes=mm/aaaa, the month of `hoje` when absent.
QString LeMes(const QUrlQuery& q, const QDate& hoje, int* ano, int* mes);

QByteArray JsonHoje(const ResultadoHoje& r, const QDate& dia, const FiltroHoje& f);
QByteArray JsonMes(const ResultadoMes& r, Agrupamento por, int ano, int mes,
                   const std::map<QString, LimiteRamal>* limites, bool compartilhado = false);
QByteArray JsonGraficos(const SeriesGraficos& g);
// One program folder's collector as its status file says; the console's own folder first.
struct EstadoSitio {
    QString nome, pasta;
    admin::SituacaoColetor situacao;
    // Several sites on one PostgreSQL: the site's day by TIPO, when it was read.
    std::optional<std::map<int, qint64>> hojePorTipo;
};
QByteArray JsonEstado(const std::vector<EstadoSitio>& sitios, const QString& erroBanco);
QByteArray Metricas(const std::vector<EstadoSitio>& sitios, const std::map<int, qint64>* hojePorTipo,
                    const QString& erroBanco, const QDateTime& agora);

// `sitios`: the names offered by the site filter (several sites only).
QByteArray PaginaHoje(const ResultadoHoje& r, const QDate& dia, const QString& filtro, const FiltroHoje& f,
                      const QStringList& sitios = {});
// The cursor of the next poll with several sites: each site's last SEQUEN, comma-separated.
QString CursorSitios(const ResultadoHoje& r, const FiltroHoje& f);
// `compartilhado`: the archive is that of several sites, and the page says so.
QByteArray PaginaMes(const ResultadoMes& r, Agrupamento por, int ano, int mes,
                     const std::map<QString, LimiteRamal>* limites, bool compartilhado = false);
QByteArray PaginaGraficos(const QDate& dia, bool compartilhado = false);
QByteArray PaginaEstado(const std::vector<EstadoSitio>& sitios, const QString& erroBanco);
QByteArray PaginaEntrada(const QString& aviso);
QByteArray PaginaErro(int status, const QString& texto);

QByteArray SvgPorHora(const SeriesGraficos& g);
QByteArray SvgPorDia(const SeriesGraficos& g);
QByteArray Estilo();
QByteArray Script();

} // namespace kolvane::web
