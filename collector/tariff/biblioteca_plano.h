#pragma once
// Outside libraries: the program-folder lookup rule, and the call into a plan's CalculaValor with
// the row-list handle the host table of kolvane_plano.h resolves.
#include "collector/tariff/linha_tarifa.h"

#include <memory>
#include <QString>
#include <vector>

class QLibrary;

namespace kolvane {

// The file as named under the program folder, else with a ".dll" suffix replaced by ".so";
// empty when neither exists.
QString LocalizaBibliotecaExterna(const QString& nome);
// For a message: the files LocalizaBibliotecaExterna looks for, and why the one found did not
// load ("procurado em /srv/k/PLANOEX.DLL e /srv/k/PLANOEX.so"; `erro` as CarregaBibliotecaPlano
// gave it).
QString DescricaoBibliotecaProcurada(const QString& nome, const QString& erro = {});

// Loads the named library; on success *calculaValor holds its export (or nullptr when it has none)
// and the host table has been handed to its RegistraHospede. Null when the file does not load.
std::shared_ptr<QLibrary> CarregaBibliotecaPlano(const QString& nome, void** calculaValor, QString* erro);

// Calls the export with the record; the rows are reachable through the handle written into
// `linhas` only during the call.
double ChamaCalculaValor(void* calculaValor, RegistroCalculo& reg,
                         const std::vector<const KolvaneLinhaTarifa*>* linhas);

} // namespace kolvane
