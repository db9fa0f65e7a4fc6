/*
 * Builds and checks legacy frames, whose 16-bit checksum covers the data alone, not the code or
 * the end byte. The builders all go through MontaQuadroLegado, and both answer checks go through
 * SomaLegadaConfere. No state is kept, so the caller must know an answer's total length
 * beforehand.
 */
#include "collector/link/quadro_legado.h"

namespace kolvane {

namespace {

uint16_t somaCarregada(std::span<const uint8_t> b) {
    return uint16_t((b[1] << 8) | b[2]);
}

// Runs only after RespostaDeTamanho has found total within 4 to 2048 and that many bytes present,
// so first(total) stays in range; bytes after the frame are left out of the sum.
ResultadoQuadro verifica(std::span<const uint8_t> b, size_t total) {
    if (!SomaLegadaConfere(b.first(total)))
        return QuadroInvalido(FalhaQuadro::Verificacao, total);
    ResultadoQuadro r;
    r.estado = EstadoQuadro::Completo;
    r.consumidos = total;
    r.tamanhoQuadro = total;
    r.comando = b[0];
    r.inicioDados = 3;
    r.tamanhoDados = total - EnvelopeLegado;
    return r;
}

} // namespace

uint16_t SomaLegada(std::span<const uint8_t> dados) {
    uint16_t s = 0;
    for (uint8_t b : dados)
        s = uint16_t(s + b);
    // Wraps modulo 65536: 2044 bytes of 255 add up to 521220 and give 62468.
    return s;
}

bool SomaLegadaConfere(std::span<const uint8_t> quadro) {
    // The size test must come first: it guards the reads of bytes 1 and 2 and keeps the unsigned
    // subtraction from wrapping.
    return quadro.size() >= EnvelopeLegado &&
           somaCarregada(quadro) == SomaLegada(quadro.subspan(3, quadro.size() - EnvelopeLegado));
}

QByteArray MontaQuadroLegado(uint8_t codigo, std::span<const uint8_t> dados) {
    const size_t total = dados.size() + EnvelopeLegado;
    if (total > TamanhoBufferQuadro)
        return {};
    QByteArray q(qsizetype(total), '\0');
    auto* p = reinterpret_cast<uint8_t*>(q.data());
    const uint16_t soma = SomaLegada(dados);
    p[0] = codigo;
    p[1] = uint8_t(soma >> 8);
    p[2] = uint8_t(soma);
    for (size_t i = 0; i < dados.size(); ++i)
        p[3 + i] = dados[i];
    p[total - 1] = FimQuadroLegado;
    return q;
}

QByteArray MontaRequisicaoLegada(uint8_t codigo) {
    const uint8_t d[1] = {codigo};
    return MontaQuadroLegado(ComandoRequisicaoLegada, d);
}

QByteArray MontaConfirmacaoLegada(bool aceito) {
    const uint8_t d[1] = {aceito ? Ack : Nak};
    return MontaQuadroLegado(ComandoConfirmacao, d);
}

ResultadoQuadro AnalisaRespostaLegada(std::span<const uint8_t> b, size_t esperado) {
    return RespostaDeTamanho(b, esperado, EnvelopeLegado, verifica);
}

bool ConfirmacaoLegadaPositiva(std::span<const uint8_t> r) {
    return r.size() >= 5 && r[2] == Ack && SomaLegadaConfere(r);
}

} // namespace kolvane
