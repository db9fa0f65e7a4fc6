// The text-command parser and the reply texts: pure, from the received bytes to what each
// command asks and which replies it gets.
#include "collector/integration/comando_texto.h"

#include <gtest/gtest.h>

using namespace kolvane;

namespace {

// The exchange of these cases knows 201 at position 1 and 202 at position 2.
int posicao(const QString& r) {
    // Position 0 stands for an extension the exchange does not have; it is what makes "1 999" draw
    // reply 3 below.
    return r == QLatin1String("201") ? 1 : r == QLatin1String("202") ? 2 : 0;
}

// Takes the two steps of a received message: TextoDoComando turns the bytes into text,
// AnalisaComandosTexto splits it at the semicolons and checks the parts. A C string ends at its
// first zero byte, so the case with arbitrary bytes builds its own QByteArray.
QList<ComandoTexto> analisa(const char* texto) {
    return AnalisaComandosTexto(TextoDoComando(QByteArray(texto)), posicao);
}

TEST(ComandoTextoAnalise, commandsAndTheirReplies) {
    // The last number of each reply list is respostaFinal(), those before it are respostas. A
    // wrong code or extension goes to respostas and the final reply is still 10, as in {2, 10} for
    // "9 201"; a wake-up error is itself the final reply, as in {5} for "3 201 2 6:30". So a final
    // 10 does not say that a command can be programmed: programavel() does.
    struct Caso {
        const char* texto;
        QList<QString> comandos;
        QList<QList<int>> respostas; // per command: syntax replies then the final one
        QList<bool> programaveis;
    } casos[] = {
        {"2 201;1 202", {"2 201", "1 202"}, {{10}, {10}}, {true, true}},
        {" 2 201 ; 1 202 ;", {"2 201", "1 202"}, {{10}, {10}}, {true, true}},
        {"9 201", {"9 201"}, {{2, 10}}, {false}},
        {"1 999", {"1 999"}, {{3, 10}}, {false}},
        {"x 201", {"X 201"}, {{2, 10}}, {false}},
        {"1", {"1"}, {{3, 10}}, {false}},
        {"3 201 2 6:30", {"3 201 2 6:30"}, {{5}}, {false}},
        {"3 201 1 99:99", {"3 201 1 99:99"}, {{5}}, {false}},
        {"3 201 1", {"3 201 1"}, {{5}}, {false}},
        {"3 201 0 00:00", {"3 201 0 00:00"}, {{10}}, {true}},
        {"3 201 5 06:30", {"3 201 5 06:30"}, {{4}}, {false}},
        {"3 201 255 06:30", {"3 201 255 06:30"}, {{4}}, {false}},
        {"3 201 a 06:30", {"3 201 A 06:30"}, {{4}}, {false}},
        {"3 201 4 06:30", {"3 201 4 06:30"}, {{6}}, {false}},
        {"3 201 4 06:30 0:10", {"3 201 4 06:30 0:10"}, {{6}}, {false}},
        {"3 999 1 06:30", {"3 999 1 06:30"}, {{3, 10}}, {false}},
        {"", {}, {}, {}},
    };
    for (const Caso& k : casos) {
        const auto cmds = analisa(k.texto);
        // ASSERT, since the loop below indexes the expected lists by the parser's count.
        ASSERT_EQ(cmds.size(), k.comandos.size()) << k.texto;
        for (qsizetype i = 0; i < cmds.size(); ++i) {
            EXPECT_EQ(cmds[i].texto, k.comandos[i]) << k.texto;
            QList<int> r = cmds[i].respostas;
            r << cmds[i].respostaFinal();
            EXPECT_EQ(r, k.respostas[i]) << k.texto;
            EXPECT_EQ(cmds[i].programavel(), k.programaveis[i]) << k.texto;
        }
    }
}

TEST(ComandoTextoAnalise, wakeUpRecords) {
    const auto rep = analisa("3 201 4 06:30 00:10");
    ASSERT_EQ(rep.size(), 1);
    // The record holds type, minute, hour, interval minute and interval hour: 06:30 with the
    // interval 00:10 gives 4, 30, 6, 10, 0. Without an interval its two bytes are 0x60, as in the
    // next two cases.
    EXPECT_EQ(rep[0].registro, (std::array<uint8_t, 5>{4, 30, 6, 10, 0}));
    EXPECT_EQ(rep[0].posicao, 1);
    const auto uma = analisa("3 202 1 23:59");
    EXPECT_EQ(uma[0].registro, (std::array<uint8_t, 5>{1, 59, 23, 0x60, 0x60}));
    EXPECT_EQ(uma[0].ramal, QStringLiteral("202"));
    const auto cancela = analisa("3 201 0 00:00");
    EXPECT_EQ(cancela[0].registro, (std::array<uint8_t, 5>{0, 0, 0, 0x60, 0x60}));
}

TEST(ComandoTextoAnalise, garbageOfAWholeRead_isAnsweredCommandByCommand) {
    QByteArray lixo(2048, '\0');
    // 131 is odd, so the formula runs through the 256 byte values before it repeats: 7, 138, 13
    // and so on, each value eight times in 2048 bytes.
    for (int i = 0; i < lixo.size(); ++i)
        lixo[i] = char((i * 131 + 7) % 256);
    const auto cmds = AnalisaComandosTexto(TextoDoComando(lixo), posicao);
    for (const ComandoTexto& c : cmds) {
        EXPECT_FALSE(c.programavel());
        EXPECT_FALSE(c.respostas.isEmpty());
    }
    const auto letras = analisa("ABC DEF GHI;;;1 2O1");
    ASSERT_EQ(letras.size(), 4);
    EXPECT_EQ(letras[1].texto, QString());
    // An empty part between semicolons counts as a command that lacks both code and extension,
    // hence 2 and 3. The last command has a valid code but a letter O in 2O1, which leaves 3
    // alone.
    EXPECT_EQ(letras[1].respostas, (QList<int>{2, 3}));
    EXPECT_EQ(letras[3].respostas, (QList<int>{3}));
}

TEST(ComandoTextoAnalise, replyTexts) {
    EXPECT_EQ(TextoResposta(0), QStringLiteral("OK: Programacao bloqueio/liberacao enviada ao PABX"));
    EXPECT_EQ(TextoResposta(0, {}, {}, true), QStringLiteral("OK: Programacao despertador enviada ao PABX"));
    EXPECT_EQ(TextoResposta(1), QStringLiteral("ERRO 01: Falha ao programar bloqueio/liberacao"));
    EXPECT_EQ(TextoResposta(1, {}, {}, true), QStringLiteral("ERRO 01: Falha ao programacao despertador"));
    EXPECT_EQ(TextoResposta(2, QStringLiteral("9 201")),
              QStringLiteral("ERRO (02): 9 201 -> Código de comando incorreto"));
    EXPECT_EQ(TextoResposta(3, QStringLiteral("1 9")),
              QStringLiteral("ERRO (03): 1 9 -> Ramal incorreto ou inexistente"));
    EXPECT_EQ(TextoResposta(4, QStringLiteral("c")),
              QStringLiteral("ERRO (04): c -> Tipo de despertador incorreto"));
    EXPECT_EQ(TextoResposta(5, QStringLiteral("c")),
              QStringLiteral("ERRO (05): c -> Hora despertador incorreta"));
    EXPECT_EQ(TextoResposta(6, QStringLiteral("c")),
              QStringLiteral("ERRO (06): c -> Intervalo despertador incorreto"));
    // Reply 8 names the extension given as third argument and leaves the command text out.
    EXPECT_EQ(TextoResposta(8, QStringLiteral("c"), QStringLiteral("203")),
              QStringLiteral("ERRO (08): ramal 203 não cadastrado no Tarvel"));
    EXPECT_EQ(TextoResposta(9), QStringLiteral("ERRO (09): nenhuma programação enviada ao PABX"));
    EXPECT_EQ(TextoResposta(10, QStringLiteral("2 201")), QStringLiteral("OK (sintaxe correta): 2 201"));
}

} // namespace
