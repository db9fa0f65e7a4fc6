/*
 * Builds and checks framed serial messages. Requests, blocks and acknowledgements differ only in
 * type, command and data, so they share one builder, which closes the frame with its FCS. Answers
 * are delimited by the length the caller expects, and their type and command are reported but not
 * judged here.
 */
#include "collector/link/quadro_novo.h"

#include "collector/link/crc16.h"
#include "platform/bytes.h"

namespace kolvane {

namespace {

std::span<const uint8_t> vista(const QByteArray& q) {
    return {reinterpret_cast<const uint8_t*>(q.constData()), size_t(q.size())};
}

QByteArray monta(uint8_t tipo, uint8_t codigo, std::span<const uint8_t> dados) {
    const size_t total = dados.size() + EnvelopeNovo;
    if (total > TamanhoBufferQuadro)
        return {};
    QByteArray q(qsizetype(total), '\0');
    auto* p = reinterpret_cast<uint8_t*>(q.data());
    p[0] = InicioQuadroNovo;
    // The field counts type, command and data: 10 data bytes give 12 here and a frame of 17 bytes.
    poe16(p + 1, uint16_t(dados.size() + 2));
    p[3] = tipo;
    p[4] = codigo;
    for (size_t i = 0; i < dados.size(); ++i)
        p[5 + i] = dados[i];
    // Must come last, since the FCS covers every byte written above; first(total - 2) leaves out
    // its own two bytes.
    poe16(p + 5 + dados.size(), CalculaFcs(vista(q).first(total - 2)));
    return q;
}

ResultadoQuadro completo(std::span<const uint8_t> b, size_t total) {
    ResultadoQuadro r;
    r.estado = EstadoQuadro::Completo;
    r.consumidos = total;
    r.tamanhoQuadro = total;
    r.tipo = b[3];
    r.comando = b[4];
    r.inicioDados = 5;
    r.tamanhoDados = total - EnvelopeNovo;
    return r;
}

} // namespace

QByteArray MontaRequisicaoNova(uint8_t codigo) {
    return monta(TipoNovoRequisicao, codigo, {});
}

QByteArray MontaBlocoNovo(uint8_t codigo, std::span<const uint8_t> dados) {
    return monta(TipoNovoDados, codigo, dados);
}

QByteArray MontaConfirmacaoNova(bool aceito) {
    const uint8_t d[1] = {aceito ? uint8_t(6) : uint8_t(15)};
    return monta(TipoNovoDados, 0xFF, d);
}

ResultadoQuadro AnalisaRespostaNova(std::span<const uint8_t> b, size_t esperado) {
    // The input may hold more than the answer; first(total) keeps later bytes out of the FCS.
    return RespostaDeTamanho(b, esperado, EnvelopeNovo, [](std::span<const uint8_t> q, size_t total) {
        if (!FcsValido(q.first(total)))
            return QuadroInvalido(FalhaQuadro::Verificacao, total);
        return completo(q, total);
    });
}

bool ConfirmacaoNovaPositiva(std::span<const uint8_t> r) {
    return r.size() >= 6 && r[4] == 0xFF && r[5] == 6;
}

} // namespace kolvane
