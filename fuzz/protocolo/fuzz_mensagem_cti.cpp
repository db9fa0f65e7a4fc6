// CTI message splitter, driven the way the socket reader drives it: reads of up to 2000
// bytes appended to a buffer of at most 2048, whole messages taken from its front.
#include "collector/link/quadro.h"
#include "collector/link/quadro_cti.h"

#include <cstdlib>
#include <vector>

using namespace kolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < 1)
        return 0;
    const size_t leitura = size_t(dados[0]) * 8 + 1; // chunk size of one socket read
    std::vector<uint8_t> buffer;
    size_t pos = 1;
    while (pos < tamanho || !buffer.empty()) {
        const size_t cabe = TamanhoBufferQuadro - buffer.size();
        const size_t n = std::min({leitura, size_t(2000), cabe, tamanho - pos});
        buffer.insert(buffer.end(), dados + pos, dados + pos + n);
        pos += n;
        const ResultadoQuadro r = AnalisaMensagemCTI(buffer);
        if (r.estado == EstadoQuadro::Incompleto) {
            if (pos < tamanho && buffer.size() < TamanhoBufferQuadro)
                continue;
            break;
        }
        if (r.consumidos == 0 || r.consumidos > buffer.size() ||
            (r.completo() && r.inicioDados + r.tamanhoDados > r.consumidos))
            std::abort();
        if (r.completo()) {
            const std::span<const uint8_t> m(buffer.data(), r.consumidos);
            (void)AnalisaResposta({14, false, true}, r.comando, m, r.consumidos);
            (void)ConfirmacaoPositiva({14, false, true}, m);
            (void)r.dados(m);
        }
        buffer.erase(buffer.begin(), buffer.begin() + std::ptrdiff_t(r.consumidos));
    }
    return 0;
}
