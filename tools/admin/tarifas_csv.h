#pragma once
// `kolvane-admin tarifas exporta|importa`: the tariff tables to and from CSV files, one table or
// a whole folder of <table>.csv; `importaPastaExemplo` loads the demo's folder the same way.
#include <QString>
#include <QTextStream>

namespace kolvane {
class BancoDados;
}
namespace kolvane::admin {

struct Opcoes;

int tarifas(const Opcoes& o, QTextStream& saida, QTextStream& erros);

// Every <table>.csv of `pasta` merged into DBDados (rows of the same key replaced), in the order
// tables refer to each other; false at the first file refused, with its reasons on `erros`.
bool importaPastaCsv(BancoDados& banco, const QString& pasta, QTextStream& saida, QTextStream& erros);

// Asks a running collector to reload its tariffs ("Carrega" = 1), when the folder has a TARVEL.INI.
void pedeRecarga(QTextStream& saida, QTextStream& erros);

} // namespace kolvane::admin
