#include "collector/integration/transferencia.h"

#include "collector/core/coletor.h"
#include "collector/core/gancho.h"
namespace kolvane {
bool TransfereProgramacao(Coletor& c, uint8_t, uint8_t) {
    c.imagem.ResultadoTransferencia = 2;
    Gancho("TransfereProgramacao");
    return false;
}
} // namespace kolvane
