#pragma once
// One collector for every input, like the running program's: a temporary program folder, the
// integration object with its passes driven by hand, and an exchange whose transfers end at
// once with the result the input chose.
#include "collector/integration/integracao_hooks.h"
#include "collector/integration/trabalho_integra.h"
#include "collector/shell/coletor.h"
#include "platform/pasta_programa.h"

#include <QTemporaryDir>

#include <cstdlib>

namespace kolvane::fuzz {

inline Coletor& coletor() {
    static QTemporaryDir pasta;
    // Never destroyed: at exit its database handles would outlive Qt's connection registry.
    static Coletor& c = *new Coletor;
    static bool pronto = false;
    if (!pronto) {
        definePastaPrograma(pasta.path());
        for (int i = 0; i < MaxPosicoesRamal; ++i)
            c.imagem.NumerosRamais[size_t(i)] = uint16_t(201 + i);
        CriaPABXIntegracao(c);
        c.integracao.TrabalhoManual = true;
        pronto = true;
    }
    return c;
}

// The exchange variant and the transfer outcome from one byte.
inline void configura(Coletor& c, uint8_t b) {
    c.cfg.ModeloPABX = b & 0x0F;
    c.cfg.ProtocoloNovo = b & 0x10;
    c.cfg.ViaZUNI = b & 0x20;
    c.est.EnlaceAtivo = !(b & 0x40);
    const uint8_t resultado = b & 0x80 ? 2 : 1;
    c.integracao.Transferencia = [resultado](Integrador& k, uint8_t, uint8_t) {
        k.imagem.ResultadoTransferencia = resultado;
        return true;
    };
}

// Works off whatever was queued, as the worker would; the run must end within its limit.
inline void rodaTrabalho(Coletor& c) {
    TPABXIntegra& in = c.integracao;
    if (!in.TrabalhoRodando)
        return;
    uint32_t t = in.Prazo - 10000;
    for (int i = 0; i < 1000; ++i) {
        t += 20;
        const FimPasso r = PassoExecutaIntegra(c, t);
        if (r == FimPasso::Fim)
            break;
        if (r == FimPasso::NovaExecucao)
            IniciaExecucaoIntegra(c, t);
    }
    if (in.TrabalhoRodando)
        std::abort(); // a run that never ends
    in.FilaEnvio.clear();
}

} // namespace kolvane::fuzz
