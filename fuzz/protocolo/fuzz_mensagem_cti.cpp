// The CTI socket's read event on any stream: byte 0 sets the size of one socket read, the reader
// takes the messages from its buffer, and each whole one is parsed as the block answers are.
#include "collector/link/quadro.h"
#include "collector/link/quadro_cti.h"

#include <cstdlib>

using namespace kolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < 1)
        return 0;
    const size_t leitura = size_t(dados[0]) * 8 + 1;
    size_t pos = 1;
    QByteArray rx;
    const auto haDados = [&] { return pos < tamanho; };
    const auto le = [&](qint64 n) {
        const size_t k = std::min({leitura, size_t(n), tamanho - pos});
        const QByteArray lido(reinterpret_cast<const char*>(dados + pos), qsizetype(k));
        pos += k;
        return lido;
    };
    const auto trata = [&](const QByteArray& m) {
        const std::span<const uint8_t> b(reinterpret_cast<const uint8_t*>(m.constData()), size_t(m.size()));
        const ResultadoQuadro r = AnalisaMensagemCTI(b);
        if (!r.completo() || r.consumidos != b.size() || r.inicioDados + r.tamanhoDados > b.size())
            std::abort();
        (void)AnalisaResposta({14, false, true}, r.comando, b, b.size());
        (void)ConfirmacaoPositiva({14, false, true}, b);
        (void)r.dados(b);
    };
    // One event per read size the input chose, as the socket would signal them.
    while (pos < tamanho) {
        LeMensagensCTI(rx, haDados, le, trata);
        if (rx.size() > qsizetype(TamanhoBufferQuadro))
            std::abort();
    }
    return 0;
}
