// Framed serial reception: the byte-by-byte receiver of the link and the check the serial handler
// applies to what it completes. Byte 0 chooses the model, the resynchronisation and what waits.
#include "collector/link/quadro_novo.h"
#include "collector/link/recepcao_serial.h"

#include <cstdlib>

using namespace kolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < 3)
        return 0;
    RecepcaoAtiva r;
    r.contexto.ProtocoloNovo = true;
    r.contexto.ModeloPABX = dados[0] & 0x0F;
    r.contexto.Sincroniza = dados[0] & 0x10;
    r.contexto.CodigoEsperado = (dados[0] & 0x20) ? 255 : dados[1];
    r.contexto.TunelEsperando = dados[0] & 0x40;
    r.contexto.TamanhoTunel = (dados[0] & 0x80) ? 8 : 8192;
    r.contexto.ConfirmacaoEsperada = dados[2] & 0x01;
    const std::span<const uint8_t> entrada(dados + 3, tamanho - 3);
    for (uint8_t b : entrada) {
        const EventoRecepcao e = r.Alimenta(b);
        if (r.Contagem() < 0 || r.Contagem() > RecepcaoAtiva::Limite)
            std::abort();
        if (e == EventoRecepcao::Bilhetes || e == EventoRecepcao::SemBilhetes || e == EventoRecepcao::Tunel) {
            const QByteArray& q = r.Quadro();
            // A ticket frame holds its count byte, and its records and FCS when it is whole.
            if (e == EventoRecepcao::Bilhetes &&
                (q.size() < 8 || (QuadroIntegro(e, q) && q.size() != 32 * (uint8_t(q[5]) & 0x7F) + 8)))
                std::abort();
            (void)QuadroIntegro(e, q);
        }
    }
    (void)AnalisaRespostaNova(entrada, size_t(dados[1]) + 7);
    (void)ConfirmacaoNovaPositiva(entrada);
    return 0;
}
