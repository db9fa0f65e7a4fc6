#include "collector/integration/transferencia.h"

#include "collector/integration/integrador.h"
#include "collector/integration/thread_com_integracao.h"

namespace kolvane {

bool TransfereProgramacao(Integrador& c, uint8_t direcao, uint8_t tipo) {
    // One transfer at a time: the link's buffers are shared. A worker past its last pass is
    // only leaving its loop; it is waited for.
    const auto& anterior = c.imagem.ThreadTransferencia;
    if (anterior && anterior->isRunning() && !anterior->terminou())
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
