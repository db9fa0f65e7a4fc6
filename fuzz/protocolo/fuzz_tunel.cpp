// The bridge server's reads as the collector takes them: two clients' reads of any size (a bridge
// frame, the rest of a held request, or a text), and each whole request forwarded to the exchange
// the way the general timer does, its numbering data decoded on the way.
// Input: model byte, read size byte, one byte whose bits say which client sends each read.
#include "collector/core/modelos.h"
#include "collector/link/recepcao_serial.h"
#include "collector/link/transporte.h"
#include "collector/shell/coletor.h"

#include <cstdlib>

using namespace kolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < 3)
        return 0;
    static Coletor& c = *new Coletor; // never destroyed, like the running program's
    c.cfg.ModeloPABX = dados[0] & 0x0F;
    c.cfg.ProtocoloNovo = true;
    c.enlace.Tunel.contagem = 0;
    c.est.PedidoTunel = false;
    const size_t leitura = size_t(dados[1]) + 1;
    const uint8_t quem = dados[2];
    int detentor = -1;
    size_t pos = 3;
    for (int vez = 0; pos < tamanho; ++vez) {
        const int cliente = (quem >> (vez % 8)) & 1;
        const size_t n = std::min(leitura, tamanho - pos);
        if (RecebeLeituraServidor(c, detentor == cliente,
                                  QByteArray(reinterpret_cast<const char*>(dados + pos), qsizetype(n))))
            detentor = cliente;
        pos += n;
        if (c.enlace.Tunel.contagem < 0 || c.enlace.Tunel.contagem > int(c.enlace.Tunel.dados.size()))
            std::abort();
        if (!c.est.PedidoTunel)
            continue;
        c.est.PedidoTunel = false;
        // The one exchange whose bridge first stops the transmission would wait for it here.
        c.est.TunelAberto = TransmissaoContinua(c.cfg.ModeloPABX);
        EncaminhaTunel(c);
        const ContextoRecepcao& k = c.enlace.Rx.contexto;
        if (k.TunelEsperando && (k.TamanhoTunel < 7 || k.TamanhoTunel > RecepcaoAtiva::Limite))
            std::abort();
    }
    return 0;
}
