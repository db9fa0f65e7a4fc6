// Calls priced on the whole road: the exchange's tickets, the demo tariff data and the sample
// price library, as the real collector stores them.
#include "e2e/e2e_apoio.h"

#include <QDate>
#include <QDir>
#include <QFile>

using namespace kolvane::e2e;

namespace {

const QString Dados = QStringLiteral("DADOS/dados.db");

class Tarifa : public ColetaE2E {};

} // namespace

TEST_F(Tarifa, collectedCallsArePricedByTheSampleLibraryAndAReloadRequestIsServedOnce) {
    // Carrier 14 (trunk 03) gets a plan whose library is not there.
    executaDados(
        "INSERT INTO planotar (ope_codigo, plt_codigo, plt_descri, plt_estado, plt_habili, "
        "plt_celular, plt_basico, plt_inivig, plt_ativac, plt_fimvig, plt_descon, plt_nomdll) "
        "VALUES ('14', 4, 'PLANO SEM BIBLIOTECA', 1, 1, 0, 1, '2020-01-01', NULL, NULL, 0, "
        "'NAOEXISTE.DLL');"
        "INSERT INTO optarifa (ope_codigo, plt_codigo, opt_sequen, opt_vigen, opt_contro, opt_descri, "
        "opt_tipo, opt_dados) VALUES ('14', '4', 1, '2020-01-01', 0, 'L9', 0, '0,10/0,05')");
    define("Comunicacao", "LogCalculo", "1");
    // A reload request costs one polling interval of waiting: block 2 goes once with a bad
    // check, and the request is raised while the collector waits to ask for it again.
    define("Comunicacao", "Intervalo", "05 seg");
    // 16/12/2026 is a Wednesday: the normal band until 22:00.
    const QString roteiro =
        QStringLiteral("trunk=1 ext=201 number=32221234 start=2026-12-16T10:00:00 duration=125\n"
                       "trunk=1 ext=201 number=33331234 start=2026-12-16T10:05:00 duration=60\n"
                       "trunk=1 ext=202 number=0214134561234 start=2026-12-16T10:10:00 duration=120\n"
                       "trunk=1 ext=202 number=00211555123 start=2026-12-16T10:15:00 duration=120\n"
                       "trunk=1 ext=203 number=021489999123 start=2026-12-16T10:20:00 duration=120\n"
                       "trunk=1 ext=203 number=102 start=2026-12-16T10:25:00 duration=150\n"
                       "trunk=3 ext=204 number=32221234 start=2026-12-16T10:30:00 duration=60\n"
                       "trunk=1 ext=201 number=32221234 start=2026-12-16T23:00:00 duration=60\n"
                       "trunk=2 ext=201 number=32225678 start=2026-12-16T11:00:00 duration=60\n");
    iniciaSimulador(roteiro, {"--bad-check-block", "2"});
    iniciaColetor();
    ASSERT_TRUE(aguarda([&] { return contaLinhas(Dados, "LIGTMP") >= 7; }))
        << logOperacao().toStdString() << diario().toStdString();
    executaDados("UPDATE optarifa SET opt_dados = '0,20/0,05' WHERE ope_codigo = '21' AND plt_codigo = '1' "
                 "AND opt_descri = 'L9'");
    define("Comunicacao", "Carrega", "1");
    ASSERT_TRUE(aguardaLigacoes(9)) << logOperacao().toStdString() << diario().toStdString();
    encerraColetor();
    encerraSimulador();

    const QList<Linha> tmp = consulta(Dados, "SELECT NDISC, OPERA, CLASSE, TIPO, VALOR, PULSOS, CODPRE, "
                                             "DESTINO FROM LIGTMP ORDER BY SEQUEN");
    QStringList obtido;
    for (const Linha& l : tmp)
        obtido << QStringList{l.value("NDISC").toString().trimmed(),
                              l.value("OPERA").toString(),
                              l.value("CLASSE").toString(),
                              l.value("TIPO").toString(),
                              QString::number(l.value("VALOR").toDouble(), 'f', 2),
                              l.value("PULSOS").toString(),
                              l.value("CODPRE").toString(),
                              l.value("DESTINO").toString()}
                      .join('|');
    // number|carrier|class|class number|value|pulses|destination code|destination
    const QStringList esperado{
        "32221234|21|LOC|7|0.30|3|16721|FLORIANOPOLIS",     // 3 started minutes at 0,10
        "33331234|21|DDDC|2|0.15|1|16500|SAO JOSE",         // conurbation step DC
        "04134561234|21|DDD|1|1.10|2|90016|CIDADES DDD 41", // carrier digits taken off, step D3
        "001555123|21|DDI|0|5.00|2|1|ESTADOS UNIDOS",       // country group G1
        "9999123|21|CCR|5|1.44|2|16721|FLORIANOPOLIS",      // the non-basic plan, 10 % off 0,80
        "102|21|ESP|6|1.50|0|4|AUXILIO A LISTA",            // special number priced per minute
        "32221234|14|LOC|7|0.00|0|16721|FLORIANOPOLIS",     // carrier 14: the plan has no library
        "32221234|21|LOC|7|0.05|1|16721|FLORIANOPOLIS",     // 23:00: the reduced band
        "32225678|21|LOC|7|0.20|1|16721|FLORIANOPOLIS",     // after the reload: the new price
    };
    EXPECT_EQ(obtido, esperado) << obtido.join('\n').toStdString();

    // The request was taken back and served once: each load of the plans reports the missing
    // library, at start-up and at the reload.
    EXPECT_EQ(leIni("Comunicacao", "Carrega"), "0");
    EXPECT_EQ(logOperacao().count("Arquivo NAOEXISTE.DLL necessário ao programa não foi localizado!"), 2)
        << logOperacao().toStdString();

    // With "LogCalculo" only the call priced at 0 reaches the diagnostics, with the reason.
    const QStringList controle = linhasArquivo("Controle" + QDate::currentDate().toString("MMyy") + ".txt");
    ASSERT_FALSE(controle.isEmpty());
    EXPECT_EQ(controle.first(), "04832221234  14  16/12/2026  10:30:00  00:01:00");
    EXPECT_TRUE(controle.contains("Nao achou handle do plano")) << controle.join('\n').toStdString();
    EXPECT_EQ(controle.count(QString(48, '-')), 1) << controle.join('\n').toStdString();
    EXPECT_EQ(controle.value(controle.size() - 2), "Classe: LOC  Valor: 0,00");
}

