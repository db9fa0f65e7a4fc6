#pragma once
// The exchange model table: the configured model string gives the starting model code and the
// flags it implies; the display-name tables give the string written back once the exchange
// has reported its model.
#include <QString>
#include <QStringList>

namespace kolvane {

struct ModeloResolvido {
    int ModeloPABX = 0;
    bool ProtocoloNovo = false;
    bool ColetaAtiva = true;
    int LimiteCodigosConta = 100;
    QString InterfaceZUNI = QStringLiteral("ZUNI A");
    bool ForcaBilDCDFalso = false; // the passive-line family ignores "BilDCDTemE"
};

// Exact comparison (case and spaces count) after the two rewrites "Jalde 3" and "Brenta 5".
ModeloResolvido ResolveModelo(const QString& modelo);

// The display name by code (NomesModeloLegado / NomesModeloNovo); empty for an empty entry or
// a code outside 0..15.
QString NomeModelo(int modeloPABX, bool protocoloNovo);

// The model strings of the table, in its order (the about box lists them).
QStringList ModelosSuportados();

// Whether `modelo` is a string the collector knows: a table row, one of the two rewritten
// forms, a display name it writes back itself, or the suite's default "Dunel I".
bool ModeloConhecido(const QString& modelo);
// The table row nearest to a mistyped string, ignoring case and spaces and taking each side of
// an "X ou Y" row on its own ("Jalde1" gives "Jalde 1 ou Jalde 2").
QString ModeloMaisProximo(const QString& modelo);

} // namespace kolvane
