// Framed serial reception: the byte-by-byte receiver of the link and the frame parsers it
// relies on, fed the same stream. Byte 0 chooses the model and the resynchronisation.
#include "collector/link/crc16.h"
#include "collector/link/quadro_novo.h"
#include "collector/link/recepcao_serial.h"

#include <cstdlib>

using namespace kolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < 2)
        return 0;
    RecepcaoAtiva r;
    r.contexto.ProtocoloNovo = true;
    r.contexto.ModeloPABX = dados[0] & 0x0F;
    r.contexto.Sincroniza = dados[0] & 0x10;
    r.contexto.CodigoEsperado = (dados[0] & 0x20) ? 255 : dados[1];
    r.contexto.TunelEsperando = dados[0] & 0x40;
    r.contexto.TamanhoTunel = (dados[0] & 0x80) ? 8 : 8192;
    const std::span<const uint8_t> entrada(dados + 2, tamanho - 2);
    for (uint8_t b : entrada) {
        const EventoRecepcao e = r.Alimenta(b);
        if (r.Contagem() < 0 || r.Contagem() > RecepcaoAtiva::Limite)
            std::abort();
        if (e == EventoRecepcao::Bilhetes || e == EventoRecepcao::SemBilhetes || e == EventoRecepcao::Tunel) {
            const QByteArray& q = r.Quadro();
            const std::span<const uint8_t> v(reinterpret_cast<const uint8_t*>(q.constData()),
                                             size_t(q.size()));
            (void)FcsValido(v);
            const ResultadoQuadro t = AnalisaBilhetesNovo(v);
            if (t.completo() && t.inicioDados + t.tamanhoDados > v.size())
                std::abort();
        }
    }
    // The hunting parser over the same stream must always move forward and stay in bounds.
    size_t pos = 0;
    while (pos < entrada.size()) {
        const ResultadoQuadro q = AnalisaQuadroNovo(entrada.subspan(pos));
        if (q.estado == EstadoQuadro::Incompleto)
            break;
        if (q.consumidos == 0 || q.consumidos > entrada.size() - pos ||
            (q.completo() && q.inicioDados + q.tamanhoDados > q.consumidos))
            std::abort();
        pos += q.consumidos;
    }
    (void)AnalisaRespostaNova(entrada, size_t(dados[1]) + 7);
    (void)ConfirmacaoNovaPositiva(entrada);
    return 0;
}
