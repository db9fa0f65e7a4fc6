// Which blocks each programming operation writes for the current model, and the options log line.
#include "collector/link/programacao.h"
#include "collector/shell/coletor.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>
#include <QFile>

using namespace kolvane;

namespace {

// Holds both halves of a selector's answer: its return value and the code it leaves in
// CodigoSeguinte. A first block of 255 means the model lacks the operation, and a following 0
// means there is no second block; as a first block, 0 is the calendar.
struct Selecao {
    uint8_t primeiro;
    uint8_t seguinte;
};

// The selector has to run before CodigoSeguinte is read, because it returns only the first code
// and leaves the other in enlace.
Selecao seleciona(Coletor& c, uint8_t (*seletor)(Comunicador&)) {
    c.enlace.CodigoSeguinte = 77; // a selector must always overwrite what the last one left
    const uint8_t p = seletor(c);
    return {p, c.enlace.CodigoSeguinte};
}

} // namespace

TEST(ProgramacaoBlocos, selectorsNameTheFirstAndFollowUpBlockOfEveryFamily) {
    // Model 15 appears three times because the link decides too: framed and CTI give the same
    // blocks, while legacy falls back to those of code 3.
    struct Caso {
        const char* nome;
        int modelo;
        bool novo, zuni;
        Selecao calendario, categorias, codigos, despertadores, opcoes;
    } casos[] = {
        {"framed 14", 14, true, false, {0, 0}, {1, 0}, {17, 139}, {27, 0}, {22, 0}},
        {"framed 15", 15, true, false, {0, 0}, {1, 39}, {17, 139}, {27, 0}, {22, 0}},
        {"CTI 15", 15, false, true, {0, 0}, {1, 39}, {17, 139}, {27, 0}, {22, 0}},
        {"CTI 4", 4, false, true, {0, 0}, {1, 0}, {17, 139}, {27, 0}, {22, 0}},
        {"F0 code 1", 1, false, false, {0, 0}, {1, 2}, {20, 0}, {26, 27}, {14, 0}},
        {"F3 code 3", 3, false, false, {0, 0}, {1, 0}, {255, 0}, {10, 0}, {6, 0}},
        {"F3 code 15 legacy", 15, false, false, {0, 0}, {1, 0}, {255, 0}, {10, 0}, {6, 0}},
        {"F6 code 7", 7, false, false, {0, 0}, {1, 0}, {28, 161}, {30, 31}, {21, 0}},
        {"F9 code 9", 9, false, false, {0, 0}, {1, 0}, {28, 161}, {30, 0}, {21, 0}},
    };
    for (const Caso& k : casos) {
        Coletor c;
        c.cfg.ModeloPABX = k.modelo;
        c.cfg.ProtocoloNovo = k.novo;
        c.cfg.ViaZUNI = k.zuni;
        // Each selector is paired with its column, so one loop checks all five on the same
        // collector.
        const std::pair<uint8_t (*)(Comunicador&), Selecao> esperado[] = {
            {BlocoCalendario, k.calendario},
            {BlocoCategorias, k.categorias},
            {BlocoCodigos, k.codigos},
            {BlocoDespertadores, k.despertadores},
            {BlocoOpcoes, k.opcoes}};
        for (const auto& [seletor, e] : esperado) {
            const Selecao s = seleciona(c, seletor);
            EXPECT_EQ(s.primeiro, e.primeiro) << k.nome;
            EXPECT_EQ(s.seguinte, e.seguinte) << k.nome << " first " << int(e.primeiro);
        }
    }
}

TEST(ProgramacaoBlocos, anOperationTheModelLacksWritesNothing) {
    Coletor c;
    c.cfg.ModeloPABX = 3;
    // Kept in a variable so that the selector has surely run before CodigoSeguinte is passed on
    // below.
    const uint8_t codigos = BlocoCodigos(c);
    EXPECT_EQ(codigos, 255);
    EXPECT_FALSE(EscreveOperacao(c, codigos, c.enlace.CodigoSeguinte));
}

TEST(ProgramacaoBlocos, optionsLineListsTheOptionsInOrderThenTheExchangeCalendar) {
    // Each option that is on adds its letters and a blank, and the calendar part brings its own
    // blank. Hence two blanks after a list and one after an empty list.
    struct Caso {
        OpcoesBilhetagemT o;
        const char* linha;
    } casos[] = {
        {{true, true, false, false, false}, "Bilhetagem=ORI REC  CAL: 18/12/2026 09:05:07"},
        {{true, true, true, true, true}, "Bilhetagem=ORI REC NAT IDA BCH  CAL: 18/12/2026 09:05:07"},
        {{false, false, false, false, true}, "Bilhetagem=BCH  CAL: 18/12/2026 09:05:07"},
        {{}, "Bilhetagem= CAL: 18/12/2026 09:05:07"},
    };
    for (const Caso& k : casos) {
        // The folder must be in place before RegistraOpcoes writes, since the line is read back
        // through it.
        teste::PastaTemporaria pasta;
        Coletor c;
        c.cfg.OpcoesBilhetagem = k.o;
        c.imagem.DataHoraPABX = QDateTime(QDate(2026, 12, 18), QTime(9, 5, 7));
        RegistraOpcoes(c);
        const QString log = QString::fromUtf8(pasta.le(QStringLiteral("DADOS/LOG-122026.DAT")));
        // Only the end of the log is compared, so whatever stands before the arrow is left open.
        EXPECT_TRUE(log.endsWith(QStringLiteral(" -> ") + k.linha + QLatin1Char('\n'))) << log.toStdString();
    }
}