TEST_F(Tarifa, plansEnabledWhileRunningPriceTheCallsAfterTheReload) {
    executaDados("UPDATE planotar SET plt_habili = 0");
    define("Comunicacao", "Intervalo", "05 seg");
    // Seven calls fill block 1, priced without plans; block 2 goes once with a bad check, and
    // the plans are enabled while the collector waits to ask for it again.
    QString roteiro;
    for (int i = 0; i < 8; ++i)
        roteiro += QStringLiteral("trunk=1 ext=201 number=32221234 start=2026-12-16T10:%1:00 duration=125\n")
                       .arg(i * 5, 2, 10, QLatin1Char('0'));
    iniciaSimulador(roteiro, {"--bad-check-block", "2"});
    iniciaColetor();
    ASSERT_TRUE(aguarda([&] { return contaLinhas(Dados, "LIGTMP") >= 7; }))
        << logOperacao().toStdString() << diario().toStdString();
    executaDados("UPDATE planotar SET plt_habili = 1");
    define("Comunicacao", "Carrega", "1");
    ASSERT_TRUE(aguardaLigacoes(8)) << logOperacao().toStdString() << diario().toStdString();
    encerraColetor();
    encerraSimulador();

    QStringList obtido;
    for (const Linha& l : consulta(Dados, "SELECT CLASSE, TIPO, VALOR, DESTINO FROM LIGTMP ORDER BY SEQUEN"))
        obtido << QStringList{l.value("CLASSE").toString(), l.value("TIPO").toString(),
                              QString::number(l.value("VALOR").toDouble(), 'f', 2),
                              l.value("DESTINO").toString()}
                      .join('|');
    ASSERT_EQ(obtido.size(), 8);
    EXPECT_EQ(obtido.first(), "|8|0.00|");
    EXPECT_EQ(obtido.last(), "LOC|7|0.30|FLORIANOPOLIS") << obtido.join('\n').toStdString();
    EXPECT_EQ(leIni("Comunicacao", "Carrega"), "0");
}

