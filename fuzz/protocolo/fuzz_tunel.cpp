// Bridge frame handler: a client's messages arrive in reads of any size; each whole request
// becomes the framed frame sent to the exchange, and numbering data is decoded on the way.
#include "collector/link/comandos.h"
#include "collector/link/imagem_programacao.h"
#include "collector/link/quadro_novo.h"
#include "collector/link/ramal_codigo.h"
#include "collector/link/recepcao_serial.h"

#include <cstdlib>

using namespace kolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < 2)
        return 0;
    const int modelo = dados[0] & 0x0F;
    const size_t leitura = size_t(dados[1]) + 1;
    BufferTunel t;
    ImagemProgramacao im;
    size_t pos = 2;
    while (pos < tamanho) {
        const size_t n = std::min(leitura, tamanho - pos);
        const bool pedido = TunelRecebe(t, dados + pos, n);
        pos += n;
        if (t.contagem < 0 || t.contagem > int(t.dados.size()))
            std::abort();
        if (!pedido)
            continue;
        const PedidoTunel p = TunelPedido(t);
        t.contagem = 0;
        if (!p.valido)
            continue;
        const std::span<const uint8_t> d(reinterpret_cast<const uint8_t*>(p.dados.constData()),
                                         size_t(p.dados.size()));
        const QByteArray q = p.tipo == 0x61 ? MontaBlocoNovo(p.comando, d) : MontaRequisicaoNova(p.comando);
        if (q.size() > qsizetype(TamanhoBufferQuadro))
            std::abort();
        if (p.tipo == 0x61 && p.comando == 4)
            DecodificaNumeracao(d, MaxPosicoesRamal, Variante{modelo, true, false}, true, im);
        (void)TamanhoRespostaTunel(modelo, p.comando, d.empty() ? 0 : d[0]);
    }
    return 0;
}
