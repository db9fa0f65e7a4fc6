// Text commands as the notification server receives them: one client read of up to 2048 bytes goes
// through the server's routing (bridge frames aside, "PSI" requests, text commands) and a text
// command is parsed into the commands and replies the general timer would run, against an
// exchange of 24 extensions.
#include "collector/extensions/controle_ramais.h"
#include "collector/extensions/posto_servico.h"
#include "collector/integration/comando_texto.h"
#include "collector/link/transporte.h"
#include "collector/shell/coletor.h"

#include <cstdlib>

using namespace kolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    static Coletor* c = [] {
        auto* x = new Coletor;
        x->cfg.ModeloPABX = 4;
        x->cfg.ProtocoloNovo = true;
        for (int i = 0; i < 24; ++i)
            x->imagem.NumerosRamais[size_t(i)] = uint16_t(201 + i);
        return x;
    }();
    const QByteArray leitura(reinterpret_cast<const char*>(dados),
                             qsizetype(std::min<size_t>(tamanho, 2048)));
    c->est.PedidoIntegracao = c->est.PedidoControleRamais = c->ramais.PedidoPSI = false;
    c->enlace.Tunel.contagem = 0;
    if (leitura.isEmpty() || RecebeLeituraServidor(*c, false, leitura))
        return 0; // a bridge frame: fuzzed with the bridge
    if (c->ramais.PedidoPSI) {
        if (c->ramais.RamalPSI.size() > 5 || !c->est.PedidoControleRamais)
            std::abort();
        return 0;
    }
    if (!c->est.PedidoIntegracao)
        std::abort();
    const QString texto = TextoDoComando(c->ramais.TextoRecebido);
    const auto comandos = AnalisaComandosTexto(texto, [](const QString& r) { return PosicaoDoRamal(*c, r); });
    for (const ComandoTexto& cmd : comandos) {
        if (cmd.ramal.size() > 5 || cmd.posicao < 0 || cmd.posicao > 24)
            std::abort();
        if (cmd.programavel() && cmd.operacao == 3 &&
            (cmd.registro[0] > 4 || cmd.registro[1] > 59 || cmd.registro[2] > 23))
            std::abort();
        for (int r : cmd.respostas)
            if (TextoResposta(r, cmd.texto, cmd.ramal).isEmpty())
                std::abort();
        if (TextoResposta(cmd.respostaFinal(), cmd.texto, cmd.ramal).isEmpty())
            std::abort();
    }
    return 0;
}
