#pragma once
// The reports as text: CSV with ';' and the decimal comma (the export files' form, so the same
// spreadsheets read both), and the aligned table kolvane-admin prints.
#include "collector/records/relatorio_consultas.h"

#include <QByteArray>
#include <QString>

namespace kolvane {

// "1234,50": two decimals, a decimal comma whatever the locale.
QString ValorVirgula(double valor);
// The heading of a month's key column by grouping ("Ramal", "Número", "Código", "Classe").
QString TituloChave(Agrupamento por);

QByteArray CsvHoje(const ResultadoHoje& r);
QByteArray CsvMes(const ResultadoMes& r, Agrupamento por);
QString TabelaMes(const ResultadoMes& r, Agrupamento por);

} // namespace kolvane
