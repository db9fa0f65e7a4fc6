// Maintenance on the whole road, under a faked clock: the real collector deletes last year's
// files, marks the backup, installs a delivered updater, runs both passes of it at 10:30 and
// starts the program updater inside its window.
#include "e2e/e2e_apoio.h"

#include "platform/ini.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace kolvane::e2e;

namespace {

// The path of the main base inside the program folder, where the prefixes, phones and backup marks
// checked below are kept.
const QString Dados = QStringLiteral("DADOS/dados.db");

class ManutencaoE2E : public ColetaE2E {};

TEST_F(ManutencaoE2E, atTheHalfHourTheDeliveredUpdaterRunsBothPassesAndTheProgramUpdaterStarts) {
    // The clock starts five seconds before 10:30, so the half hour set by Proximo=30 comes up
    // almost at once; an empty environment means there is no clock to fake, and the test is
    // skipped.
    const QProcessEnvironment relogio = relogioFalso("2012-11-01 10:29:55");
    if (relogio.isEmpty())
        GTEST_SKIP() << "the fake-time library (package faketime) is not installed";
    ASSERT_TRUE(pronto);
    for (const char* p : {"mobshift", "tvatua"})
        if (!QFile::exists(binario(QString::fromLatin1(p))))
            GTEST_SKIP() << p << " not built";
    ASSERT_TRUE(QFile::copy(binario("mobshift"), caminho("MOBSHIFT.EXW")));
    ASSERT_TRUE(QFile::copy(binario("tvatua"), caminho("tvatua")));
    QDir().mkpath(caminho("DADOS"));
    // Both files are old against November 2012, but only the one for the same month a year before
    // may go; the October one shows that the deletion is not sweeping.
    escreveArquivo("DADOS/RC32-112011.DAT", "velho");
    escreveArquivo("DADOS/RC32-102011.DAT", "fica");
    escreveArquivo("ATUALIZA.INI", "[Controle]\r\nAutomatico=1\r\nInicio=10\r\nFim=10\r\n"
                                   "Atualizado=01/10/2012 08:00:00\r\nProximo=30\r\n");
    executaDados("INSERT INTO telefone (age_codigo, tlf_numero, tlf_tipo, tlf_pref) VALUES (1, "
                 "'01187654321', 'C', 1)");

    iniciaSimulador("kind=originated ext=201 trunk=1 number=32221234 duration=30\n", {}, relogio);
    iniciaColetor(relogio);
    // Opens the INI anew on each poll, so a stamp written during the wait is seen.
    const auto atualizado = [&] {
        return kolvane::ArquivoIni(caminho("ATUALIZA.INI")).leTexto("Controle", "Atualizado");
    };
    // Waits for both the prefix row and the stamp moving from 01/10/2012 to 01/11/2012, since
    // stopping the collector after only one of them could cut the work short.
    ASSERT_TRUE(aguarda([&] {
        return consulta(Dados, "SELECT pre_prefix FROM prefixo WHERE pre_prefix = '0111118'").size() == 1 &&
               atualizado().startsWith("01/11/2012");
    })) << logOperacao().toStdString();
    ASSERT_TRUE(aguardaLigacoes(1)) << logOperacao().toStdString() << diario().toStdString();
    encerraColetor();
    encerraSimulador();

    EXPECT_FALSE(QFile::exists(caminho("DADOS/RC32-112011.DAT")));
    EXPECT_TRUE(QFile::exists(caminho("DADOS/RC32-102011.DAT")));
    QStringList backups;
    for (const Linha& l : consulta(Dados, "SELECT bck_mes FROM bckauto"))
        backups << l.value("BCK_MES").toString();
    // Under a clock at 01/11/2012 the single mark is for the month before, 102012.
    EXPECT_EQ(backups, QStringList({"102012"}));
    // Delivered, installed under its Linux name, run; it is deleted only by a later day's check.
    EXPECT_FALSE(QFile::exists(caminho("MOBSHIFT.EXW")));
    EXPECT_TRUE(QFileInfo(caminho("mobshift")).isExecutable());
    EXPECT_EQ(consulta(Dados, "SELECT pre_prefix FROM prefixo WHERE pre_prefix = '0111119'").size(), 1);
    QStringList numeros;
    for (const Linha& l :
         consulta(Dados, "SELECT tlf_numero FROM telefone WHERE age_codigo = 1 ORDER BY tlf_numero"))
        numeros << l.value("TLF_NUMERO").toString();
    // A 9 goes in after the area code: 011 + 9 + 87654321 gives 011987654321, and the old form
    // must be replaced, not kept beside it.
    EXPECT_TRUE(numeros.contains("011987654321")) << numeros.join(' ').toStdString();
    EXPECT_FALSE(numeros.contains("01187654321"));
    EXPECT_FALSE(QFile::exists(caminho("AGENDA9SP.CSV")));
    EXPECT_TRUE(consulta(Dados, "SELECT pre_prefix FROM prefixo WHERE pre_tipo = 'CX'").isEmpty());
    // Exactly one line: a second one would fail the test as surely as none.
    EXPECT_EQ(linhasArquivo("TVATUA.TXT").size(), 1);
}

} // namespace
