// A site set up with kolvane-admin alone, from an empty folder: tables, the tariff data from CSV,
// the locality, the plans and their price library. It prices the demo's day as the demo does, and
// each command refuses what it cannot do with the reason, changing nothing.
#include "e2e/e2e_apoio.h"
#include "platform/ini.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

using namespace kolvane::e2e;

namespace {

// Built from the source directory known at compile time, so the tests can run from any working
// directory.
const QString Exemplo = QStringLiteral(KOLVANE_SOURCE_DIR "/db/exemplo");

// codigo is -1 unless the program ended normally, so a crash matches neither the 0 of success nor
// the 1 of a refusal.
struct Saida {
    int codigo = -1;
    QString texto;
};

// Runs one command to its end in the given folder. Both output channels are merged, so a reason is
// found in texto whichever one it was printed on.
Saida admin(const QString& home, QStringList args) {
    args << QStringLiteral("--home") << home;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(binario(QStringLiteral("kolvane-admin")), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    // exitCode means something only after a normal exit, so a crash is turned into -1.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// A macro and not a function, because ASSERT_EQ returns from the function it stands in: here that
// must be the test. The variable arguments let a braced list with commas through.
#define ADMIN_OK(home, ...)                                                                                  \
    do {                                                                                                     \
        const Saida s_ = admin(home, __VA_ARGS__);                                                           \
        ASSERT_EQ(s_.codigo, 0) << s_.texto.toStdString();                                                   \
    } while (0)

// Prices the same script in two folders, the ready demo and one set up by commands, through the
// same simulator and collector.
class LocalidadeReal : public ColetaE2E {
protected:
    // The calls are made from the demo's database, so this must run before the folder is emptied.
    // The fixed seed keeps the script the same from run to run.
    QString roteiro() {
        QProcess p;
        p.start(QStringLiteral("python3"),
                {QStringLiteral(KOLVANE_SOURCE_DIR "/scripts/demo-bilhetes.py"), QStringLiteral("--db"),
                 caminho(QStringLiteral("DADOS/dados.db")), QStringLiteral("--calls"), QStringLiteral("120"),
                 QStringLiteral("--seed"), QStringLiteral("11")});
        EXPECT_TRUE(p.waitForFinished(60000));
        // Only standard output is taken, so a warning from the script cannot end up among the
        // calls.
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // The day through the exchange simulator and the collector; the calls as stored.
    QList<Linha> dia(const QString& r) {
        iniciaSimulador(r);
        iniciaColetor();
        EXPECT_TRUE(aguardaLigacoes(120, 60000)) << logOperacao().toStdString();
        // Both programs stop before the query, so the table no longer changes and the next run can
        // start them again.
        encerraColetor();
        encerraSimulador();
        // Ordered by SEQUEN, so that the calls of two runs can be compared position by position.
        return consulta(QStringLiteral("DADOS/dados.db"),
                        "SELECT NDISC, TIPO, CLASSE, DESTINO, VALOR, CODAGE FROM LIGTMP ORDER BY SEQUEN");
    }
    // The link settings the test harness gives every folder.
    void enlace() {
        // Needed again because emptying the folder also took its settings. Serial names the same
        // path in the folder that the simulator uses.
        define(QStringLiteral("Comunicacao"), QStringLiteral("Serial"), caminho(QStringLiteral("pabx")));
        define(QStringLiteral("Comunicacao"), QStringLiteral("Modelo"), QStringLiteral("Jalde 1 ou Jalde 2"));
        define(QStringLiteral("Comunicacao"), QStringLiteral("ZUNI"), QStringLiteral("0"));
        define(QStringLiteral("Comunicacao"), QStringLiteral("Integracao"), QStringLiteral("1"));
        define(QStringLiteral("Comunicacao"), QStringLiteral("Intervalo"), QStringLiteral("01 seg"));
    }
};

} // namespace

TEST_F(LocalidadeReal, anEmptyFolderSetUpWithTheCommandsPricesTheDemoDayAsTheDemoDoes) {
    const QString r = roteiro();
    ASSERT_FALSE(r.isEmpty());
    // The reference: the demo folder's own prices, taken while its data still exists.
    const QList<Linha> demo = dia(r);
    ASSERT_EQ(demo.size(), 120);

    // Empty the folder; only the price library goes back, as the site's installer copies it.
    QDir d(pasta.path());
    // Hidden entries are included and the two dot entries left out, so nothing of the demo can
    // help the second run.
    for (const QString& n : d.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString c = d.filePath(n);
        ASSERT_TRUE(QFileInfo(c).isDir() ? QDir(c).removeRecursively() : QFile::remove(c)) << n.toStdString();
    }
    ASSERT_TRUE(QFile::copy(binario(QStringLiteral("PLANOEX.so")), caminho(QStringLiteral("PLANOEX.so"))));
    // The order counts: init makes the tables, the import fills them, the locality is looked up in
    // them, and planos then checks the active plans and their library.
    ADMIN_OK(pasta.path(), {QStringLiteral("init")});
    ADMIN_OK(pasta.path(), {QStringLiteral("tarifas"), QStringLiteral("importa"), Exemplo});
    ADMIN_OK(pasta.path(),
             {QStringLiteral("localidade"), QStringLiteral("--procura"), QStringLiteral("florianópolis"),
              QStringLiteral("--operadora"), QStringLiteral("21")});
    ADMIN_OK(pasta.path(), {QStringLiteral("planos")});
    enlace();
    const QList<Linha> site = dia(r);
    // Stops on a different size, since the loop below uses one index for both lists.
    ASSERT_EQ(site.size(), demo.size());
    int comparadas = 0;
    for (qsizetype i = 0; i < demo.size(); ++i) {
        const Linha& a = demo.at(i);
        const Linha& b = site.at(i);
        SCOPED_TRACE(a.value("NDISC").toString().toStdString());
        EXPECT_EQ(b.value("NDISC"), a.value("NDISC"));
        EXPECT_EQ(b.value("TIPO"), a.value("TIPO"));
        EXPECT_EQ(b.value("CLASSE"), a.value("CLASSE"));
        // The same tariffs and the same library must give the same value, so no tolerance beyond
        // rounding in the last digits is allowed.
        EXPECT_DOUBLE_EQ(b.value("VALOR").toDouble(), a.value("VALOR").toDouble());
        // The demo's agenda is its own data, not the tariff tables: its names are not compared.
        if (a.value("CODAGE").toInt() > 0)
            continue;
        EXPECT_EQ(b.value("DESTINO"), a.value("DESTINO"));
        ++comparadas;
    }
    // Keeps the skipped names from hollowing out the test: of 120 calls, at most 19 may be left
    // uncompared.
    EXPECT_GT(comparadas, 100);
}

// Works on a temporary folder with kolvane-admin alone; neither simulator nor collector runs. The
// steps build on one another, so their order matters.
TEST(AdminSite, eachCommandRefusesWithTheReasonAndChangesNothing) {
    QTemporaryDir pasta;
    const QString home = pasta.path();
    const QString ini = QDir(home).filePath(QStringLiteral("TARVEL.INI"));
    ADMIN_OK(home, {QStringLiteral("init")});
    // Asking about a locality that was not set yet is a normal question: exit code 0, with the
    // answer in the text.
    Saida s = admin(home, {QStringLiteral("localidade")});
    EXPECT_EQ(s.codigo, 0);
    EXPECT_TRUE(s.texto.contains(QStringLiteral("não está configurada"))) << s.texto.toStdString();

    // A city the tables do not have.
    s = admin(home, {QStringLiteral("localidade"), QStringLiteral("--cidade"), QStringLiteral("16721")});
    // The tables are still empty at this point. After the import the same code 16721 is found, and
    // a later case uses it to reach the check of the operator.
    EXPECT_EQ(s.codigo, 1);
    EXPECT_TRUE(s.texto.contains(QStringLiteral("a cidade 16721 não está na tabela cidade")))
        << s.texto.toStdString();
    // The refusal must not even create the settings file.
    EXPECT_FALSE(QFile::exists(ini));

    // A bad file through the command: its line and reason, nothing written, no reload asked.
    QFile ruim(QDir(home).filePath(QStringLiteral("prefixo.csv")));
    ASSERT_TRUE(ruim.open(QIODevice::WriteOnly));
    ruim.write("pre_prefix,pre_tipo,cid_codigo,pre_degrau,ope_codigo\n0481234,F,16721,,\n");
    ruim.close();
    // Set to 0 beforehand, so that a request to reload, which writes 1, would be noticed.
    ASSERT_TRUE(kolvane::ArquivoIni(ini).escreveTexto(QStringLiteral("Comunicacao"),
                                                      QStringLiteral("Carrega"), QStringLiteral("0")));
    s = admin(home, {QStringLiteral("tarifas"), QStringLiteral("importa"), ruim.fileName()});
    EXPECT_EQ(s.codigo, 1);
    EXPECT_TRUE(
        s.texto.contains(QStringLiteral("prefixo.csv:2: cid_codigo=16721 não existe na tabela cidade")))
        << s.texto.toStdString();
    EXPECT_EQ(kolvane::ArquivoIni(ini).leTexto(QStringLiteral("Comunicacao"), QStringLiteral("Carrega")),
              QStringLiteral("0"));

    ADMIN_OK(home, {QStringLiteral("tarifas"), QStringLiteral("importa"), Exemplo});
    // The counterpart of the check above: an import that succeeds does ask for the reload.
    EXPECT_EQ(kolvane::ArquivoIni(ini).leTexto(QStringLiteral("Comunicacao"), QStringLiteral("Carrega")),
              QStringLiteral("1"));
    // Into tables that have rows, the command wants to be told how.
    s = admin(home, {QStringLiteral("tarifas"), QStringLiteral("importa"), Exemplo});
    EXPECT_EQ(s.codigo, 1);
    EXPECT_TRUE(s.texto.contains(QStringLiteral("--substitui"))) << s.texto.toStdString();
    // Adding the same data again succeeds, so rows that are already there do not count as an
    // error.
    ADMIN_OK(home,
             {QStringLiteral("tarifas"), QStringLiteral("importa"), Exemplo, QStringLiteral("--acrescenta")});

    // The arguments that follow localidade, and a piece of the reason expected in the output.
    struct Caso {
        QStringList args;
        const char* motivo;
    };
    // Covers an unknown code, a name shared by several cities, a name that matches none, a city
    // that leaves a choice between operators 14 and 21, and an unknown operator.
    const std::vector<Caso> recusas{
        {{QStringLiteral("--cidade"), QStringLiteral("99999")}, "a cidade 99999 não está na tabela cidade"},
        {{QStringLiteral("--procura"), QStringLiteral("sao")}, "cidades têm 'sao' no nome"},
        {{QStringLiteral("--procura"), QStringLiteral("Atlantida")}, "nenhuma cidade"},
        {{QStringLiteral("--procura"), QStringLiteral("Florianopolis")},
         "operadoras com plano básico ativo: 14, 21"},
        {{QStringLiteral("--cidade"), QStringLiteral("16721"), QStringLiteral("--operadora"),
          QStringLiteral("77")},
         "a operadora 77 não está na tabela operadora"},
    };
    for (const Caso& k : recusas) {
        SCOPED_TRACE(k.args.join(' ').toStdString());
        s = admin(home, QStringList{QStringLiteral("localidade")} + k.args);
        EXPECT_EQ(s.codigo, 1);
        EXPECT_TRUE(s.texto.contains(QString::fromUtf8(k.motivo))) << s.texto.toStdString();
        // False is also the default for an absent key, so this holds whether the refusal left the
        // file without ELocal or with it off.
        EXPECT_FALSE(kolvane::ArquivoIni(ini).leBooleano(QStringLiteral("Parametros Gerais"),
                                                         QStringLiteral("ELocal"), false));
    }
    // The search ignores accents: "SÃO JOSÉ" finds the row stored as SAO JOSE.
    ADMIN_OK(home, {QStringLiteral("localidade"), QStringLiteral("--procura"), QStringLiteral("SÃO JOSÉ"),
                    QStringLiteral("--operadora"), QStringLiteral("21")});
    // Used again after later commands, so it has to see what those other processes write to the
    // file.
    kolvane::ArquivoIni tarvel(ini);
    const std::pair<const char*, const char*> esperado[] = {{"Operadora", "21"},    {"CodigoCidade", "16500"},
                                                            {"DDD", "048"},         {"Area", "482"},
                                                            {"DigitosLocais", "8"}, {"Capital", "0"}};
    for (const auto& [k, v] : esperado)
        EXPECT_EQ(tarvel.leTexto(QStringLiteral("Localidade"), QLatin1String(k)), QLatin1String(v)) << k;
    EXPECT_TRUE(tarvel.leBooleano(QStringLiteral("Parametros Gerais"), QStringLiteral("ELocal"), false));
    s = admin(home, {QStringLiteral("localidade")});
    EXPECT_TRUE(s.texto.contains(QStringLiteral("Cidade: 16500 SAO JOSE (SC), DDD 048, área 482")))
        << s.texto.toStdString();

    // Plans: the library is missing, then there; a plan turned off and on.
    s = admin(home, {QStringLiteral("planos")});
    // The message names the library as the plan's row does, PLANOEX.DLL, although the file looked
    // for on this platform is PLANOEX.so.
    EXPECT_EQ(s.codigo, 1);
    EXPECT_TRUE(
        s.texto.contains(QStringLiteral("plano 21:1: a biblioteca de preços 'PLANOEX.DLL' não está na "
                                        "pasta do programa")))
        << s.texto.toStdString();
    // Another library is copied under the expected name: the file is found and loads, but lacks
    // the function that prices a call.
    ASSERT_TRUE(QFile::copy(binario(QStringLiteral("PLANOSEM.so")),
                            QDir(home).filePath(QStringLiteral("PLANOEX.so"))));
    s = admin(home, {QStringLiteral("planos")});
    EXPECT_EQ(s.codigo, 1);
    EXPECT_TRUE(s.texto.contains(QStringLiteral("carrega mas não exporta CalculaValor")))
        << s.texto.toStdString();
    // QFile::copy does not overwrite, so the wrong library has to go before the right one can take
    // its name.
    QFile::remove(QDir(home).filePath(QStringLiteral("PLANOEX.so")));
    ASSERT_TRUE(QFile::copy(binario(QStringLiteral("PLANOEX.so")),
                            QDir(home).filePath(QStringLiteral("PLANOEX.so"))));
    s = admin(home, {QStringLiteral("planos")});
    EXPECT_EQ(s.codigo, 0) << s.texto.toStdString();
    EXPECT_TRUE(
        s.texto.contains(QStringLiteral("21:3  PLANO TRONCO CELULAR  [ativo, tronco celular]  vigência "
                                        "01/01/2020 a 31/12/2999  biblioteca PLANOEX.DLL")))
        << s.texto.toStdString();
    EXPECT_TRUE(s.texto.contains(QStringLiteral("Os 4 plano(s) ativo(s) carregam"))) << s.texto.toStdString();
    // Put back to 0, so that the 1 read below can only come from turning the plan off.
    tarvel.escreveTexto(QStringLiteral("Comunicacao"), QStringLiteral("Carrega"), QStringLiteral("0"));
    s = admin(home, {QStringLiteral("planos"), QStringLiteral("--desativa"), QStringLiteral("21:3")});
    EXPECT_EQ(s.codigo, 0) << s.texto.toStdString();
    EXPECT_TRUE(s.texto.contains(QStringLiteral("21:3  PLANO TRONCO CELULAR  [inativo")))
        << s.texto.toStdString();
    // Four active plans less 21:3 leaves three to be checked.
    EXPECT_TRUE(s.texto.contains(QStringLiteral("Os 3 plano(s)"))) << s.texto.toStdString();
    EXPECT_EQ(tarvel.leTexto(QStringLiteral("Comunicacao"), QStringLiteral("Carrega")), QStringLiteral("1"));
    s = admin(home, {QStringLiteral("planos"), QStringLiteral("--ativa"), QStringLiteral("21:9")});
    // Plan 21:9 is not in the table, and turning it on must not create it.
    EXPECT_EQ(s.codigo, 1);
    EXPECT_TRUE(s.texto.contains(QStringLiteral("o plano 21:9 não está na tabela planotar")))
        << s.texto.toStdString();
    ADMIN_OK(home, {QStringLiteral("planos"), QStringLiteral("--ativa"), QStringLiteral("21:3")});
}

// Progress is looked for on standard error, so the program is given a pseudo-terminal there and
// the test reads the other end.
TEST(AdminSite, importShowsItsProgressOnATerminal) {
    QTemporaryDir pasta;
    ADMIN_OK(pasta.path(), {QStringLiteral("init")});
    // O_NOCTTY keeps this terminal from becoming the controlling terminal of the test.
    const int mestre = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(mestre, 0);
    ASSERT_EQ(grantpt(mestre), 0);
    ASSERT_EQ(unlockpt(mestre), 0);
    // Copied at once, because ptsname returns a static buffer that a later call overwrites.
    const QByteArray escravo = ptsname(mestre);
    QProcess p;
    // Ordinary output is thrown away, so whatever reaches the terminal was written to standard
    // error.
    p.setStandardOutputFile(QProcess::nullDevice());
    // Runs in the child between fork and exec, where only async-signal-safe calls such as open and
    // dup2 may be used. The name is captured by value for that reason, too.
    p.setChildProcessModifier([escravo] {
        const int fd = ::open(escravo.constData(), O_RDWR | O_NOCTTY);
        if (fd >= 0)
            ::dup2(fd, STDERR_FILENO);
    });
    p.start(binario(QStringLiteral("kolvane-admin")), {QStringLiteral("tarifas"), QStringLiteral("importa"),
                                                       QStringLiteral("--home"), pasta.path(), Exemplo});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    QByteArray tela;
    // Without O_NONBLOCK the last read could wait forever; now it returns -1 when nothing is left,
    // and the loop ends.
    fcntl(mestre, F_SETFL, O_NONBLOCK);
    char buf[4096];
    for (ssize_t n; (n = ::read(mestre, buf, sizeof buf)) > 0;)
        tela.append(buf, n);
    ::close(mestre);
    // The import goes through a file twice, first checking and then writing, and each pass must
    // report up to 100%.
    EXPECT_TRUE(tela.contains("prefixo.csv: verificando 100%")) << tela.toStdString();
    EXPECT_TRUE(tela.contains("prefixo.csv: gravando 100%")) << tela.toStdString();
}
