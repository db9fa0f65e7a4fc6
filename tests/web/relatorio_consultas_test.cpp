// The report queries on both engines, over calls stored by the collector's own store.
#include "base_web.h"
#include "collector/records/relatorio_formato.h"
#include "platform/ini.h"

#include <QCoreApplication>
#include <QProcess>

#include <map>

namespace kolvane::teste {
namespace {

// Checks the report queries against calls a test has just stored through grava(), with the
// expected figures recomputed from the same calls in memory or worked out by hand. Most database
// tests fill the store from mes(), read the secrecy rule with sigilo(), and pass that rule to the
// day and month queries. Storing must come before querying, and settings must be written before
// sigilo() reads them. The parameterised tests run once per engine, while the plain tests at the
// end build their rules, rows and texts in memory and use no database.
class RelatorioConsultas : public ::testing::TestWithParam<MotorBanco>, public BaseWeb {
protected:
    void SetUp() override { preparaOuPula(GetParam()); }
    // Reads the INI file and the database anew at each call, so a test that changes either one
    // must do so first. A read error is reported with EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    RegraSigilo sigilo() {
        QString erro;
        RegraSigilo s = LeRegraSigilo(ArquivoIni(pasta.caminho(QStringLiteral("TARVEL.INI"))), c.db, &erro);
        EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
        return s;
    }
    // A month of calls over a few extensions, classes and days, with a call of each neighbour month.
    std::vector<Chamada> mes() {
        // Tests below rely on hand-worked counts from these formulas (2 calls on the day, 5 with
        // an account code, 28 before the day), so changing a modulus or the loop bound means
        // recomputing them.
        std::vector<Chamada> v;
        // Values from 50 up are incoming calls: 57 is the received form of class 7. With six
        // entries, i = 3, 9, 15, 21 and 27 are the incoming ones.
        const int tipos[] = {7, 1, 3, 57, 0, 2};
        for (int i = 0; i < 30; ++i) {
            Chamada ch;
            ch.ramal = QString::number(200 + i % 4);
            ch.numero = QStringLiteral("48322%1").arg(10000 + i * 7);
            ch.tipo = tipos[i % 6];
            // Incoming calls cost nothing. Outgoing costs grow with i, so i = 0 costs 0.37 and i =
            // 17 costs 6.66.
            ch.valor = ch.tipo >= 50 ? 0.0 : 0.37 * (i + 1);
            ch.dura = TextoDuracao(30 + i * 41);
            // Spreads the calls over 17 dates going back from the test day. Offsets 0 to 12 get
            // two calls and 13 to 16 get one, which makes 30; the day itself gets i = 0 and i =
            // 17.
            ch.data = DiaTeste.addDays(-(i % 17));
            ch.hora = QStringLiteral("%1:15:00").arg(8 + i % 10, 2, 10, QLatin1Char('0'));
            ch.codconta = i % 5 == 0 ? 7 : 128;
            v.push_back(ch);
        }
        // Both copies of the first call sit on the dates just outside December. A month bound off
        // by one day would add a call and 0.37 to extension 200.
        Chamada fora = v[0];
        fora.data = QDate(2026, 11, 30);
        v.push_back(fora);
        fora.data = QDate(2027, 1, 1);
        v.push_back(fora);
        return v;
    }
};

TEST_P(RelatorioConsultas, monthTotalsPerExtensionEqualTheSumOfTheStoredRows) {
    const std::vector<Chamada> chamadas = mes();
    for (const Chamada& ch : chamadas)
        grava(ch);
    // Totals computed here without the query, so the two results can disagree.
    struct Esperado {
        qint64 n = 0, saidas = 0, segundos = 0;
        double valor = 0, ddd = 0;
    };
    std::map<QString, Esperado> esperado;
    for (const Chamada& ch : chamadas) {
        // Drops the two neighbour-month calls, as the query must.
        if (ch.data.month() != 12 || ch.data.year() != 2026)
            continue;
        Esperado& e = esperado[ch.ramal];
        ++e.n;
        e.saidas += ch.tipo < 50;
        e.segundos += SegundosDuracao(ch.dura);
        e.valor += ch.valor;
        if (ch.tipo == 1)
            e.ddd += ch.valor;
    }
    const ResultadoMes r = ConsultaMes(c.db, 2026, 12, Agrupamento::Ramal, sigilo());
    ASSERT_TRUE(r.ok) << r.erro.toStdString();
    // Equal sizes catch a group missing from the result; at() below throws on an extension that
    // was not expected.
    ASSERT_EQ(r.grupos.size(), esperado.size());
    qint64 total = 0;
    for (const TotalGrupo& g : r.grupos) {
        const Esperado& e = esperado.at(g.chave);
        EXPECT_EQ(g.ligacoes, e.n) << g.chave.toStdString();
        EXPECT_EQ(g.saidas, e.saidas);
        EXPECT_EQ(g.segundos, e.segundos);
        // Half a cent of tolerance absorbs floating-point differences from summing in another
        // order.
        EXPECT_NEAR(g.valor, e.valor, 0.005);
        // The per-class costs are indexed by class number, so slot 1 holds what was summed for
        // type 1.
        EXPECT_NEAR(g.valorClasse[1], e.ddd, 0.005);
        total += g.ligacoes;
    }
    EXPECT_EQ(r.total.ligacoes, total);
    // Groups come ordered by cost, highest first; equal costs may stand in either order.
    for (std::size_t i = 1; i < r.grupos.size(); ++i)
        EXPECT_GE(r.grupos[i - 1].valor, r.grupos[i].valor);

    // The other groupings add up to the same month.
    for (Agrupamento por : {Agrupamento::Destino, Agrupamento::Classe}) {
        const ResultadoMes o = ConsultaMes(c.db, 2026, 12, por, sigilo());
        ASSERT_TRUE(o.ok);
        EXPECT_EQ(o.total.ligacoes, r.total.ligacoes);
        EXPECT_NEAR(o.total.valor, r.total.valor, 0.005);
    }
    // Account codes are outgoing calls that used one: five of the month's thirty, all code 07 (a sixth is
    // incoming, whose code column holds its category).
    const ResultadoMes codigos = ConsultaMes(c.db, 2026, 12, Agrupamento::Codigo, sigilo());
    ASSERT_TRUE(codigos.ok);
    ASSERT_EQ(codigos.grupos.size(), 1u);
    EXPECT_EQ(codigos.grupos[0].chave, QStringLiteral("07"));
    EXPECT_EQ(codigos.grupos[0].ligacoes, 5);
}

TEST_P(RelatorioConsultas, todayIsNewestFirstAndItsTotalsAreThoseOfLigTmpUnderEachFilter) {
    for (const Chamada& ch : mes())
        grava(ch);
    const RegraSigilo s = sigilo();
    const ResultadoHoje todos = ConsultaHoje(c.db, DiaTeste, {}, s);
    ASSERT_TRUE(todos.ok) << todos.erro.toStdString();
    // The empty filter cuts nothing here, so the count and the returned rows must agree.
    ASSERT_EQ(todos.quantidade, qint64(todos.ligacoes.size()));
    EXPECT_EQ(todos.quantidade, 2); // i = 0 and i = 17 fall on the day
    EXPECT_NEAR(todos.valor, somaLigTmp(), 0.005);
    // Sequence numbers follow the order of storing, so i = 17 comes before i = 0.
    EXPECT_GT(todos.ligacoes.front().sequencia, todos.ligacoes.back().sequencia);
    EXPECT_EQ(todos.ultimaSequencia, todos.ligacoes.front().sequencia);

    struct Caso {
        const char* nome;
        // In order: extension, class, direction (-1 both, 0 outgoing, 1 incoming), the sequence
        // after which rows are returned, and the row limit. The last two stay empty in these
        // cases.
        FiltroHoje f;
        // The count covers what matches extension, class and direction. The sequence and the limit
        // only cut the returned rows, hence 2 and 0 for the case after the newest, and 2 and 1 for
        // the limit of one.
        qint64 quantidade;
        int devolvidas;
    };
    const Caso casos[] = {
        {"extension 200", {QStringLiteral("200"), {}, -1, 0, 500, {}, {}}, 1, 1},
        {"extension 201", {QStringLiteral("201"), {}, -1, 0, 500, {}, {}}, 1, 1},
        {"extension with no call", {QStringLiteral("999"), {}, -1, 0, 500, {}, {}}, 0, 0},
        {"class LOC", {{}, 7, -1, 0, 500, {}, {}}, 1, 1},
        {"class of an incoming call counts it (57 is LOC received)", {{}, 1, -1, 0, 500, {}, {}}, 0, 0},
        {"outgoing", {{}, {}, 0, 0, 500, {}, {}}, 2, 2},
        {"incoming", {{}, {}, 1, 0, 500, {}, {}}, 0, 0},
        {"after the newest", {{}, {}, -1, todos.ultimaSequencia, 500, {}, {}}, 2, 0},
        {"limit 1 keeps the totals of all", {{}, {}, -1, 0, 1, {}, {}}, 2, 1},
    };
    for (const Caso& k : casos) {
        const ResultadoHoje r = ConsultaHoje(c.db, DiaTeste, k.f, s);
        ASSERT_TRUE(r.ok) << k.nome;
        EXPECT_EQ(r.quantidade, k.quantidade) << k.nome;
        EXPECT_EQ(int(r.ligacoes.size()), k.devolvidas) << k.nome;
    }
    // A new call is what a poll after the newest brings.
    Chamada nova;
    nova.ramal = QStringLiteral("205");
    nova.numero = QStringLiteral("4833330000");
    nova.valor = 2.5;
    grava(nova);
    // Only the new row comes back, yet the value still covers the whole day: 0.37 + 6.66 + 2.50 =
    // 9.53.
    const ResultadoHoje depois =
        ConsultaHoje(c.db, DiaTeste, {{}, {}, -1, todos.ultimaSequencia, 500, {}, {}}, s);
    ASSERT_EQ(depois.ligacoes.size(), 1u);
    EXPECT_EQ(depois.ligacoes[0].ramal, QStringLiteral("205"));
    EXPECT_NEAR(depois.valor, somaLigTmp(), 0.005);
}

TEST_P(RelatorioConsultas, aSecretNumberNeverLeavesTheQueriesNorTheirCsv) {
    // N shows a digit and X hides it. The mask and the two table rows below must be in place
    // before sigilo() is called, or the rule would lack them.
    extraTarvel = QStringLiteral("[Sigilo]\nRelatorios=1\nTDDD=NNNNNNXXXX\nTLocal=NNNNXXXX\n");
    pasta.escreve(QStringLiteral("TARVEL.INI"), tarvel().toUtf8());
    ASSERT_TRUE(
        c.db.executa(Base::Dados, QStringLiteral("INSERT INTO generica VALUES ('2', '4899990000', '1')")));
    ASSERT_TRUE(c.db.executa(Base::Dados, QStringLiteral("INSERT INTO ramal (rml_ramal, rml_sigilo) VALUES "
                                                         "('300', TRUE)")));
    // Three cases: a number secret in itself, an ordinary number called from a secret extension,
    // and one where neither is secret.
    const Chamada secreto = chamada(QStringLiteral("200"), QStringLiteral("4899990000"), 1, 3.2);
    const Chamada deRamalSigiloso = chamada(QStringLiteral("300"), QStringLiteral("4832215678"), 1, 1.1);
    const Chamada comum = chamada(QStringLiteral("201"), QStringLiteral("4832211111"), 7, 0.4);
    for (const Chamada& ch : {secreto, deRamalSigiloso, comum})
        grava(ch);
    const RegraSigilo s = sigilo();
    const ResultadoHoje hoje = ConsultaHoje(c.db, DiaTeste, {}, s);
    const ResultadoMes destinos = ConsultaMes(c.db, 2026, 12, Agrupamento::Destino, s);
    ASSERT_TRUE(hoje.ok && destinos.ok);
    // All three outputs are joined so that a number leaking through any one of them fails the
    // test.
    const QByteArray tudo = CsvHoje(hoje) + CsvMes(destinos, Agrupamento::Destino) +
                            TabelaMes(destinos, Agrupamento::Destino).toUtf8();
    EXPECT_FALSE(tudo.contains("4899990000"));
    EXPECT_TRUE(tudo.contains("**********"));
    // The extension's mask hides the digits it names, as the grid does; others are shown whole.
    EXPECT_FALSE(tudo.contains("4832215678"));
    // The six N of the mask keep 483221 and its four X cover 5678.
    EXPECT_TRUE(tudo.contains("483221****"));
    EXPECT_TRUE(tudo.contains("4832211111"));
}

TEST_P(RelatorioConsultas, chartsCountTodayByHourAndTheMonthsCostByDay) {
    for (const Chamada& ch : mes())
        grava(ch);
    const SeriesGraficos g = ConsultaGraficos(c.db, DiaTeste);
    ASSERT_TRUE(g.ok) << g.erro.toStdString();
    qint64 hoje = 0;
    for (qint64 n : g.porHoraHoje)
        hoje += n;
    EXPECT_EQ(hoje, 2);
    EXPECT_EQ(g.porHoraHoje[8], 1);
    EXPECT_EQ(g.porHoraHoje[15], 1); // i = 17: 8 + 7
    // The calls fall on only 17 dates, so the eighteenth entry shows that a day without calls is
    // listed too.
    ASSERT_EQ(g.custoPorDia.size(), 18u);
    double mesInteiro = 0;
    for (const auto& [dia, v] : g.custoPorDia)
        mesInteiro += v;
    EXPECT_NEAR(mesInteiro, ConsultaMes(c.db, 2026, 12, Agrupamento::Classe, sigilo()).total.valor, 0.01);
    double media = 0;
    for (double m : g.mediaPorHoraMes)
        media += m;
    // The 28 calls fall on 16 dates, so the divisor of 17 also counts a day without calls.
    EXPECT_NEAR(media * 17, 28, 1e-9); // the month's 30 calls less the day's 2, over 17 days
}

TEST_P(RelatorioConsultas, theAdminCommandPrintsTheSameCsvAsTheQuery) {
    for (const Chamada& ch : mes())
        grava(ch);
    // The environment variable lets the command be found when it is not beside the test
    // executable.
    QString bin = qEnvironmentVariable("KOLVANE_BIN_DIR");
    if (bin.isEmpty())
        bin = QCoreApplication::applicationDirPath();
    QProcess p;
    p.start(bin + QStringLiteral("/kolvane-admin"),
            {QStringLiteral("relatorio"), QStringLiteral("--home"), pasta.caminho(), QStringLiteral("--mes"),
             QStringLiteral("12/2026"), QStringLiteral("--por"), QStringLiteral("ramal"),
             QStringLiteral("--csv")});
    // Also false when the program could not be started, not only after the 20 seconds have passed.
    ASSERT_TRUE(p.waitForFinished(20000));
    const QByteArray saida = p.readAllStandardOutput();
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Compared byte for byte, so any extra text on standard output would fail as well.
    EXPECT_EQ(saida, CsvMes(ConsultaMes(c.db, 2026, 12, Agrupamento::Ramal, sigilo()), Agrupamento::Ramal));
}

INSTANTIATE_TEST_SUITE_P(Motores, RelatorioConsultas,
                         ::testing::Values(MotorBanco::SQLite, MotorBanco::PostgreSQL), nomeMotor);

// The shared archive's rule hides what any site hides, and nothing of a site whose switch is off.
TEST(RelatorioSigilo, theRuleOfSeveralSitesHidesWhatAnyOfThemHides) {
    RegraSigilo sede, filial, desligada;
    sede.chave = true;
    // This mask hides places 5 to 8 and the branch's hides 3 and 4; places past a mask's end are
    // shown. Joined, they hide 3 to 8, turning 4832221234 into 48******34, even though only the
    // branch lists extension 300.
    sede.mascaras.TDDD = QStringLiteral("NNNN****");
    sede.numeros = {QStringLiteral("4899990000")};
    filial.chave = true;
    filial.mascaras.TDDD = QStringLiteral("NN**");
    filial.ramais = {QStringLiteral("300")};
    filial.numeros = {QStringLiteral("4899997777")};
    // The switch is left off in this rule, so its number, extension and local mask must all be
    // lost in the union.
    desligada.numeros = {QStringLiteral("4811112222")};
    desligada.ramais = {QStringLiteral("400")};
    desligada.mascaras.TLocal = QStringLiteral("****");
    const RegraSigilo u = UneRegras({sede, filial, desligada});
    struct Caso {
        const char *numero, *ramal, *classe, *exibido;
    } casos[] = {
        {"4899990000", "200", "DDD", "**********"}, // secret at the head office
        {"4899997777", "201", "DDD", "**********"}, // secret at the branch
        {"4811112222", "400", "DDD", "4811112222"}, // the site that keeps no secret
        {"4832221234", "300", "DDD", "48******34"}, // both masks' places
        {"4832221234", "200", "DDD", "4832221234"}, // an extension secret nowhere
        {"32221234", "300", "LOC", "32221234"},     // no site masks a local call
    };
    for (const Caso& k : casos)
        EXPECT_EQ(
            NumeroExibido(u, QLatin1String(k.numero), QLatin1String(k.ramal), QLatin1String(k.classe), false),
            QLatin1String(k.exibido))
            << k.numero << " " << k.ramal;
    // Joining only switched-off rules must not switch the result on.
    EXPECT_FALSE(UneRegras({desligada}).chave);
}

TEST(RelatorioFormato, csvKeepsSeparatorsQuotesAndFormulasInertAndUsesTheDecimalComma) {
    ResultadoHoje r;
    LigacaoHoje l;
    l.sequencia = 4;
    l.ramal = QStringLiteral("200");
    l.valor = 1234.5;
    l.hora = QDateTime(DiaTeste, QTime(9, 5, 7));
    // A field holding the separator or a quote is quoted, with inner quotes doubled. A leading =
    // or @ gets an apostrophe so that a spreadsheet reads it as text.
    struct Caso {
        QString destino;
        QByteArray campo;
    } casos[] = {
        {QStringLiteral("SAO JOSE"), "SAO JOSE"},
        {QStringLiteral("A;B"), "\"A;B\""},
        {QStringLiteral("DIZ \"OI\""), "\"DIZ \"\"OI\"\"\""},
        {QStringLiteral("=CMD()"), "'=CMD()"},
        {QStringLiteral("@SOMA"), "'@SOMA"},
    };
    for (const Caso& k : casos) {
        l.destino = k.destino;
        r.ligacoes = {l};
        const QList<QByteArray> linhas = CsvHoje(r).split('\n');
        ASSERT_GE(linhas.size(), 2);
        EXPECT_TRUE(linhas[1].contains(";" + k.campo + ";1234,50")) << linhas[1].toStdString();
        EXPECT_TRUE(linhas[1].startsWith("4;S;09:05:07;"));
    }
}

TEST(RelatorioFormato, durationsReadAndWriteAndBadTextsCountAsZero) {
    // Outer spaces are ignored, but a missing part, letters, a minus sign or 61 minutes make the
    // whole text count as zero. Hours may pass 24: 99:59:59 is 356400 + 3540 + 59 = 359999.
    struct Caso {
        const char* texto;
        qint64 segundos;
    } casos[] = {{"00:00:00", 0}, {"01:02:03", 3723}, {" 00:10:00 ", 600},
                 {"", 0},         {"1:2", 0},         {"aa:bb:cc", 0},
                 {"00:61:00", 0}, {"-1:00:00", 0},    {"99:59:59", 359999}};
    for (const Caso& k : casos)
        EXPECT_EQ(SegundosDuracao(QLatin1String(k.texto)), k.segundos) << k.texto;
    EXPECT_EQ(TextoDuracao(3723), QStringLiteral("01:02:03"));
    // The hours widen past two digits instead of wrapping: 360001 seconds is 100 hours and one
    // second.
    EXPECT_EQ(TextoDuracao(100 * 3600 + 1), QStringLiteral("100:00:01"));
}

} // namespace
} // namespace kolvane::teste
