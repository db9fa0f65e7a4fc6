#pragma once
// What the console sends: the pages (HTML drawn on the server from the same results as the API),
// the JSON of the API, the Prometheus text, the SVG charts and the style sheet and script. The
// parameters of a request are read here, each against its own form.
#include "collector/records/relatorio_consultas.h"
#include "tools/admin/status.h"

#include <initializer_list>
#include <map>
#include <QByteArray>
#include <QUrlQuery>
#include <vector>

namespace kolvane::web {

// An empty text when every parameter is one of `permitidos`, given once and short; else the error.
QString ConfereParametros(const QUrlQuery& q, std::initializer_list<const char*> permitidos);
// ramal, classe, direcao (saida|entrada), depois, limite; *normal is the filter as a query text.
QString LeFiltroHoje(const QUrlQuery& q, FiltroHoje* f, QString* normal);
// mes=mm/aaaa, the month of `hoje` when absent.
QString LeMes(const QUrlQuery& q, const QDate& hoje, int* ano, int* mes);

QByteArray JsonHoje(const ResultadoHoje& r, const QDate& dia);
QByteArray JsonMes(const ResultadoMes& r, Agrupamento por, int ano, int mes,
                   const std::map<QString, LimiteRamal>* limites);
QByteArray JsonGraficos(const SeriesGraficos& g);
// One program folder's collector as its status file says; the console's own folder first.
struct EstadoSitio {
    QString nome, pasta;
    admin::SituacaoColetor situacao;
};
QByteArray JsonEstado(const std::vector<EstadoSitio>& sitios, const QString& erroBanco);
QByteArray Metricas(const std::vector<EstadoSitio>& sitios, const std::map<int, qint64>* hojePorTipo,
                    const QString& erroBanco, const QDateTime& agora);

QByteArray PaginaHoje(const ResultadoHoje& r, const QDate& dia, const QString& filtro, const FiltroHoje& f);
QByteArray PaginaMes(const ResultadoMes& r, Agrupamento por, int ano, int mes,
                     const std::map<QString, LimiteRamal>* limites);
QByteArray PaginaGraficos(const QDate& dia);
QByteArray PaginaEstado(const std::vector<EstadoSitio>& sitios, const QString& erroBanco);
QByteArray PaginaEntrada(const QString& aviso);
QByteArray PaginaErro(int status, const QString& texto);

QByteArray SvgPorHora(const SeriesGraficos& g);
QByteArray SvgPorDia(const SeriesGraficos& g);
QByteArray Estilo();
QByteArray Script();

} // namespace kolvane::web
