// Legacy serial reception: the byte-by-byte receiver and the legacy frame parsers.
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
        if (r.Contagem() < 0 || r.Contagem() > RecepcaoAtiva::Limite)
            std::abort();
        if (e == EventoRecepcao::BlocoLegado) {
            const QByteArray& q = r.Quadro();
            const std::span<const uint8_t> v(reinterpret_cast<const uint8_t*>(q.constData()),
                                             size_t(q.size()));
            const ResultadoQuadro t = AnalisaBilhetesLegado(v, modelo);
            if (t.completo() && t.inicioDados + t.tamanhoDados > v.size())
                std::abort();
        }
    }
    size_t pos = 0;
    while (pos < entrada.size()) {
        const ResultadoQuadro q = AnalisaBilhetesLegado(entrada.subspan(pos), modelo);
        if (q.estado == EstadoQuadro::Incompleto)
            break;
        if (q.consumidos == 0 || q.consumidos > entrada.size() - pos)
            std::abort();
        pos += q.consumidos;
    }
    const ResultadoQuadro a = AnalisaRespostaLegada(entrada, size_t(dados[1]) + 4);
    if (a.completo() && a.inicioDados + a.tamanhoDados > entrada.size())
        std::abort();
    (void)ConfirmacaoLegadaPositiva(entrada);
    return 0;
}
