#pragma once
// Account codes: the exchange's packed passwords, the draw of a new slot and password, and the
// table `codigo` kept in step with the slots.
#include <QString>

#include <cstdint>
#include <functional>

namespace kolvane {

class Coletor;

// Four digits, two per byte in digit order (the first byte is the low one, high nibble first);
// the digit 0 is the nibble 10. Empty or "????" gives 0xEDED (no password); missing digits give
// nibble 0.
uint16_t EmpacotaSenha(const QString& senha);
// The digits back ("0" for 0xEDED).
QString DesempacotaSenha(uint16_t valor);

// A free slot from 1 to maxCodigos - 1 (slot 0 is never given out) drawn uniformly, or -1.
// `sorteio(n)` gives a number from 0 to n - 1.
int SorteiaSlotLivre(const Coletor& c, int maxCodigos, const std::function<int(int)>& sorteio);
// Four digits, each from 0 to 8.
QString SorteiaSenha(const std::function<int(int)>& sorteio);

// The table `codigo`, on DBDados, every value bound. False when the database refused (the
// failure is logged once per cause).
bool GravaCodigoCriado(Coletor& c, int slot, const QString& senha, const QString& descricao);
bool GravaCodigoSuspenso(Coletor& c, int slot, const QString& senhaAtual);
// The password kept for a reactivation: the row's trimmed cdg_senha, or "????" without a row.
QString SenhaReativacao(Coletor& c, int slot);
bool ApagaCodigo(Coletor& c, int slot);

} // namespace kolvane
