#pragma once
#include <cstdint>
namespace kolvane {
class Integrador;
// Background transfer of programming blocks. direcao: 0 write, 1 read (then re-arm the ticket
// sending on model 15), 2 read that a write will follow; tipo: 1 extension categories, 2 account
// codes, 3 wake-up calls, 4 clock. Returns whether the transfer started; its outcome arrives
// later in c.imagem.ResultadoTransferencia (0 running, 1 done, 2 failed). Main thread only; false
// also while another transfer runs. Threading contract: thread_com_integracao.h.
bool TransfereProgramacao(Integrador& c, uint8_t direcao, uint8_t tipo);
} // namespace kolvane