namespace {

// Calls of every shape the demo prices: local, conurbation, long distance, international, special
// number, a received call, and one the demo has no tariff for.
const QString RoteiroPrecos =
    QStringLiteral("trunk=1 ext=201 number=32221234 start=2026-12-16T10:00:00 duration=125\n"
                   "trunk=1 ext=201 number=33331234 start=2026-12-16T10:05:00 duration=60\n"
                   "trunk=1 ext=202 number=0214134561234 start=2026-12-16T10:10:00 duration=120\n"
                   "trunk=1 ext=202 number=00211555123 start=2026-12-16T10:15:00 duration=120\n"
                   "trunk=1 ext=203 number=102 start=2026-12-16T10:25:00 duration=150\n"
                   "kind=received ext=204 trunk=1 number=4833334444 start=2026-12-16T10:35:00 duration=30 "
                   "category=1\n"
                   "trunk=1 ext=205 number=7 start=2026-12-16T10:40:00 duration=30\n");
constexpr int LigacoesPrecos = 7;

// What the calls above get when the tariff data is there: LIGTMP as number|class|class
// number|value|pulses|destination code|destination, then the archive rows as
// table:number|class number|value|destination code|pulses.
const QString PrecosNormais = QStringLiteral("32221234|LOC|7|0.30|3|16721|FLORIANOPOLIS\n"
                                             "33331234|DDDC|2|0.15|1|16500|SAO JOSE\n"
                                             "04134561234|DDD|1|1.10|2|90016|CIDADES DDD 41\n"
                                             "001555123|DDI|0|5.00|2|1|ESTADOS UNIDOS\n"
                                             "102|ESP|6|1.50|0|4|AUXILIO A LISTA\n"
                                             "33334444|DDDC|52|0.00|1|16500|SAO JOSE\n"
                                             "7||8|0.00|0|0|Destino não encontrado\n"
                                             "LIGORI:32221234|7|0.30|16721|3\n"
                                             "LIGORI:33331234|2|0.15|16500|1\n"
                                             "LIGORI:04134561234|1|1.10|90016|2\n"
                                             "LIGORI:001555123|0|5.00|1|2\n"
                                             "LIGORI:102|6|1.50|4|0\n"
                                             "LIGORI:7|8|0.00|0|0\n"
                                             "LIGREC:33334444|2|0.00|16500|1");

class TarifaAtrasada : public Tarifa {
protected:
    QString precos() const {
        QStringList l;
        for (const Linha& r : consulta(Dados, "SELECT NDISC, CLASSE, TIPO, VALOR, PULSOS, CODPRE, DESTINO "
                                              "FROM LIGTMP ORDER BY SEQUEN"))
            l << QStringList{r.value("NDISC").toString().trimmed(),
                             r.value("CLASSE").toString(),
                             r.value("TIPO").toString(),
                             QString::number(r.value("VALOR").toDouble(), 'f', 2),
                             r.value("PULSOS").toString(),
                             r.value("CODPRE").toString(),
                             r.value("DESTINO").toString()}
                     .join('|');
        for (const char* tabela : {"LIGORI", "LIGREC"})
            for (const Linha& r :
                 consulta("BILHETES/bilhetes.db",
                          QStringLiteral("SELECT ndisc, tipo, valor, codpre, pulsos FROM %1 ORDER BY hora")
                              .arg(QLatin1String(tabela))))
                l << QLatin1String(tabela) + QLatin1Char(':') +
                         QStringList{r.value("NDISC").toString().trimmed(), r.value("TIPO").toString(),
                                     QString::number(r.value("VALOR").toDouble(), 'f', 2),
                                     r.value("CODPRE").toString(), r.value("PULSOS").toString()}
                             .join('|');
        return l.join('\n');
    }
    QString marcas() const { return QString::fromUtf8(leArquivo(QStringLiteral("DADOS/TARIFA-PEND.DAT"))); }
};

} // namespace

