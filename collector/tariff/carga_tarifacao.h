#pragma once
#include <QString>
#include <cstdint>
namespace kolvane {
class Coletor;
struct CallRecord;
bool CarregaTarifacao(Coletor& c);
bool RecarregaTarifacao(Coletor& c);
void LiberaTarifacao(Coletor& c);
}
