#pragma once
namespace kolvane {
class Coletor;
struct CallRecord;
// Reads opera, tronco, hora, data, dura, ntarifa; may set classe, tipo, codpre, pulsos and
// c.tarifa.NomeDestino; returns the value (0 on any error).
double TarifaLigacao(Coletor& c, CallRecord& r);
}
