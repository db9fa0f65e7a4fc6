/*
 * Checks how tariff data gets from the database into memory. Two plain tests cover the parsing of
 * a slash-separated value list and the byte layout of one rate row. The fixture tests fill the
 * tables, change rows or settings, run the start-up load or the reload, and then compare c.tarifa,
 * the recorded message boxes and the files written under pasta. Changes have to come before the
 * load they are meant to affect, since the loaded state is a snapshot of the tables. Plans are
 * mostly addressed by their position in ListaPlanos, so the load order matters to many of the
 * checks.
 */
#include "tariff/base_tarifa.h"

#include "collector/tariff/linha_tarifa.h"

#include <QLibrary>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// One input of ValoresOptDados with its result; percentual counts only when desconto is true.
struct CasoValores {
    const char* dados;
    bool desconto;
    const char* percentual;
    std::vector<double> esperado; // the first values; the rest must be 0
    // Number of error lines: one for each piece that fails, so "2,00/3,00" with "+x" gives two.
    int erros;
};

TEST(ValoresOptDados, piecesAndPercentagesFollowTheLoadRules) {
    // An empty piece between slashes is an error and holds its place as 0, while a trailing slash
    // adds nothing. Pieces after the tenth are dropped. The decimal sign is a comma, so "1.50"
    // fails. With "15" the 1 is taken as the sign and, not being '+', makes a reduction of 5%:
    // 2.00 * 0.95 = 1.90.
    const std::vector<CasoValores> casos{
        {"0,30/0,12", false, "", {0.30, 0.12}, 0},
        {"0,30/0,12   ", false, "+50", {0.30, 0.12}, 0}, // no discount: the percentage is ignored
        {"2,00", true, "+10", {2.20}, 0},
        {"2,00", true, "-10", {1.80}, 0},
        {"2,00", true, "+0", {2.00}, 0},
        {"2,00", true, "-0", {2.00}, 0},
        {"2,00", true, "", {2.00}, 0},
        {"2,00", true, "+", {2.00}, 0},
        {"2,00", true, "15", {1.90}, 0}, // the first character is the sign
        {"1/2/3/4/5/6/7/8/9/10/11/12", false, "", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0},
        {"1,00/", false, "", {1.00}, 0},
        {"", false, "", {}, 0},
        {"1,00//2,00", false, "", {1.00, 0.0, 2.00}, 1},
        {"abc/1,5", false, "", {0.0, 1.5}, 1},
        {"1.50", false, "", {0.0}, 1},
        {"2,00/3,00", true, "+x", {0.0, 0.0}, 2},
        {"99999999999999999999999999999999999999999", false, "", {1e41}, 0},
    };
    for (const CasoValores& k : casos) {
        QStringList erros;
        int pecas = 0;
        const auto v = ValoresOptDados(QString::fromUtf8(k.dados), k.desconto,
                                       QString::fromUtf8(k.percentual), &erros, &pecas);
        // Names the input in a failure message, since all cases share the same assertion lines.
        SCOPED_TRACE(std::string(k.dados) + " " + k.percentual);
        // Goes over all ten slots, so leftovers past the expected values are caught. The tolerance
        // grows with the value: near 1e41 neighbouring doubles lie far more than 1e-9 apart, and a
        // fixed tolerance would demand an exact match.
        for (size_t i = 0; i < 10; ++i)
            EXPECT_NEAR(v[i], i < k.esperado.size() ? k.esperado[i] : 0.0,
                        1e-9 * std::max(1.0, std::abs(v[i])));
        EXPECT_EQ(erros.size(), k.erros);
        // The prefix tells which path failed: with a discount the line blames the percentage
        // calculation, without one the plain value.
        for (const QString& e : erros)
            EXPECT_TRUE(e.startsWith(k.desconto ? "Percentual: " : "Sem percentual: ")) << e.toStdString();
    }
}

