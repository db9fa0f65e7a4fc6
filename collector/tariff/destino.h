#pragma once
#include <QString>
#include <cstdint>
namespace kolvane {
class Coletor;
struct CallRecord;
// Branch look-up: true when the trimmed number lies in a branch range; sets r.codpre and
// c.tarifa.NomeDestino.
bool BuscaFilial(Coletor& c, const QString& numero, CallRecord& r);
// Agenda look-up: true when found; fills *codage and *nome.
bool BuscaNomeAgenda(Coletor& c, const QString& numero, int32_t* codage, QString* nome);
}
