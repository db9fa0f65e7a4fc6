// The mobile-prefix updater on SQLite: the passes as functions, and the program as the
// collector starts it.
#include "mobshift/casos_mobshift.h"

#include "mobshift/passagens.h"

#include <QDate>
#include <QFile>
#include <QProcess>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// GoogleTest builds a new fixture for each test, so b is a fresh SQLite base each time. It stays
// connected while the program runs as a separate process, which lets a test read the program's
// changes through b.
class Mobshift : public ::testing::Test {
protected:
    BaseMobshift b;

    struct Saida {
        // Stays -1 when the process does not end normally; the exit codes these tests expect run
        // from 0 to 3, so a crash cannot pass for one of them.
        int codigo = -1;
        QString erro;
        QString saida;
    };
    // The real program, as the collector runs it, on this test's program folder.
    Saida executa(const QStringList& argumentos, bool comTela = false) {
        // The variable names another folder for the program; unset or empty, the folder of the
        // test executable is used.
        QString bin = qEnvironmentVariable("KOLVANE_BIN_DIR");
        if (bin.isEmpty())
            bin = QCoreApplication::applicationDirPath();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without these two variables the run does not depend on the desktop of whoever starts the
        // tests.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Points the program at the folder of b, so it works on the same database file, transfer
        // file and TARVEL.INI as the test.
        env.insert(QStringLiteral("KOLVANE_HOME"), b.pasta.caminho());
        // As a service account has it: Qt must not complain about it.
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        if (comTela) {
            // A display that Qt draws off screen: the window path without a desktop.
            env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
            // Qt's offscreen platform connects to no display server, so the :0 above need not
            // exist.
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        p.setProcessEnvironment(env);
        p.start(bin + QStringLiteral("/mobshift"), argumentos);
        // Waits up to 30 seconds and reports a program that hangs as a failure instead of blocking
        // the test run.
        EXPECT_TRUE(p.waitForFinished(30000));
        // QProcess defines the exit code only after a normal exit, so a crash is turned into -1.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardError()), QString::fromUtf8(p.readAllStandardOutput())};
    }
};

// The shared cases use fatal assertions, which leave only the case function; the test bodies
// therefore do nothing after the call.
TEST_F(Mobshift, firstPassCopiesPrefixesAndMobileNumbersOnce) {
    casoPrimeiraPassagemCopiaPrefixosENumerosUmaVez(b);
}

TEST_F(Mobshift, secondPassDeletesTheOldPrefixesAndNumbersOnce) {
    casoSegundaPassagemApagaAntigosUmaVez(b);
}

TEST_F(Mobshift, failedFixedPrefixesAreRepeatedWithoutCopyingTheCopies) {
    casoPrefixosFixosFalhamERepeteSemDuplicar(b);
}

TEST_F(Mobshift, passRepeatedAfterTheAgendaCopiesAddsNothingTwice) {
    casoRepeticaoAposCopiasNaoDuplica(b);
}

TEST_F(Mobshift, refusedCopyKeepsItsOldNumberThroughTheSecondPass) {
    casoCopiaRecusadaGuardaONumeroAntigo(b);
}

TEST_F(Mobshift, nullPrefixesAreSkipped) {
    casoPrefixosNulos(b);
}

// In area 011 itself the agenda holds numbers without the area code, so the 9 goes in front:
// 87654321 becomes 987654321. Entry 3 carries the code and is left alone, unlike in area 048.
TEST_F(Mobshift, areaCode011CopiesNumbersWithoutAreaCodeAsNineAndTheNumber) {
    b.script(QStringLiteral("INSERT INTO telefone (age_codigo, tlf_numero, tlf_tipo, tlf_pref) VALUES "
                            "(1, '87654321', 'C', 1), (2, '32221234', 'F', 2), (3, '01187654321', 'C', 3), "
                            "(4, '57123456', 'C', 4);\n"));
    ASSERT_TRUE(b.primeira(QStringLiteral("011")).concluida);
    EXPECT_EQ(b.telefones(), ordenado({"1|87654321|C|1", "1|987654321|C|1", "2|32221234|F|2",
                                       "3|01187654321|C|3", "4|57123456|C|4", "4|957123456|C|4"}));
    // The first field is the key of the row, so the lines are those of rows 1 and 4.
    EXPECT_EQ(b.linhasTransferencia(), QStringList({"1;1;87654321;C;1", "4;4;57123456;C;4"}));
}

// Checks the rules as plain functions, without a database, on values close to the borders between
// accepted and excluded ranges.
TEST(MobshiftRegras, mobileNumbersAndTheirCopiesByAreaCode) {
    struct Caso {
        const char* ddd;
        const char* numero;
        bool celular;
        // Stays empty for numbers that are not mobile; the loop does not read it for them.
        const char* copia;
    };
    // 01170 is excluded but 01176 is not, and after 0115 the next digits decide: 52012345 and
    // 54123456 count as mobile, 52312345 does not. The same eight digits change their result with
    // the area code, as 87654321 shows, and the last case has blanks around the code.
    const std::vector<Caso> casos{
        {"048", "01187654321", true, "011987654321"},
        {"048", "01161234567", true, "011961234567"},
        {"048", "01170123456", false, ""},
        {"048", "01176123456", true, "011976123456"},
        {"048", "01152012345", true, "011952012345"},
        {"048", "01152312345", false, ""},
        {"048", "01154123456", true, "011954123456"},
        {"048", "87654321", false, ""},
        {"011", "87654321", true, "987654321"},
        {"011", "70123456", false, ""},
        {"011", "52112345", true, "952112345"},
        {"011", "01187654321", false, ""},
        {" 011 ", "61234567", true, "961234567"},
    };
    for (const Caso& k : casos) {
        // Adds the area code and the number to a failure message, which would otherwise not tell
        // which entry of the table failed.
        SCOPED_TRACE(std::string(k.ddd) + " " + k.numero);
        EXPECT_EQ(NumeroCelular011(k.numero, k.ddd), k.celular);
        if (k.celular) {
            EXPECT_EQ(NumeroNoveDigitos(k.numero, k.ddd), k.copia);
        }
    }
    // The 9 goes after the area code and not in front of the whole text: 011 and 6123 give
    // 01196123.
    EXPECT_EQ(PrefixoNoveDigitos("0116123"), "01196123");
    EXPECT_EQ(PrefixoNoveDigitos("01171"), "011971");
    // A longer prefix is judged by its start, so 0117012 falls under 01170, while the shorter 0117
    // is not excluded although excluded prefixes begin with it.
    for (const char* p : {"01170", "0117012", "01177", "01178", "01179"})
        EXPECT_TRUE(PrefixoExcluido(p)) << p;
    for (const char* p : {"01171", "0117", "0118"})
        EXPECT_FALSE(PrefixoExcluido(p)) << p;
}

TEST(MobshiftRegras, switchesAreComparedWithoutCaseAndTransferKeysSkipLeadingBlanks) {
    // Apart from case the whole text has to match: the loop below shows that a trailing blank or
    // another leading sign selects no pass.
    EXPECT_EQ(PassagemDoArgumento("/PREFIXO9DSP"), Passagem::Primeira);
    EXPECT_EQ(PassagemDoArgumento("/prefixo9dsp"), Passagem::Primeira);
    EXPECT_EQ(PassagemDoArgumento("/Prefixo8Dsp"), Passagem::Segunda);
    for (const char* outro : {"", "PREFIXO9DSP", "/PREFIXO9DSP ", "/PREFIXO7DSP", "-PREFIXO8DSP"})
        EXPECT_EQ(PassagemDoArgumento(outro), Passagem::Nenhuma) << outro;
    qint64 k = 0;
    // Only the first field counts, and a line without any semicolon, like "43" below, is accepted
    // as well.
    EXPECT_TRUE(CodigoDaLinha("  42;7;011;C;1", &k));
    EXPECT_EQ(k, 42);
    EXPECT_TRUE(CodigoDaLinha("43", &k));
    EXPECT_EQ(k, 43);
    // The field must be a number to its end: "1a" is refused rather than read as 1, and so is an
    // empty field.
    for (const char* ruim : {"x1;2;3;4;5", ";1;2", "1a;2"})
        EXPECT_FALSE(CodigoDaLinha(ruim, &k)) << ruim;
}

// A transfer line that names no key undoes the whole agenda clean-up and keeps the file; the
// marker is still written. Short lines only need their first field.
TEST_F(Mobshift, transferFileWithABadLineDeletesNothingAndStays) {
    // The inserts name no key, so the rows receive tlf_codigo 1, 2 and 3, the numbers the lines of
    // the file refer to.
    b.script(QStringLiteral("INSERT INTO telefone (age_codigo, tlf_numero) VALUES (1, '01187654321'), "
                            "(2, '01187654322'), (3, '01187654323');\n"));
    // The bad line comes last on purpose: the first two are valid, so the deletions they ask for
    // have to be undone.
    b.pasta.escreve("AGENDA9SP.CSV", "1;1;01187654321;C;1\r\n 2\r\nABC;3;01187654323;C;1\r\n");
    const ResultadoPassagem r = b.segunda();
    EXPECT_TRUE(r.concluida);
    // The failed clean-up counts as one ignored failure, not one for each line, and does not
    // prevent concluida.
    EXPECT_EQ(r.falhasIgnoradas, 1);
    EXPECT_EQ(b.telefones().size(), 3);
    EXPECT_TRUE(QFile::exists(b.transferencia()));

    // Removes the marker 0111118 that the call above wrote; with it in place the next call would
    // stop at once.
    b.script(QStringLiteral("DELETE FROM prefixo;\n"));
    b.pasta.escreve("AGENDA9SP.CSV", "1;1;01187654321;C;1\r\n 2\r\n\r\n");
    EXPECT_TRUE(b.segunda().concluida);
    // Keys 1 and 2 are deleted, the second from a line with nothing but its key. The blank line at
    // the end is not taken for a bad one.
    EXPECT_EQ(b.telefones(), QStringList({"3|01187654323|-|-"}));
    EXPECT_FALSE(QFile::exists(b.transferencia()));
}

// Follows the exit codes a caller sees: 2 for a missing or unknown switch, 1 for a pass that
// stopped, 0 for a finished one and 3 for a database that cannot be opened.
TEST_F(Mobshift, programAsTheCollectorStartsIt) {
    b.script(QString::fromUtf8(PrefixosIniciais));
    b.script(QString::fromUtf8(AgendaFora011));

    Saida s = executa({});
    EXPECT_EQ(s.codigo, 2);
    EXPECT_TRUE(s.erro.contains(QStringLiteral("Parâmetro incorreto"))) << s.erro.toStdString();
    s = executa({QStringLiteral("/PREFIXO7DSP")});
    EXPECT_EQ(s.codigo, 2);
    // Still the six loaded rows: a wrong switch changes nothing and writes no marker.
    EXPECT_EQ(b.prefixos().size(), 6);

    // The fixed prefixes fail: the caller sees it in the exit code.
    b.script(QStringLiteral("ALTER TABLE prefgen RENAME TO prefgen_fora;\n"));
    s = executa({QStringLiteral("/prefixo9dsp")});
    EXPECT_EQ(s.codigo, 1) << s.erro.toStdString();
    // Without the marker, the same command can be given again after the table is back, and it then
    // completes the pass.
    EXPECT_FALSE(b.prefixos().contains(QStringLiteral("0111119|F|0|-|-")));

    b.script(QStringLiteral("ALTER TABLE prefgen_fora RENAME TO prefgen;\n"));
    s = executa({QStringLiteral("/prefixo9dsp")});
    EXPECT_EQ(s.codigo, 0) << s.erro.toStdString();
    EXPECT_EQ(b.prefixos(), PrefixosAposPrimeira);
    // Runs with a display set, so the window path must also end by itself and return 0.
    s = executa({QStringLiteral("/PREFIXO8DSP")}, true);
    EXPECT_EQ(s.codigo, 0) << s.erro.toStdString();
    EXPECT_TRUE(b.prefixos().contains(QStringLiteral("0111118|F|0|-|-")));

    // A database that cannot be opened: nothing is done.
    b.pasta.escreve("TARVEL.INI", "[BancoDados]\r\nTipo=postgresql\r\nConexao=host=/nao/existe dbname=x\r\n");
    // The PostgreSQL client takes a host that starts with a slash as a socket directory. This one
    // does not exist, so the connection fails without using the network.
    s = executa({QStringLiteral("/PREFIXO9DSP")});
    EXPECT_EQ(s.codigo, 3) << s.erro.toStdString();
}

TEST_F(Mobshift, theCommandLineExplainsItselfAndADoneRunSaysSo) {
    b.script(QString::fromUtf8(PrefixosIniciais));
    b.script(QString::fromUtf8(AgendaFora011));
    // Help that was asked for goes to standard output with exit code 0; the usage shown for a
    // wrong call below goes to standard error with code 2.
    Saida s = executa({QStringLiteral("--help")});
    EXPECT_EQ(s.codigo, 0);
    EXPECT_TRUE(s.saida.contains("/PREFIXO9DSP") && s.saida.contains("/PREFIXO8DSP"))
        << s.saida.toStdString();
    // The switch must not also be reported as an unknown option.
    EXPECT_FALSE(s.erro.contains("desconhecida")) << s.erro.toStdString();
    for (const QStringList& errado : {QStringList{}, QStringList{QStringLiteral("/PREFIXO7DSP")}}) {
        s = executa(errado);
        EXPECT_EQ(s.codigo, 2);
        EXPECT_TRUE(s.erro.contains("/PREFIXO9DSP") && s.erro.contains("/PREFIXO8DSP"))
            << s.erro.toStdString();
    }
    EXPECT_TRUE(executa({}).erro.startsWith(QStringLiteral("mobshift: Parâmetro incorreto\n")));

    // A pass that did its work: one line on standard output and in the operation log; a second
    // run finds its marker and says nothing.
    const QString linha = QStringLiteral("MOBSHIFT: primeira passagem concluída (marca 0111119 gravada)");
    s = executa({QStringLiteral("/PREFIXO9DSP")});
    EXPECT_EQ(s.codigo, 0) << s.erro.toStdString();
    // Compares the whole output, so any additional line on standard output fails the test.
    EXPECT_EQ(s.saida, linha + "\n");
    EXPECT_FALSE(s.erro.contains("XDG_RUNTIME_DIR")) << s.erro.toStdString();
    s = executa({QStringLiteral("/PREFIXO9DSP")});
    EXPECT_EQ(s.saida, QString());
    // The log file is named by month and year, for example LOG-122026.DAT for December 2026.
    QFile log(b.pasta.caminho("DADOS/LOG-" + QDate::currentDate().toString("MMyyyy") + ".DAT"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Two runs have taken place by now, so a count of one also proves that the second wrote
    // nothing to the log.
    EXPECT_EQ(QString::fromUtf8(log.readAll()).count(linha), 1);
}

} // namespace