// Pins byte offsets because libraries read the block directly. One length byte and 40 characters
// take 41 bytes, padding brings the date to offset 48, and ten doubles start at 56: 56 + 10 * 8 =
// 136.
TEST(LinhaTarifaBloco, isTheLittleEndianLayoutLibrariesRead) {
    std::array<double, 10> v{};
    v[0] = 0.5;
    v[9] = -2.0;
    // Day zero of the stored date is 1899-12-30, so this date must come out as the double 1.0. The
    // 50-character text overruns the 40-character field on purpose.
    const LinhaTarifa l = LinhaTarifa::monta(QString(50, 'D'), QDate(1899, 12, 31), v);
    ASSERT_EQ(l.bloco.size(), 136u);
    EXPECT_EQ(l.bloco[0], 40); // description cut to 40
    EXPECT_EQ(l.bloco[1], 'D');
    EXPECT_EQ(l.bloco[40], 'D');
    const uint8_t umDia[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}; // 1.0
    EXPECT_EQ(0, memcmp(l.bloco.data() + 48, umDia, 8));
    const uint8_t meio[8] = {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}; // 0.5
    EXPECT_EQ(0, memcmp(l.bloco.data() + 56, meio, 8));
    // valor counts from 1 and the C view from 0, so valor(10) and valores[9] are both v[9], the
    // last double of the block.
    EXPECT_DOUBLE_EQ(l.valor(10), -2.0);
    EXPECT_DOUBLE_EQ(l.comoC()->valores[9], -2.0);
}

// Inheriting from BaseTarifa lets tests use its members directly. GoogleTest builds a new fixture
// object for each test, so changes to c do not carry over.
class CargaTarifa : public ::testing::Test, public BaseTarifa {};

TEST_F(CargaTarifa, plansLoadInQueryOrderWithRowsTypesAndPercentages) {
    carrega();
    const auto& planos = c.tarifa.ListaPlanos;
    QStringList codigos;
    for (const PlanoTarifa& p : planos)
        codigos << p.codOperadora + "/" + p.codPlano;
    // Order is by carrier, then plan, with plan codes padded to three digits. Later tests rely on
    // these positions: index 2 is 21/001, 3 is 21/002, 4 is 21/007 and 5 is 21/008.
    EXPECT_EQ(codigos.join(' ').toStdString(), "14/010 14/100 21/001 21/002 21/007 21/008");
    EXPECT_TRUE(c.tarifa.PlanosExistem);
    EXPECT_TRUE(avisos.perguntas.isEmpty());

    const PlanoTarifa& p1 = planos[2];
    EXPECT_TRUE(p1.basico);
    EXPECT_EQ(p1.inicioVigencia, QDate(2020, 1, 1));
    EXPECT_EQ(p1.fimVigencia, QDate(2999, 12, 31));
    ASSERT_EQ(p1.linhas.size(), 3u);
    // Rows of type 9 are kept apart from linhas but still set their flag: three ordinary rows plus
    // this one account for the four true entries in tipos.
    ASSERT_EQ(p1.linhasTipo9.size(), 1u);
    EXPECT_EQ(p1.linhasTipo9[0].descricao(), "G1M");
    EXPECT_EQ(p1.tipos,
              (std::array<bool, 10>{true, true, false, true, false, false, false, false, false, true}));
    ASSERT_TRUE(p1.calculaValor);
    EXPECT_EQ(planos[3].linhas.size(), 7u); // the controlled row is left out

    // Plan 7 is held as "007" and matched as 7: its percentage (+10 for type 2) applies.
    const PlanoTarifa& p7 = planos[4];
    EXPECT_FALSE(p7.basico);
    EXPECT_EQ(p7.inicioVigencia, QDate(2020, 1, 1));
    EXPECT_DOUBLE_EQ(p7.linhas[0].valor(1), 1.10);
    EXPECT_DOUBLE_EQ(p7.linhas[1].valor(2), 1.10);
}

// The date outranks the sequence: NOVA has sequence 9 but the latest date, so it leads. ZERO
// follows because sequence 0 sorts before C1 to C3.
TEST_F(CargaTarifa, rowsComeNewestFirstThenBySequence_andOddTypesSetNoFlag) {
    dados();
    sql("INSERT INTO optarifa (ope_codigo, plt_codigo, opt_sequen, opt_vigen, opt_contro, opt_descri, "
        "opt_tipo, "
        "opt_dados) VALUES ('21', '8', 9, '2025-06-01', 0, 'NOVA', 12, '1'), ('21', '8', 0, '2020-01-01', 0, "
        "'ZERO', "
        "2, '1')");
    ASSERT_TRUE(CarregaTarifacao(c));
    const PlanoTarifa& p8 = c.tarifa.ListaPlanos[5];
    QStringList d;
    for (const LinhaTarifa& l : p8.linhas)
        d << l.descricao();
    EXPECT_EQ(d.join(' ').toStdString(), "NOVA ZERO C1 C2 C3");
    // Type 12 lies outside the ten flags, so its row is loaded without marking any. The entries
    // not listed here are false.
    EXPECT_EQ(p8.tipos, (std::array<bool, 10>{false, false, true}));
}

