/*
 * Sends each frame operation to the CTI, the framed serial or the legacy functions, as the
 * Variante passed in tells. The CTI flag is tested first, so it decides even when protocoloNovo is
 * set as well. Nothing is kept between calls.
 */
#include "collector/link/quadro.h"

#include "collector/link/quadro_cti.h"
#include "collector/link/quadro_legado.h"
#include "collector/link/quadro_novo.h"

namespace kolvane {

QByteArray EnviaComando(const Variante& v, uint8_t codigo) {
    if (v.viaZUNI)
        return MontaRequisicaoCTI(codigo);
    if (v.protocoloNovo)
        return MontaRequisicaoNova(codigo);
    return MontaRequisicaoLegada(codigo);
}

QByteArray MontaBloco(const Variante& v, uint8_t codigo, std::span<const uint8_t> dados) {
    // The commit travels as a block of no data with the request type.
    if (codigo == cmd::Efetiva && dados.empty() && v.enquadrado())
        return EnviaComando(v, codigo);
    if (v.viaZUNI)
        return MontaBlocoCTI(codigo, dados);
    if (v.protocoloNovo)
        return MontaBlocoNovo(codigo, dados);
    return MontaQuadroLegado(codigo, dados);
}

QByteArray MontaConfirmacao(const Variante& v, bool aceito) {
    if (v.viaZUNI)
        return {};
    return v.protocoloNovo ? MontaConfirmacaoNova(aceito) : MontaConfirmacaoLegada(aceito);
}

ResultadoQuadro AnalisaResposta(const Variante& v, uint8_t codigo, std::span<const uint8_t> bytes,
                                size_t esperado) {
    if (v.viaZUNI) {
        // TCP protects the stream: only the kind and the command of the message are tested.
        ResultadoQuadro r = AnalisaMensagemCTI(bytes);
        // A data message of length 1 carries no command byte, and the parser then reports its data
        // at 4 instead of 5; the last test rejects it. `esperado` plays no part over CTI, so the
        // caller has to look at tamanhoDados itself.
        if (r.completo() && (r.tipo != TipoCTIDados || r.comando != codigo || r.inicioDados != 5)) {
            r.estado = EstadoQuadro::Invalido;
            r.falha = FalhaQuadro::Comando;
        }
        return r;
    }
    return v.protocoloNovo ? AnalisaRespostaNova(bytes, esperado) : AnalisaRespostaLegada(bytes, esperado);
}

// Over CTI the message kind alone decides; the bytes after it are not looked at here.
bool ConfirmacaoPositiva(const Variante& v, std::span<const uint8_t> resposta) {
    if (v.viaZUNI) {
        const ResultadoQuadro r = AnalisaMensagemCTI(resposta);
        return r.completo() && r.tipo == TipoCTIConfirmacao;
    }
    return v.protocoloNovo ? ConfirmacaoNovaPositiva(resposta) : ConfirmacaoLegadaPositiva(resposta);
}

} // namespace kolvane
