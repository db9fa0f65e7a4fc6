// Once per cause: which reports are said, and what a said one looks like in the operation log and
// on standard error.
#include "collector/core/relator_uma_vez.h"
#include "support/pasta_temporaria.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <QFile>
#include <unistd.h>
#include <vector>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// One call on the reporter: a text goes to novo, a null text to termina. dito is the value novo
// must return; a step that ends a cause never has it compared.
struct Passo {
    const char* chave;
    const char* texto; // nullptr: the cause under `chave` ends
    bool dito;
};

struct Caso {
    const char* nome;
    Causa causa;
    std::vector<Passo> passos;
};

} // namespace

// Under Causa::Texto only the latest text of a key counts, so "recusada", "tempo esgotado",
// "recusada" are all said. Under Causa::Chave the text is ignored: "ramal 202" is silent under the
// open "credito" but said under "tarefa".
TEST(RelatorUmaVez, saysEachCauseOnceUntilItEnds) {
    const std::vector<Caso> casos = {
        {"the same text is the same cause",
         Causa::Texto,
         {{"cti", "recusada", true}, {"cti", "recusada", false}, {"cti", "recusada", false}}},
        {"another text is a new cause, and so is the first one again",
         Causa::Texto,
         {{"cti", "recusada", true}, {"cti", "tempo esgotado", true}, {"cti", "recusada", true}}},
        {"the key is the cause whatever its text names",
         Causa::Chave,
         {{"credito", "ramal 201", true}, {"credito", "ramal 202", false}, {"tarefa", "ramal 202", true}}},
        {"a cause that ended is said again",
         Causa::Chave,
         {{"arquivo", "cheio", true}, {"arquivo", nullptr, false}, {"arquivo", "cheio", true}}},
        {"ending one key leaves the others open",
         Causa::Texto,
         {{"a", "x", true}, {"b", "x", true}, {"a", nullptr, false}, {"b", "x", false}, {"a", "x", true}}},
    };
    for (const Caso& caso : casos) {
        // A fresh reporter per case: the first case leaves "cti" open with "recusada", which would
        // silence the first step of the second.
        RelatorUmaVez r;
        for (size_t i = 0; i < caso.passos.size(); ++i) {
            const Passo& p = caso.passos[i];
            if (!p.texto) {
                r.termina(QString::fromUtf8(p.chave));
                EXPECT_FALSE(r.aberta(QString::fromUtf8(p.chave))) << caso.nome;
                continue;
            }
            EXPECT_EQ(r.novo(QString::fromUtf8(p.chave), QString::fromUtf8(p.texto), caso.causa), p.dito)
                << caso.nome << ", step " << i;
            // Holds after a silenced report too: a repeat leaves its key open.
            EXPECT_TRUE(r.aberta(QString::fromUtf8(p.chave))) << caso.nome;
        }
    }
}

TEST(RelatorUmaVez, aCopyKeepsTheCausesOpenInTheOriginal) {
    RelatorUmaVez r;
    r.novo(QStringLiteral("bckauto"), QStringLiteral("x"), Causa::Chave);
    RelatorUmaVez copia = r;
    // The text differs from the original's, so under Causa::Chave only the copied open key can
    // make this false.
    EXPECT_FALSE(copia.novo(QStringLiteral("bckauto"), QStringLiteral("y"), Causa::Chave));
    // Emptying the copy must not reach the original, which shows that the two share no state.
    copia = RelatorUmaVez{};
    EXPECT_TRUE(copia.nenhumaAberta());
    EXPECT_TRUE(r.aberta(QStringLiteral("bckauto")));
}

// A said report is one operation-log line and one standard-error line with the journal's priority.
TEST(RelatorUmaVez, aReportIsOneLogLineAndOneStandardErrorLine) {
    PastaTemporaria pasta;
    const QString erros = pasta.caminho(QStringLiteral("erros.txt"));
    // Text still buffered must leave before descriptor 2 is redirected, or it would land in the
    // file compared below.
    std::fflush(stderr);
    const int antes = ::dup(2);
    const int arquivo = ::open(QFile::encodeName(erros).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(arquivo, 2);
    RelatorUmaVez r;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(
            r.relata(QStringLiteral("k"), QStringLiteral("Falha ao gravar X: disco cheio"), Prioridade::Erro),
            i == 0);
    // Flushed while descriptor 2 still points to the file, so buffered output is not lost to the
    // restored one.
    std::fflush(stderr);
    ::dup2(antes, 2);
    ::close(antes);
    ::close(arquivo);
    EXPECT_EQ(pasta.le(QStringLiteral("erros.txt")), "<3>Falha ao gravar X: disco cheio\n");
    // The log's name carries month and year: March 2024 gives LOG-032024.DAT.
    const QString log = QString::fromUtf8(pasta.le(
        QStringLiteral("DADOS/LOG-") + Agora().toString(QStringLiteral("MMyyyy")) + QStringLiteral(".DAT")));
    EXPECT_EQ(log.count(QStringLiteral(" -> Falha ao gravar X: disco cheio\n")), 1) << log.toStdString();
}