// A bad field costs only itself: the row still loads, and the good values keep their positions.
TEST_F(CargaTarifa, badTypesAndValuesLoadAsZeroWithLinesInTheCargaFile) {
    dados();
    // SQLite keeps what it is given; these are the texts another program may leave behind.
    sql("INSERT INTO optarifa (ope_codigo, plt_codigo, opt_sequen, opt_vigen, opt_contro, opt_descri, "
        "opt_tipo, "
        "opt_dados) VALUES ('21', '8', 5, '2020-01-01', 0, ?, 'x', '1,00//abc/2,50')",
        {QString(300, 'L')});
    // Must be set before the load, because the error lines are read back from the Carga file
    // afterwards.
    c.cfg.LogCalculoGeral = true;
    ASSERT_TRUE(CarregaTarifacao(c));
    const PlanoTarifa& p8 = c.tarifa.ListaPlanos[5];
    ASSERT_EQ(p8.linhas.size(), 4u);
    // Sequence 5 puts the inserted row after the plan's three existing ones.
    const LinhaTarifa& l = p8.linhas[3];
    EXPECT_EQ(l.descricao(), QString(40, 'L'));
    EXPECT_DOUBLE_EQ(l.valor(1), 1.0);
    EXPECT_DOUBLE_EQ(l.valor(2), 0.0);
    EXPECT_DOUBLE_EQ(l.valor(3), 0.0);
    EXPECT_DOUBLE_EQ(l.valor(4), 2.5);
    // The unreadable type 'x' must not pass for a genuine type 0, so flag 0 stays false.
    EXPECT_FALSE(p8.tipos[0]);
    const QStringList linhas = leTexto(pasta.caminho("Carga1226.txt")).split("\r\n", Qt::SkipEmptyParts);
    // One line for the type, one each for the empty piece and "abc", then the closing rule of 48
    // dashes.
    ASSERT_EQ(linhas.size(), 4);
    EXPECT_TRUE(linhas[0].startsWith("TipoTar: "));
    EXPECT_TRUE(linhas[1].startsWith("Sem percentual: "));
    EXPECT_TRUE(linhas[2].startsWith("Sem percentual: "));
    EXPECT_EQ(linhas[3], QString(48, '-'));
}

TEST_F(CargaTarifa, missingOrBrokenLibraryWarnsAndThePlanStays) {
    dados();
    // The file exists but cannot be loaded, which sets this case apart from a missing one: the
    // warning carries the path and the loader's message.
    pasta.escreve("FALSO.so", "isto não é uma biblioteca");
    // The blanks around the name must be trimmed, both for the file search and so that it matches
    // the name given to plan 14/100 below.
    sql("UPDATE planotar SET plt_nomdll = ' NAOEXISTE.DLL ' WHERE ope_codigo = '21' AND plt_codigo = 1");
    sql("UPDATE planotar SET plt_nomdll = 'FALSO.DLL' WHERE ope_codigo = '21' AND plt_codigo = 2");
    sql("UPDATE planotar SET plt_nomdll = 'PLANOSEM.DLL' WHERE ope_codigo = '21' AND plt_codigo = 7");
    // A second plan on the same missing library: one warning for both.
    sql("UPDATE planotar SET plt_nomdll = 'NAOEXISTE.DLL' WHERE ope_codigo = '14' AND plt_codigo = 100");
    ASSERT_TRUE(CarregaTarifacao(c));
    // Four plans were changed but only two boxes appear: the shared missing name warns once,
    // FALSO.DLL once, and PLANOSEM.DLL loads without a warning.
    ASSERT_EQ(avisos.perguntas.size(), 2);
    EXPECT_EQ(avisos.perguntas[0].titulo, "Aviso");
    EXPECT_EQ(avisos.perguntas[0].icone, Icone::Erro);
    // The suite's line, then the files of this system that were looked for.
    EXPECT_EQ(avisos.perguntas[0].texto.split('\n'),
              QStringList({"Arquivo NAOEXISTE.DLL necessário ao programa não foi localizado!",
                           "(procurado em " + pasta.caminho("NAOEXISTE.DLL") + " e " +
                               pasta.caminho("NAOEXISTE.so") + ")"}));
    EXPECT_EQ(avisos.perguntas[1].texto.split('\n').first(),
              "Arquivo FALSO.DLL necessário ao programa não foi localizado!");
    EXPECT_TRUE(avisos.perguntas[1].texto.contains("(" + pasta.caminho("FALSO.so") + ": "))
        << avisos.perguntas[1].texto.toStdString();
    const auto& planos = c.tarifa.ListaPlanos;
    ASSERT_EQ(planos.size(), 6u);
    EXPECT_FALSE(planos[2].biblioteca);
    EXPECT_FALSE(planos[3].biblioteca);
    EXPECT_TRUE(planos[4].biblioteca); // loads, but has no CalculaValor
    // A loaded library does not imply a usable function, so calculaValor has to be tested on its
    // own before a call.
    EXPECT_FALSE(planos[4].calculaValor);
    EXPECT_TRUE(planos[5].calculaValor);
}

