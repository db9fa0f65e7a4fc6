// Legacy serial reception: the byte-by-byte receiver, the checksum the serial handler applies to
// a completed block, and the block-answer parser.
#include "collector/link/quadro_legado.h"
#include "collector/link/recepcao_serial.h"

#include <cstdlib>

using namespace kolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < 2)
        return 0;
    const int modelo = dados[0] & 0x0F;
    RecepcaoAtiva r;
    r.contexto.ProtocoloNovo = false;
    r.contexto.ModeloPABX = modelo;
    const std::span<const uint8_t> entrada(dados + 2, tamanho - 2);
    for (uint8_t b : entrada) {
        const EventoRecepcao e = r.Alimenta(b);
        // The count is checked after each byte, so an overrun stops at the very byte that caused
        // it.
        if (r.Contagem() < 0 || r.Contagem() > RecepcaoAtiva::Limite)
            std::abort();
        if (e == EventoRecepcao::BlocoLegado) {
            const QByteArray& q = r.Quadro();
            // A first byte of 200 means 32-byte records, any other 16. With count byte 0x83 the
            // top bit is dropped, leaving 3 records, so the block must measure 32 * 3 + 5 = 101
            // bytes.
            const int registro = uint8_t(q[0]) == 200 ? 32 : 16;
            if (q.size() < 5 || q.size() != registro * (uint8_t(q[3]) & 0x7F) + 5)
                std::abort();
            (void)QuadroIntegro(e, q);
        }
    }
    // The second input byte sets the size handed to the parser, from 4 to 259.
    const ResultadoQuadro a = AnalisaRespostaLegada(entrada, size_t(dados[1]) + 4);
    if (a.completo() && a.inicioDados + a.tamanhoDados > entrada.size())
        std::abort();
    (void)ConfirmacaoLegadaPositiva(entrada);
    return 0;
}
