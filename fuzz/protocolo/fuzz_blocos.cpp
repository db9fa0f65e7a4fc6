// Block decoding and encoding for any variant, code and data, including data shorter than
// the block: nothing may be read or written outside the buffers.
#include "collector/link/bloco_programacao.h"
#include "collector/link/comandos.h"
#include "collector/link/imagem_programacao.h"
#include "collector/link/ramal_codigo.h"

#include <cstdlib>
#include <vector>

using namespace kolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < 3)
        return 0;
    Variante v{dados[0] & 0x0F, bool(dados[0] & 0x10), bool(dados[0] & 0x20)};
    const uint8_t codigo = dados[1];
    const QDateTime agora(QDate(2026, 12, 18), QTime(dados[2] % 24, dados[2] % 60));
    static ImagemProgramacao im; // kept across inputs, like the collector's image
    const std::span<const uint8_t> bloco(dados + 3, tamanho - 3);
    (void)InterpretaBloco(v, codigo, bloco, agora, im);
    if (v.modelo < 0 || v.modelo > 15)
        std::abort();
    for (size_t i = 0; i < bloco.size() && i < 96; ++i)
        im.RamalAlterado[i] = bloco[i] & 0x07;
    std::vector<uint8_t> saida(TamanhoDados(v, codigo));
    const long n = PreparaBloco(v, codigo, agora, im, saida);
    if (n > long(saida.size()))
        std::abort();
    for (int i = 0; i < 97; ++i)
        (void)StRamal(im, v.modelo, i);
    return 0;
}
