/*
 * Builds the messages exchanged with the CTI server and cuts the received byte stream back into
 * messages. The builders share one layout: start byte, 16-bit length, type, payload.
 * LeMensagensCTI fills the caller's buffer, lets AnalisaMensagemCTI judge its front and passes on
 * the complete messages, dropping bytes that fit none.
 */
#include "collector/link/quadro_cti.h"

#include "platform/bytes.h"

namespace kolvane {

namespace {

QByteArray mensagem(uint8_t tipo, std::span<const uint8_t> carga) {
    const size_t total = carga.size() + 4;
    if (total > TamanhoBufferQuadro)
        return {};
    QByteArray q(qsizetype(total), '\0');
    auto* p = reinterpret_cast<uint8_t*>(q.data());
    p[0] = InicioMensagemCTI;
    // The length counts the type byte and the payload, not the three bytes before them: a request
    // with its one code byte has length 2 and 5 bytes in all.
    poe16(p + 1, uint16_t(carga.size() + 1));
    p[3] = tipo;
    for (size_t i = 0; i < carga.size(); ++i)
        p[4 + i] = carga[i];
    return q;
}

} // namespace

QByteArray MontaRequisicaoCTI(uint8_t codigo) {
    const uint8_t c[1] = {codigo};
    return mensagem(TipoCTIRequisicao, c);
}

QByteArray MontaBlocoCTI(uint8_t codigo, std::span<const uint8_t> dados) {
    // 7 is the 4 bytes of the message header plus the code and the 16-bit data size. Too much data
    // gives an empty array, which the caller must expect.
    if (dados.size() + 7 > TamanhoBufferQuadro)
        return {};
    std::vector<uint8_t> carga(dados.size() + 3);
    carga[0] = codigo;
    poe16(carga.data() + 1, uint16_t(dados.size()));
    for (size_t i = 0; i < dados.size(); ++i)
        carga[3 + i] = dados[i];
    return mensagem(TipoCTIBloco, carga);
}

QByteArray MontaLoginCTI(const std::array<uint8_t, 3>& senha) {
    const uint8_t c[4] = {3, senha[0], senha[1], senha[2]};
    return mensagem(TipoCTILogin, c);
}

// Returns a copy with the password bytes, 5 to 7 of the 8-byte login message, masked; other
// messages come back unchanged.
QByteArray SemSenhaCTI(const QByteArray& mensagem) {
    if (mensagem.size() != 8 || uint8_t(mensagem[0]) != InicioMensagemCTI ||
        uint8_t(mensagem[3]) != TipoCTILogin)
        return mensagem;
    QByteArray r = mensagem;
    r.replace(5, 3, "***");
    return r;
}

QByteArray MontaKeepAliveCTI() {
    return mensagem(TipoCTIKeepAlive, {});
}

ResultadoQuadro AnalisaMensagemCTI(std::span<const uint8_t> b) {
    if (b.empty())
        return {};
    if (b[0] != InicioMensagemCTI) {
        // Skips to the next start byte, or drops everything when there is none.
        size_t n = 1;
        while (n < b.size() && b[n] != InicioMensagemCTI)
            ++n;
        return QuadroInvalido(FalhaQuadro::Inicio, n);
    }
    if (b.size() < 3)
        return {};
    const size_t comprimento = le16(b.data() + 1);
    const size_t total = comprimento + 3;
    // Only the supposed start byte is consumed, so the search resumes right behind it and a real
    // message there is still found.
    if (comprimento == 0 || total > TamanhoBufferQuadro)
        return QuadroInvalido(FalhaQuadro::Tamanho, 1);
    if (b.size() < total)
        return {};
    ResultadoQuadro r;
    r.estado = EstadoQuadro::Completo;
    r.consumidos = total;
    r.tamanhoQuadro = total;
    r.tipo = b[3];
    // Length 12 makes 15 bytes in all: the command at 4 and 10 data bytes from 5. The length test
    // ensures that b[4] exists.
    if (r.tipo == TipoCTIDados && comprimento >= 2) {
        r.comando = b[4];
        r.inicioDados = 5;
        r.tamanhoDados = comprimento - 2;
    } else {
        r.inicioDados = 4;
        r.tamanhoDados = comprimento - 1;
    }
    return r;
}

void LeMensagensCTI(QByteArray& rx, const std::function<bool()>& haDados,
                    const std::function<QByteArray(qint64)>& le,
                    const std::function<void(const QByteArray&)>& trata) {
    // The parser refuses any message longer than this limit, so a full buffer is never incomplete
    // and the loop keeps moving.
    const qsizetype limite = qsizetype(TamanhoBufferQuadro);
    for (;;) {
        if (rx.size() < limite && haDados())
            rx.append(le(qMin<qsizetype>(2000, limite - rx.size())));
        const ResultadoQuadro r = AnalisaMensagemCTI(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(rx.constData()), size_t(rx.size())));
        if (r.estado == EstadoQuadro::Incompleto) {
            if (rx.size() < limite && haDados())
                continue;
            break;
        }
        // Copied and removed before `trata` runs, so the handler finds the buffer already past
        // this message.
        const QByteArray m = rx.left(qsizetype(r.consumidos));
        rx.remove(0, qsizetype(r.consumidos));
        if (r.completo())
            trata(m);
    }
}

} // namespace kolvane