TEST_F(CargaTarifa, noEnabledPlanShowsTheInformationBoxAndClearsPlanosExistem) {
    dados();
    sql("UPDATE planotar SET plt_habili = 0");
    // Starts as true to prove that the load clears it. Having no plans is not a failure: the load
    // still returns true.
    c.tarifa.PlanosExistem = true;
    ASSERT_TRUE(CarregaTarifacao(c));
    EXPECT_FALSE(c.tarifa.PlanosExistem);
    ASSERT_EQ(avisos.perguntas.size(), 1);
    EXPECT_EQ(avisos.perguntas[0].titulo, "Informação");
    EXPECT_EQ(avisos.perguntas[0].icone, Icone::Informacao);
    EXPECT_EQ(avisos.perguntas[0].texto.split('\n'),
              QStringList({"Não existem planos de tarifas configurados.",
                           "Ligações não apresentarão destino e valor.", "",
                           "Execute o programa RIDudove e configure a ",
                           "localidade em que o programa foi instalado."}));
    // This system's user is told the command that does it here, once, in the log too.
    EXPECT_EQ(avisos.perguntas[0].textoLocal.split('\n').mid(3),
              QStringList({"Configure a localidade em que o programa foi instalado:",
                           "kolvane-admin localidade --home " + pasta.caminho()}));
    const QString log = leTexto(pasta.caminho("DADOS/LOG-122026.DAT"));
    EXPECT_TRUE(log.contains("configure a localidade com kolvane-admin localidade --home " + pasta.caminho()))
        << log.toStdString();
}

// Loading again must replace, not append: the counts stay at 6, 2 and 2 instead of doubling.
TEST_F(CargaTarifa, secondStartUpLoadReplacesPlansAndLists) {
    carrega();
    ASSERT_TRUE(CarregaTarifacao(c));
    EXPECT_EQ(c.tarifa.ListaPlanos.size(), 6u);
    EXPECT_EQ(c.tarifa.Feriados.size(), 2);
    EXPECT_EQ(c.tarifa.CidadesLocais.size(), 2);
    LiberaTarifacao(c);
    EXPECT_TRUE(c.tarifa.ListaPlanos.empty());
    EXPECT_FALSE(c.tarifa.PlanosExistem);
}

