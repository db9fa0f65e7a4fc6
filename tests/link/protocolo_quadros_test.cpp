// Frames of the three framings: exact bytes of the builders, the FCS residue, and the parsers of
// answers to requests (ticket frames go through the reception state machine, tested with it).
#include "collector/link/crc16.h"
#include "collector/link/quadro.h"
#include "collector/link/quadro_cti.h"
#include "collector/link/quadro_legado.h"
#include "collector/link/quadro_novo.h"

#include <functional>
#include <gtest/gtest.h>
#include <QByteArray>
#include <random>
#include <vector>

using namespace kolvane;

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the spaces in some literals
// only group the bytes for reading.
std::vector<uint8_t> hex(const char* h) {
    const QByteArray b = QByteArray::fromHex(h);
    return {b.begin(), b.end()};
}
// Converting to uint8_t makes bytes from 0x80 upwards compare as unsigned values, where plain char
// may be negative.
std::vector<uint8_t> bytes(const QByteArray& b) {
    return {b.begin(), b.end()};
}
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using Parser = std::function<ResultadoQuadro(std::span<const uint8_t>)>;

// What a transport does with a parser: drop what it says, keep complete frames.
std::vector<std::vector<uint8_t>> varre(const Parser& p, std::span<const uint8_t> entrada) {
    std::vector<std::vector<uint8_t>> achados;
    size_t pos = 0;
    while (pos < entrada.size()) {
        const ResultadoQuadro r = p(entrada.subspan(pos));
        // An incomplete result ends the scan, since no more input will come; a real transport
        // would keep these bytes and wait.
        if (r.estado == EstadoQuadro::Incompleto)
            break;
        EXPECT_GE(r.consumidos, 1u);
        EXPECT_LE(r.consumidos, entrada.size() - pos);
        if (r.completo()) {
            // The data range must lie inside the frame just consumed, or a caller slicing the data
            // would run into the next frame or past the buffer.
            EXPECT_LE(r.inicioDados + r.tamanhoDados, r.consumidos);
            const auto q = entrada.subspan(pos, r.consumidos);
            achados.emplace_back(q.begin(), q.end());
        }
        // EXPECT does not stop the function, so a parser that wrongly consumed 0 would loop here
        // for ever; moving at least one byte guarantees an end.
        pos += std::max<size_t>(r.consumidos, 1);
    }
    return achados;
}

} // namespace

