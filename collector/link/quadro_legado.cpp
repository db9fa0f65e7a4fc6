#include "collector/link/quadro_legado.h"

namespace kolvane {

namespace {

uint16_t somaCarregada(std::span<const uint8_t> b) {
    return uint16_t((b[1] << 8) | b[2]);
}

// Checksum bytes against the sum of everything between the header and the end byte.
bool somaConfere(std::span<const uint8_t> quadro) {
    return quadro.size() >= EnvelopeLegado &&
           somaCarregada(quadro) == SomaLegada(quadro.subspan(3, quadro.size() - EnvelopeLegado));
}

ResultadoQuadro verifica(std::span<const uint8_t> b, size_t total) {
    if (!somaConfere(b.first(total)))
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
    return s;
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

ResultadoQuadro AnalisaBilhetesLegado(std::span<const uint8_t> b, int modelo) {
    if (b.empty())
        return {};
    size_t registro = 0;
    if (b[0] == 200)
        registro = 32;
    else if ((b[0] == 17 && modelo >= 3 && modelo <= 5) || (b[0] == 45 && modelo >= 0 && modelo <= 2))
        registro = 16;
    else
        return QuadroInvalido(FalhaQuadro::Comando, 1);
    if (b.size() < 4)
        return {};
    const size_t total = registro * size_t(b[3] & 0x7F) + 5;
    if (b.size() < total)
        return {};
    return verifica(b, total);
}

bool ConfirmacaoLegadaPositiva(std::span<const uint8_t> r) {
    return r.size() >= 5 && r[2] == Ack && somaConfere(r);
}

} // namespace kolvane