TEST_F(CargaTarifa, localityListsAndTrunkTablesComeFromTheTables) {
    dados();
    // '3' and '03' are the same trunk, so the second row overrides the carrier and the no-carrier
    // flag but leaves the route of the first. Twenty nines do not fit a 64-bit integer; such a
    // code must not make the load fail.
    sql("INSERT INTO tronco (tro_codigo, tro_celular, ope_codigo, tro_tipo, tro_rotas, tro_nutilope) VALUES "
        "('3', 0, '14', '1', ?, 1), ('03', 0, '31', '0', 'ignorada', 0), (?, 0, '14', '1', '', 1)",
        {QString(60, 'R'), QString("99999999999999999999")});
    pasta.escreve("VOIP.INI", "[Prefixos]\r\nT05=+4899;-0ABCDEFGHIJ\r\nT47=+1\r\n");
    // Differs from the area code of the installation city, so the checks below show the load
    // overwriting it with "048", in the configuration too.
    c.cfg.DDD = "011";
    c.cfg.Operadora = "15";
    ASSERT_TRUE(CarregaTarifacao(c));
    const Tarifacao& t = c.tarifa;
    EXPECT_EQ(t.DDDInstalacao, "048");
    EXPECT_EQ(t.AreaInstalacao, "482");
    EXPECT_EQ(t.UFInstalacao, "SC");
    EXPECT_EQ(c.cfg.DDD, "048");
    EXPECT_EQ(t.CidadesLocais, QStringList({"16721", "16600"}));
    EXPECT_EQ(t.CidadesConurbadas, QStringList({"16500"}));
    // Holidays are held as day/month/year text; sorting them as text would put 01/01/2027 first.
    EXPECT_EQ(t.Feriados, QStringList({"25/12/2026", "01/01/2027"}));
    EXPECT_EQ(t.NumerosEspeciais, QStringList({"102", "103", "10315", "190"}));
    EXPECT_EQ(t.NumerosSemOperadora, QStringList({"1058", "190"}));

    EXPECT_EQ(t.TroncosCelulares, QStringList({"05", "7"}));
    EXPECT_EQ(t.OperadoraTronco[1], "21");
    EXPECT_EQ(t.OperadoraTronco[2], "15"); // "00" is the default carrier
    EXPECT_EQ(t.OperadoraTronco[3], "31"); // the later row of trunk 3 wins
    EXPECT_EQ(t.OperadoraTronco[46], "15");
    EXPECT_EQ(t.RotasTronco[1], "0;00");
    EXPECT_EQ(t.RotasTronco[2], "");               // only trunks of type 1 have routes
    EXPECT_EQ(t.RotasTronco[3], QString(40, 'R')); // a later row of type 0 sets no route
    EXPECT_TRUE(t.TroncoSemOperadora[1]);
    EXPECT_FALSE(t.TroncoSemOperadora[2]);
    EXPECT_FALSE(t.TroncoSemOperadora[3]);
    EXPECT_TRUE(t.TroncoSemOperadora[4]);
    // Cut to ten characters, whereas routes are cut to 40.
    EXPECT_EQ(t.PrefixosVoip[5], "+4899;-0AB");
    EXPECT_EQ(t.PrefixosVoip[6], "");
}

// With no row for the city, area code and area fall back to the configuration, and the list of
// local cities holds just the configured code.
TEST_F(CargaTarifa, installationCityMissingKeepsTheConfiguredLocality) {
    dados();
    c.cfg.CodigoCidade = "99999";
    c.cfg.DDD = "051";
    c.cfg.Area = "512";
    ASSERT_TRUE(CarregaTarifacao(c));
    EXPECT_EQ(c.tarifa.DDDInstalacao, "051");
    EXPECT_EQ(c.tarifa.AreaInstalacao, "512");
    EXPECT_EQ(c.tarifa.UFInstalacao, "SC");
    EXPECT_EQ(c.tarifa.CidadesLocais, QStringList({"99999"}));
}

TEST_F(CargaTarifa, carrier25PlansAreCapturedIntoTarifas25) {
    dados();
    sql("INSERT INTO planotar (ope_codigo, plt_codigo, plt_estado, plt_habili, plt_basico, plt_inivig, "
        "plt_nomdll) "
        "VALUES ('25', 1, 1, 1, 1, '2020-01-01', 'PLANOEX.DLL'), ('25', 2, 1, 1, 0, '2020-01-01', "
        "'PLANOEX.DLL')");
    sql("INSERT INTO optarifa (ope_codigo, plt_codigo, opt_sequen, opt_vigen, opt_contro, opt_descri, "
        "opt_tipo, "
        "opt_dados) VALUES ('25', '1', 1, '2020-01-01', 0, 'LOCAL', 0, '0,10/0,20/0,30/0,40/12,50'), "
        "('25', '1', 2, '2020-01-01', 0, ?, 1, '1'), ('25', '2', 1, '2020-01-01', 0, 'FORA', 1, '1')",
        {QString("DESCRICAO MUITO LONGA DE TRINTA E TANTOS")});
    c.cfg.LogCalculoGeral = true;
    ASSERT_TRUE(CarregaTarifacao(c));
    // Only the two rows of basic plan 1 count; FORA belongs to plan 2, which is not basic.
    EXPECT_EQ(c.tarifa.QuantidadeTabela25, 2);
    const QStringList l = leTexto(pasta.caminho("Tarifas25.txt")).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(l.size(), 2);
    // The columns are values 1, 2, 3 and 5: the fourth, 0,40, is not written.
    EXPECT_EQ(l[0], "0  LOCAL" + QString(25, ' ') + "  0,10  0,20  0,30  12,50");
    EXPECT_EQ(l[1], "1  DESCRICAO MUITO LONGA DE TRINTA E TANTOS   1,00  0,00  0,00  0,00");
}

