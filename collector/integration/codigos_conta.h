#pragma once
// Account codes: the exchange's packed passwords, the draw of a new slot and password, and the
// table `codigo` kept in step with the slots.
#include <QString>

#include <cstdint>
#include <functional>

namespace kolvane {

class Integrador;

// Four digits, two per byte in digit order (the first byte is the low one, high nibble first);
// the digit 0 is the nibble 10. Empty or "????" gives 0xEDED (no password); missing digits give
// nibble 0.
uint16_t EmpacotaSenha(const QString& senha);
// The digits back ("0" for 0xEDED).
QString DesempacotaSenha(uint16_t valor);

// A free slot from 1 to maxCodigos - 1 (slot 0 is never given out) drawn uniformly, or -1.
// `sorteio(n)` gives a number from 0 to n - 1.
int SorteiaSlotLivre(const Integrador& c, int maxCodigos, const std::function<int(int)>& sorteio);
// Four digits, each from 0 to 8.
QString SorteiaSenha(const std::function<int(int)>& sorteio);

// The table `codigo`, on DBDados, every value bound. False when the database refused (the
// failure is logged once per cause).
bool GravaCodigoCriado(Integrador& c, int slot, const QString& senha, const QString& descricao);
bool GravaCodigoSuspenso(Integrador& c, int slot, const QString& senhaAtual);
// The password kept for a reactivation: the row's trimmed cdg_senha, or "????" without a row.
QString SenhaReativacao(Integrador& c, int slot);
bool ApagaCodigo(Integrador& c, int slot);

struct CopiaCodigo;
// The rows of a slot before its change, and putting them back as they were.
CopiaCodigo CopiaLinhasCodigo(Integrador& c, int slot);
bool RestauraLinhasCodigo(Integrador& c, const CopiaCodigo& copia);

// Makes table codigo agree with the slots of the exchange as last read, which are right: the
// exchange is what admits a call, and a change is answered OK only once the exchange took it.
// A row for a free slot is deleted, a slot in use without a row gets one (no description), a
// row whose password differs from the one the exchange holds takes it (a suspended code has
// none in the exchange and keeps its row's). Rows of other codes are left alone. Each
// difference is logged; returns how many were repaired.
int ReconciliaCodigos(Integrador& c);

} // namespace kolvane
