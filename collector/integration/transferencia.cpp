#include "collector/integration/transferencia.h"

#include "collector/core/coletor.h"
#include "collector/integration/thread_com_integracao.h"

namespace kolvane {

bool TransfereProgramacao(Coletor& c, uint8_t direcao, uint8_t tipo) {
    // One transfer at a time: the link's buffers are shared.
    if (c.imagem.ThreadTransferencia && c.imagem.ThreadTransferencia->isRunning())
        return false;
    c.imagem.ThreadTransferencia.reset();
    EstadoTransferencia t;
    if (!PreparaTransferencia(c, direcao, tipo, t))
        return false;
    c.imagem.ThreadTransferencia = std::make_shared<ThreadCOMIntegracao>(c, t);
    c.imagem.ThreadTransferencia->start();
    return true;
}

} // namespace kolvane
