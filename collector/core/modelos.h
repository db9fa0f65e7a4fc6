#pragma once
// The exchange model table: the configured model string gives the starting model code and the
// flags it implies; the display-name tables give the string written back once the exchange
// has reported its model.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace kolvane {

struct Configuracao;

// Block layout families of the legacy protocol; any code reached with the framed protocol is
// Enquadrado.
enum class Familia { Enquadrado, F0, F3, F6, F9 };

// What the collector knows of one exchange model code. A code outside 0..15 (an exchange may
// report any identifier) gets a row with no capacity, in family F3.
struct FatosModelo {
    Familia familia;              // block layout with the legacy protocol
    int ramaisLegado;             // extension capacity, legacy protocol (GetMaxRamais)
    int ramaisEnquadrado;         // extension capacity, framed protocol
    int slotsLegado;              // slots e of an F3 or F9 block
    int slotsEnquadrado;          // slots n of a framed block
    int codigosLegado;            // account-code capacity, legacy protocol (GetMaxCodPart)
    int codigosEnquadrado;        // account-code capacity, framed protocol
    int bilheteLegado;            // bytes of a ticket record, legacy protocol (framed: always 32)
    uint8_t pedidoLegado;         // ticket request code, legacy protocol (framed: always 200)
    int bytesCategorias;          // bytes per slot of the framed categories block 1
    bool seguimentos;             // framed numbering and categories go on in blocks 41 and 39
    bool tunel;                   // a bridge client may hold the exchange through the collector
    bool efetivacao;              // a framed write ends with the commit 208
    bool transmissaoContinua;     // pushes its tickets; 211 stops them before other link work
    bool ramalTresDigitos;        // extension text of at least three digits, "0" in front for four
    bool listaPlacas;             // the connection sequence reads the board list
    bool placasCurtas;            // board list of 7 boards in a 17-byte block 202, block 29 over CTI
    bool especialCurto;           // FF F1 and FF F2 are extensions 81 and 82 (else 481, 482)
    bool especialCurtoEnquadrado; // the same in the framed numbering block
    bool especial68;              // the pair FF FA is the extension 68 (else 40)
    // The party 0x7B is "MODEM" (else "EMRG2"); an incoming 0xBB is NATD or IDASS by its duration.
    bool modem;
    const char* interfaceZUNI; // name of the CTI interface server
};

const FatosModelo& FatosDoModelo(int modelo);
inline bool TransmissaoContinua(int modelo) {
    return FatosDoModelo(modelo).transmissaoContinua;
}
inline bool ModeloComTunel(int modelo) {
    return FatosDoModelo(modelo).tunel;
}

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

// Bytes of a ticket record for the model and protocol in use: 32 or 16.
int TamanhoBilhete(const Configuracao& cfg);

} // namespace kolvane