TEST_F(TarifaAtrasada, theCallsArePricedThisWayWhenTheTariffDataIsThere) {
    iniciaSimulador(RoteiroPrecos);
    iniciaColetor();
    ASSERT_TRUE(aguardaLigacoes(LigacoesPrecos)) << logOperacao().toStdString();
    encerraColetor();
    EXPECT_EQ(precos(), PrecosNormais);
    EXPECT_TRUE(marcas().isEmpty()) << marcas().toStdString();
}

// The plans could not be read while the calls came: they were stored with value 0 and no
// destination, and stayed so after the data loaded a minute later.
TEST_F(TarifaAtrasada, callsStoredWhileTheTariffDataCouldNotLoadArePricedWhenItLoads) {
    const QProcessEnvironment rapido = relogioAcelerado(10);
    if (rapido.isEmpty())
        GTEST_SKIP() << "the fake-time library (package faketime) is not installed";
    executaDados("ALTER TABLE planotar RENAME TO planotar_fora");
    iniciaSimulador(RoteiroPrecos);
    iniciaColetor(rapido);
    ASSERT_TRUE(aguardaLigacoes(LigacoesPrecos)) << logOperacao().toStdString();
    // Stored as the collector stores a call it cannot price.
    const QString antes = precos();
    EXPECT_TRUE(antes.startsWith("32221234||8|0.00|0|0|\n33331234||8|0.00|0|0|\n")) << antes.toStdString();
    EXPECT_TRUE(antes.contains("\nLIGORI:32221234|8|0.00|0|0\n")) << antes.toStdString();
    EXPECT_FALSE(marcas().isEmpty());
    executaDados("ALTER TABLE planotar_fora RENAME TO planotar");
    ASSERT_TRUE(
        aguarda([&] { return logOperacao().contains("tarifada(s) após a carga das tarifas"); }, 30000))
        << logOperacao().toStdString();
    encerraColetor();
    EXPECT_EQ(precos(), PrecosNormais);
    EXPECT_EQ(logOperacao().count("6 ligação(ões) tarifada(s) após a carga das tarifas; 1 sem tarifa"), 1)
        << logOperacao().toStdString();
    EXPECT_TRUE(marcas().isEmpty()) << "the marks are cleared";
}

// DBDados was not a database: the LIGTMP rows waited on disk. Put right and started again, the
// collector writes them and prices them with their archive rows.
TEST_F(TarifaAtrasada, callsThatWaitedForTheDatabaseArePricedAfterARestart) {
    const QByteArray dados = leArquivo(Dados);
    escreveArquivo(Dados, QByteArray("isto não é um banco de dados\n").repeated(200));
    QFile::remove(caminho(QStringLiteral("DADOS/dados.db-wal")));
    QFile::remove(caminho(QStringLiteral("DADOS/dados.db-shm")));
    iniciaSimulador(RoteiroPrecos);
    iniciaColetor();
    ASSERT_TRUE(aguarda([&] { return linhasArquivo("DADOS/LIGTMP-PEND.DAT").size() == LigacoesPrecos; }))
        << logOperacao().toStdString();
    ASSERT_TRUE(aguarda([&] { return contadores().value("pending") == 0; })) << diario().toStdString();
    encerraColetor();
    escreveArquivo(Dados, dados);
    iniciaColetor();
    ASSERT_TRUE(aguarda([&] { return logOperacao().contains("tarifada(s) após a carga das tarifas"); }))
        << logOperacao().toStdString();
    encerraColetor();
    EXPECT_EQ(precos(), PrecosNormais);
    EXPECT_TRUE(marcas().isEmpty()) << marcas().toStdString();
}
