// A connection's bytes in reads of the sizes the input chooses, through the server's framing,
// then the worker's run over what was queued: the receive state stays within its bounds.
#include "coletor_fuzz.h"
#include "collector/integration/quadro_integracao.h"

#include <algorithm>

using namespace kolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < 2)
        return 0;
    Coletor& c = fuzz::coletor();
    fuzz::configura(c, dados[0]);
    const size_t leitura = size_t(dados[1]) + 1;
    const QString chaves[2] = {QStringLiteral("127.0.0.1:5000"), QStringLiteral("127.0.0.1:5001")};
    size_t pos = 2;
    int vez = 0;
    while (pos < tamanho) {
        const size_t n = std::min(leitura, tamanho - pos);
        RecebeDadosIntegracao(c, chaves[vez++ % 2],
                              QByteArray(reinterpret_cast<const char*>(dados + pos), qsizetype(n)));
        pos += n;
        for (const RecepcaoIntegracao& rx : std::as_const(c.integracao.Recepcoes))
            if (rx.LinhaRecebida.size() > MaxLinhaIntegracao || rx.ComandosRecebidos.size() > MaxLinhasLote)
                std::abort();
    }
    fuzz::rodaTrabalho(c);
    return 0;
}