TEST_F(CargaTarifa, reloadRefreshesHolidaysTrunksAndPlansButNotTheLocality) {
    carrega();
    // A marker to show that the reload leaves the error list of the start-up load alone.
    c.tarifa.ErrosCarga = QStringList{"marca"};
    sql("INSERT INTO feriado (fer_data) VALUES ('2026-12-24')");
    sql("UPDATE tronco SET tro_celular = 0 WHERE tro_codigo = '7'");
    // The new area code must not show up after the reload: DDDInstalacao stays "048" until a
    // start-up load.
    sql("UPDATE cidade SET ddd_codigo = '049' WHERE cid_codigo = 16721");
    sql("UPDATE planotar SET plt_habili = 0");
    ASSERT_TRUE(RecarregaTarifacao(c));
    EXPECT_TRUE(c.tarifa.ListaPlanos.empty());
    EXPECT_FALSE(c.tarifa.PlanosExistem); // the engine is no longer called for every call
    // Unlike the start-up load, a reload that finds no enabled plan shows no box.
    EXPECT_TRUE(avisos.perguntas.isEmpty());
    EXPECT_EQ(c.tarifa.Feriados.size(), 3);
    EXPECT_EQ(c.tarifa.TroncosCelulares, QStringList({"05"}));
    EXPECT_EQ(c.tarifa.DDDInstalacao, "048");
    EXPECT_EQ(c.tarifa.ErrosCarga, QStringList({"marca"}));
}

TEST_F(CargaTarifa, reloadAfterPlansAreEnabledPricesCallsAgain) {
    dados();
    sql("UPDATE planotar SET plt_habili = 0");
    ASSERT_TRUE(CarregaTarifacao(c));
    ASSERT_FALSE(c.tarifa.PlanosExistem);
    sql("UPDATE planotar SET plt_habili = 1");
    ASSERT_TRUE(RecarregaTarifacao(c));
    EXPECT_TRUE(c.tarifa.PlanosExistem);
    // The one box comes from the first load, which found no enabled plan.
    EXPECT_EQ(avisos.perguntas.size(), 1); // the reload shows no box of its own
}

TEST_F(CargaTarifa, reloadWithValuesThatDoNotConvertLoadsEveryPlanAndSaysSo) {
    carrega();
    sql("UPDATE optarifa SET opt_dados = '1,00/xx' WHERE ope_codigo = '21' AND plt_codigo = '1'");
    // The sign is valid but the rest is not a number, so the values it applies to become 0 rather
    // than keeping their unadjusted price.
    sql("UPDATE percentual SET per_tipo2 = '+dez'");
    c.cfg.LogCalculoGeral = true;
    // Conversion errors do not make the reload fail; they are totalled in the log and, with
    // LogCalculoGeral on, listed in the Carga file under a "Recarga" heading.
    ASSERT_TRUE(RecarregaTarifacao(c));
    const auto& planos = c.tarifa.ListaPlanos;
    ASSERT_EQ(planos.size(), 6u);
    EXPECT_DOUBLE_EQ(planos[2].linhas[0].valor(1), 1.0);
    EXPECT_DOUBLE_EQ(planos[2].linhas[0].valor(2), 0.0);
    EXPECT_DOUBLE_EQ(planos[4].linhas[0].valor(1), 0.0); // its percentage does not convert
    EXPECT_EQ(planos[5].linhas.size(), 3u);              // the plans after the bad ones are all there
    const QString log = leTexto(pasta.caminho("DADOS/LOG-122026.DAT"));
    EXPECT_TRUE(log.contains("Recarga de tarifas: 10 erro(s)")) << log.toStdString();
    const QString carga = leTexto(pasta.caminho("Carga1226.txt"));
    EXPECT_TRUE(carga.contains("Recarga\r\nSem percentual: ")) << carga.toStdString();
}

} // namespace
