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

} // namespace kolvane
