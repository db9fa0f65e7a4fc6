// The CTI socket's read event on any stream, as the collector takes it: byte 0 sets the size of
// one socket read and byte 1 the block code an answer is awaited for; the reader takes the
// messages from its buffer, each whole one is parsed as the block answers are and dispatched by
// its type. Ticket messages stop short of the dispatch: it hands them to the storing pipeline,
// whose decoders have targets of their own.
#include "collector/link/comandos.h"
#include "collector/link/quadro.h"
#include "collector/link/quadro_cti.h"
#include "collector/link/transporte.h"
#include "collector/shell/coletor.h"

#include <cstdlib>

using namespace kolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < 2)
        return 0;
    static Coletor& c = []() -> Coletor& {
        auto* x = new Coletor; // never destroyed, like the running program's
        x->cfg.ModeloPABX = 14;
        x->cfg.ViaZUNI = true;
        x->cfg.PostoServico = true;
        for (int i = 0; i < MaxPosicoesRamal; ++i)
            x->imagem.NumerosRamais[size_t(i)] = uint16_t(201 + i);
        return *x;
    }();
    // An alert already on screen: a second one only closes the link, as the collector does.
    c.est.AlertaAberto = true;
    c.enlace.Rx.contexto.CodigoEsperado = dados[1];
    c.enlace.SocketZUNIAtivo = true;
    const size_t leitura = size_t(dados[0]) * 8 + 1;
    size_t pos = 2;
    QByteArray& rx = c.enlace.RxCTI;
    rx.clear();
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
        if (r.tipo == TipoCTIDados && r.comando == cmd::Bilhetes && dados[1] != cmd::Bilhetes)
            return;
        TrataMensagemCTI(c, m);
    };
    while (pos < tamanho) {
        LeMensagensCTI(rx, haDados, le, trata);
        if (rx.size() > qsizetype(TamanhoBufferQuadro))
            std::abort();
    }
    return 0;
}