// The two bytes after FF are a little-endian length that counts from the type byte to the end of
// the data, without the FCS. In FF 03 00 09 FF 06 81 11 the 3 covers 09 FF 06.
TEST(QuadroNovo, buildersProduceTheExactFramesOfTheExchange) {
    struct Caso {
        const char* nome;
        QByteArray quadro;
        const char* esperado;
    } casos[] = {
        {"block 0 request", MontaRequisicaoNova(0), "FF02000800 9BCD"},
        {"ticket request", MontaRequisicaoNova(200), "FF020008C8DF87"},
        {"acknowledgement", MontaConfirmacaoNova(true), "FF030009FF068111"},
        {"rejection", MontaConfirmacaoNova(false), "FF030009FF0F408C"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(bytes(c.quadro), hex(c.esperado)) << c.nome;
        // Running the register over a frame with its own FCS included must end at one fixed
        // residue, whatever the content.
        EXPECT_EQ(RegistroFcs(bytes(c.quadro)), FcsResiduoBom) << c.nome;
    }
}

// 0x906E is the well-known check value of CRC-16/X-25. The length 9 is given explicitly so that
// the string's terminator stays out of the sum.
TEST(Crc16, fcsOfTheCheckStringIs906E) {
    const char* s = "123456789";
    EXPECT_EQ(CalculaFcs({reinterpret_cast<const uint8_t*>(s), 9}), 0x906E);
}

// After the first byte comes a 16-bit sum of the data, high byte first, then the data and the end
// byte 04. For FF 02 the sum is 0xFF + 0x02 = 0x0101, hence 01 01 before the data.
TEST(QuadroLegado, requestsAndAcknowledgementsAreExact) {
    EXPECT_EQ(bytes(MontaRequisicaoLegada(6)), hex("FE00060604"));
    EXPECT_EQ(bytes(MontaConfirmacaoLegada(true)), hex("FF00060604"));
    EXPECT_EQ(bytes(MontaConfirmacaoLegada(false)), hex("FF000F0F04"));
    EXPECT_EQ(bytes(MontaQuadroLegado(1, hex("FF02"))), hex("010101FF0204"));
}

// The little-endian length counts everything after itself. The login has 5: the type 71, the count
// 03 and three characters.
TEST(QuadroCTI, sentMessagesAreExact) {
    EXPECT_EQ(bytes(MontaRequisicaoCTI(4)), hex("5502006004"));
    EXPECT_EQ(bytes(MontaKeepAliveCTI()), hex("55010072"));
    EXPECT_EQ(bytes(MontaLoginCTI({'1', '2', '3'})), hex("5505007103313233"));
    EXPECT_EQ(bytes(MontaBlocoCTI(22, hex("41"))), hex("55050061160100"
                                                       "41"));
}

TEST(Quadro, builderFollowsTheVariantAndTheCommitIsABlockWithoutData) {
    const Variante serial{15, true, false}, cti{14, false, true}, legado{6, false, false};
    EXPECT_EQ(bytes(EnviaComando(serial, 0)), hex("FF020008009BCD"));
    EXPECT_EQ(bytes(EnviaComando(cti, 0)), hex("5502006000"));
    EXPECT_EQ(bytes(EnviaComando(legado, 6)), hex("FE00060604"));
    // Type 8 is the one used by requests, so a block without data is byte for byte a request for
    // code 208. A block with data carries type 9 instead, as checked below.
    EXPECT_EQ(bytes(MontaBloco(serial, 208, {})), bytes(MontaRequisicaoNova(208)));
    EXPECT_EQ(bytes(MontaBloco(cti, 208, {})), hex("55020060D0"));
    EXPECT_TRUE(MontaConfirmacao(cti, true).isEmpty()); // CTI ticket blocks are not acknowledged
    const auto bloco = bytes(MontaBloco(serial, 22, hex("41")));
    // One data byte gives 5 + 1 + 2 = 8 bytes.
    EXPECT_EQ(bloco.size(), 8u);
    EXPECT_EQ(bloco[3], 9);
    EXPECT_TRUE(FcsValido(bloco));
}

TEST(QuadroNovo, blockAnswerIsCheckedByFcsOverTheExpectedLength) {
    const std::vector<uint8_t> dados = {0, 1, 2, 3, 4, 5, 6, 7};
    const auto resposta = bytes(MontaBlocoNovo(0, dados));
    ASSERT_EQ(resposta.size(), 15u);
    ResultadoQuadro r = AnalisaRespostaNova(resposta, 15);
    ASSERT_TRUE(r.completo());
    EXPECT_EQ(r.inicioDados, 5u);
    EXPECT_EQ(r.tamanhoDados, 8u);

    auto ruim = resposta;
    // Index 7 is the third data byte, the data starting at 5. The length stays right, so only the
    // FCS can reject the frame.
    ruim[7] ^= 0x01;
    r = AnalisaRespostaNova(ruim, 15);
    EXPECT_EQ(r.estado, EstadoQuadro::Invalido);
    EXPECT_EQ(r.falha, FalhaQuadro::Verificacao);
}

TEST(QuadroNovo, sevenByteAnswerToAnEightByteRequestIsIncompleteAndNotParsed) {
    // This is the positive acknowledgement without its last byte. The parser must consume nothing,
    // so that the byte can still be appended when it arrives.
    const auto curta = hex("FF030009FF0681");
    const ResultadoQuadro r = AnalisaRespostaNova(curta, 8);
    EXPECT_EQ(r.estado, EstadoQuadro::Incompleto);
    EXPECT_EQ(r.consumidos, 0u);
    EXPECT_EQ(AnalisaResposta({0, true, false}, 0, curta, 8).estado, EstadoQuadro::Incompleto);
}

TEST(Confirmacao, positiveAnswerIsRecognisedPerProtocol) {
    EXPECT_TRUE(ConfirmacaoNovaPositiva(hex("FF030009FF060000"))); // FCS of this answer not tested
    EXPECT_FALSE(ConfirmacaoNovaPositiva(bytes(MontaConfirmacaoNova(false))));
    EXPECT_FALSE(ConfirmacaoNovaPositiva(hex("FF0300")));
    EXPECT_TRUE(ConfirmacaoLegadaPositiva(hex("FF00060604")));
    // The sum says 0006 but the data byte is 07, so neither the sum nor the answer value fits.
    EXPECT_FALSE(ConfirmacaoLegadaPositiva(hex("FF00060704")));
    EXPECT_FALSE(ConfirmacaoLegadaPositiva(hex("FF000F0F04")));
    EXPECT_TRUE(ConfirmacaoPositiva({3, false, true}, hex("550300180000")));
    // The last byte is 06, yet the message has type 09. Only the type tells an acknowledgement
    // from data that happen to end the same way.
    EXPECT_FALSE(ConfirmacaoPositiva({3, false, true}, hex("5502000906")));
}

TEST(QuadroLegado, blockAnswerIsAcceptedByItsChecksumOnly) {
    std::vector<uint8_t> dados(36, 0x80);
    // The sum is 36 × 0x80 = 0x1200, and the frame has 3 + 36 + 1 = 40 bytes.
    const auto q = bytes(MontaQuadroLegado(6, dados));
    const ResultadoQuadro r = AnalisaRespostaLegada(q, 40);
    ASSERT_TRUE(r.completo());
    EXPECT_EQ(r.inicioDados, 3u);
    EXPECT_EQ(r.tamanhoDados, 36u);
    auto semFim = q;
    semFim.back() = 0x00; // the end byte is not tested
    EXPECT_TRUE(AnalisaRespostaLegada(semFim, 40).completo());
    auto ruim = q;
    // Byte 1 is the high half of the sum, so the frame now claims 0x1300 over data that add up to
    // 0x1200.
    ruim[1] ^= 0x01;
    EXPECT_EQ(AnalisaRespostaLegada(ruim, 40).falha, FalhaQuadro::Verificacao);
    EXPECT_EQ(AnalisaRespostaLegada(std::span(q).first(39), 40).estado, EstadoQuadro::Incompleto);
}

TEST(QuadroCTI, splitterDispatchesEveryMessageAndSkipsGarbage) {
    const auto dados = hex("550400090401 02");
    const auto conf = hex("550300180000");
    const ResultadoQuadro r = AnalisaMensagemCTI(dados);
    ASSERT_TRUE(r.completo());
    EXPECT_EQ(r.tipo, 0x09);
    EXPECT_EQ(r.comando, 4);
    EXPECT_EQ(r.inicioDados, 5u);
    EXPECT_EQ(r.tamanhoDados, 2u);

    EXPECT_EQ(varre(AnalisaMensagemCTI, dados + conf).size(), 2u);
    const ResultadoQuadro lixo = AnalisaMensagemCTI(hex("0102035501"));
    EXPECT_EQ(lixo.falha, FalhaQuadro::Inicio);
    // The three bytes before the 55 are dropped in one step and the 55 01 after them is kept,
    // because it may be the start of a message still arriving.
    EXPECT_EQ(lixo.consumidos, 3u);
    // Length 65535 cannot be held: one byte is dropped and the next message is found.
    const auto achados = varre(AnalisaMensagemCTI, hex("AA55FFFF09") + dados);
    ASSERT_EQ(achados.size(), 1u);
    EXPECT_EQ(achados[0], dados);
    // A length of 0 leaves no room for the type byte, so the message is refused at once instead of
    // being waited for.
    EXPECT_EQ(AnalisaMensagemCTI(hex("550000")).falha, FalhaQuadro::Tamanho);
    // Length 4 calls for 3 + 4 = 7 bytes and only four are here.
    EXPECT_EQ(AnalisaMensagemCTI(hex("55040009")).estado, EstadoQuadro::Incompleto);
}

TEST(QuadroCTI, blockAnswerMustBeADataMessageOfTheExpectedCommand) {
    const Variante cti{14, false, true};
    EXPECT_TRUE(AnalisaResposta(cti, 4, hex("550400090401 02"), 7).completo());
    // The message is well formed and has the expected 7 bytes, but it answers block 4, not block
    // 1. Without the command check its data would be stored as the wrong block.
    EXPECT_EQ(AnalisaResposta(cti, 1, hex("550400090401 02"), 7).falha, FalhaQuadro::Comando);
    EXPECT_EQ(AnalisaResposta(cti, 4, hex("550300180000"), 7).falha, FalhaQuadro::Comando);
}

TEST(Parsers, randomBytesNeverReadPastTheInputAndEndTheScan) {
    // With a fixed seed mt19937 yields the same sequence everywhere, so a failing round can be
    // reproduced.
    std::mt19937 gerador(12345);
    const Parser parsers[] = {
        AnalisaMensagemCTI,
        [](std::span<const uint8_t> b) { return AnalisaRespostaLegada(b, 40); },
        [](std::span<const uint8_t> b) { return AnalisaRespostaNova(b, 15); },
    };
    for (int rodada = 0; rodada < 300; ++rodada) {
        std::vector<uint8_t> entrada(gerador() % 3000);
        // More than a quarter of the bytes become FF, the start byte of framed serial answers, so
        // that parser often gets beyond its first check.
        for (auto& b : entrada)
            b = uint8_t(gerador() % 4 == 0 ? 0xFF : gerador());
        for (const auto& p : parsers)
            varre(p, entrada);
    }
}
