#pragma once
// Command set of the exchange per model family and the data length of every block.
// The family follows the model code and the variant; the framed variant (framed serial or the
// CTI server) shares one command set whatever the code.
#include "collector/core/modelos.h"

#include <cstddef>
#include <cstdint>

namespace kolvane {

struct Configuracao;

// Exchange model code with the protocol in use.
struct Variante {
    int modelo = 0;             // ModeloPABX, 0 to 15
    bool protocoloNovo = false; // ProtocoloNovo
    bool viaZUNI = false;       // ViaZUNI
    bool enquadrado() const { return viaZUNI || protocoloNovo; }
    bool serialEnquadrado() const { return protocoloNovo && !viaZUNI; }
};
Variante VarianteDe(const Configuracao& cfg);

Familia FamiliaDe(const Variante& v);

// Command codes that the link names itself.
namespace cmd {
constexpr uint8_t Calendario = 0;
constexpr uint8_t SemBilhetes = 142;
constexpr uint8_t Bilhetes = 200;
constexpr uint8_t ListaPlacas = 202;
constexpr uint8_t ListaPlacasCTI = 29;
constexpr uint8_t InfoBuffer = 36;
constexpr uint8_t Efetiva = 208;        // commit after the last block of a write
constexpr uint8_t FimTransmissao = 211; // stop the ticket stream (model 15)
constexpr uint8_t Nenhum = 255;
} // namespace cmd

enum class Operacao {
    Calendario,
    NumeracaoRamais,
    CodigosConta,
    CategoriasRamais,
    Despertadores,
    OpcoesBilhetagem,
    ListaPlacas
};

// First block of an operation (cmd::Nenhum when the family has none) and its follow-up block
// (0 when none), read or written right after the first.
struct BlocosOperacao {
    uint8_t primeiro = cmd::Nenhum;
    uint8_t seguinte = 0;
};
BlocosOperacao BlocosDe(const Variante& v, Operacao op);

// Ticket request code: framed 200; legacy by model (45, 17 or 200).
uint8_t CodigoPedidoBilhetes(const Variante& v);
// The commit 208 ends a write only on framed serial, for the models that have it.
bool UsaEfetivacao(const Variante& v);

// Block slot counts n (framed) and e (legacy F3 and F9), from the model table.
int SlotsEnquadrado(int modelo);
int SlotsLegado(int modelo);
// Extension capacity by model code (0 for an unknown code).
int GetMaxRamais(int modelo, bool enquadrado);
// Account-code capacity by model code.
int GetMaxCodPart(int modelo, bool enquadrado);

// Data length of a block for the variant; any code not listed is 0; legacy lengths modulo 256. With the
// envelope it adds 7 (framed serial), 5 (CTI) or 4 (legacy): the whole answer a block request waits for.
size_t TamanhoDados(const Variante& v, uint8_t codigo, bool comEnvelope = false);
size_t TamanhoEnvelope(const Variante& v);

} // namespace kolvane
