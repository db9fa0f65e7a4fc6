// Programming blocks of any variant, code and data, as the link hands them over: stored from the
// collector's block buffer into its image, and built back into that buffer for a write. The
// exact input bytes go through the decoder first, as short data must be refused, never overread.
// Input: variant byte (model, framed, CTI), code byte, time byte, then the block's data.
#include "collector/link/bloco_programacao.h"
#include "collector/link/comandos.h"
#include "collector/link/imagem_programacao.h"
#include "collector/link/ramal_codigo.h"
#include "collector/shell/coletor.h"
#include "platform/relogio.h"

#include <cstdlib>
#include <cstring>

using namespace kolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < 3)
        return 0;
    static RelogioManual relogio;
    static Coletor& c = []() -> Coletor& {
        instalaRelogio(&relogio);
        return *new Coletor; // never destroyed; its image is kept across inputs, like the collector's
    }();
    c.cfg.ModeloPABX = dados[0] & 0x0F;
    c.cfg.ProtocoloNovo = dados[0] & 0x10;
    c.cfg.ViaZUNI = dados[0] & 0x20;
    const uint8_t codigo = dados[1];
    relogio.define(QDateTime(QDate(2026, 12, 18), QTime(dados[2] % 24, dados[2] % 60)));
    const std::span<const uint8_t> bloco(dados + 3, tamanho - 3);

    Variante v{c.cfg.ModeloPABX, c.cfg.ProtocoloNovo, c.cfg.ViaZUNI};
    (void)InterpretaBloco(v, codigo, bloco, Agora(), c.imagem);
    // What an answer leaves in the block buffer; the bytes of earlier answers stay behind it.
    std::memcpy(c.DadosBloco.data(), bloco.data(), std::min(bloco.size(), c.DadosBloco.size()));
    (void)InterpretaBloco(c, codigo);
    if (c.cfg.ModeloPABX < 0 || c.cfg.ModeloPABX > 15)
        std::abort();

    for (size_t i = 0; i < bloco.size() && i < size_t(MaxPosicoesRamal); ++i)
        c.imagem.RamalAlterado[i] = bloco[i] & 0x07;
    const long n = PreparaBloco(c, codigo);
    if (n > long(c.DadosBloco.size()))
        std::abort();
    for (int i = 0; i <= MaxPosicoesRamal; ++i)
        (void)StRamal(c.imagem, c.cfg.ModeloPABX, i);
    return 0;
}
