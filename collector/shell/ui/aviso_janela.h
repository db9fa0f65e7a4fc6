#pragma once
// The prompt service of a desktop session: each request becomes a small modal dialog with
// Portuguese buttons, the default button focused, the automatic answer when asked for, and the
// password field of the close and configuration prompts.
#include "platform/aviso.h"

namespace kolvane {

class AvisoJanela : public ServicoAviso {
public:
    Resposta pergunta(const PedidoAviso& pedido) override;
};

} // namespace kolvane
