// Tickets from the simulated exchange through the real collector into its tables and files.
#include "e2e/e2e_apoio.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace kolvane::e2e;

namespace {

// Sends scripted tickets through the collector and compares what it stores in LIGTMP, the archive
// tables, the raw and recovery files and the INTEGRA text files with expected text. Each test sets
// its options first, starts the simulator and then the collector, waits for the number of stored
// calls, and stops both before the full comparison. Rows are turned into one-line summaries, so a
// whole table is checked as a list and a failure prints readably. The later tests run under
// shifted clocks or with tickets dated relative to now, to check day changes, the age window and
// the choice of year.
const QString Dados = QStringLiteral("DADOS/dados.db");
const QString Bilhetes = QStringLiteral("BILHETES/bilhetes.db");

// A NULL column reads as empty text, so it shows up as a difference in the summary.
QString texto(const Linha& l, const char* coluna) {
    return l.value(QString::fromLatin1(coluna)).toString();
}

// One row as text, for tables of expected rows and readable failures.
QString resumo(const Linha& l) {
    // The order of the fields is a contract: the tests split a summary at the bars and change
    // field 6 (TIPO) and field 10 (DESTINO) by index. The number is trimmed because it is stored
    // padded, the value is fixed at two decimals, and the brackets round CODIGO keep its blanks
    // visible, as in "[  ]".
    return QStringList{texto(l, "TRONCO"),
                       texto(l, "RAMAL"),
                       texto(l, "NDISC").trimmed(),
                       l.value("HORA").toDateTime().toString("dd/MM/yyyy hh:mm:ss"),
                       texto(l, "DURA"),
                       QString::number(l.value("VALOR").toDouble(), 'f', 2),
                       texto(l, "TIPO"),
                       QStringLiteral("[%1]").arg(texto(l, "CODIGO")),
                       texto(l, "OPERA"),
                       texto(l, "CODAGE"),
                       texto(l, "DESTINO")}
        .join(QLatin1Char('|'));
}

// Keeps the order of the rows, so the queries need an ORDER BY for the list comparison to be
// stable.
QStringList resumos(const QList<Linha>& linhas) {
    QStringList r;
    for (const Linha& l : linhas)
        r << resumo(l);
    return r;
}

std::string junta(const QStringList& l) {
    return l.join(QLatin1Char('\n')).toStdString();
}

class Registros : public ColetaE2E {};

} // namespace

TEST_F(Registros, everyKindOfTicketReachesItsTablesOnceEvenWhenABlockIsResent) {
    // Block 1: seven tickets; block 2 opens with the first ticket again, as an exchange that
    // missed the acknowledgement would send it, and goes once with a bad check.
    const QString roteiro = QStringLiteral(
        "kind=originated ext=201 trunk=1 number=32221234 start=2026-12-16T10:00:00 duration=125\n"
        "party=0x87 trunk=2 number=32221000 start=2026-12-16T10:05:00 duration=61\n"
        "kind=received ext=202 trunk=1 number=4833334444 start=2026-12-16T10:10:00 duration=30 category=1\n"
        "kind=received ext=203 trunk=2 number=4832221234 start=2026-12-16T10:15:00 duration=40 category=8\n"
        "kind=unanswered trunk=1 number=4899991234 start=2026-12-16T10:20:00 duration=0\n"
        "kind=identification trunk=2 number=4832221000 start=2026-12-16T10:25:00 duration=0\n"
        "kind=discarded trunk=1 number=32229999 start=2026-12-16T10:30:00\n"
        "kind=originated ext=201 trunk=1 number=32221234 start=2026-12-16T10:00:00 duration=125\n"
        "kind=originated ext=204 trunk=47 number=32221234 start=2026-12-16T10:35:00 duration=60\n"
        "# direct access: the number bytes begin FF F0\n"
        "0101FFF0000000000000000000000000 6400001E0B100C1A 9100000000000000\n"
        "kind=originated ext=204 trunk=1 number=33331234 start=2026-12-16T10:45:00 duration=0\n");
    // The agenda knows the number as the calls carry it, so both directions get its name.
    executaDados(
        "INSERT INTO telefone (age_codigo, tlf_numero, tlf_tipo, tlf_pref) VALUES (1, '32221000', 'F', 0)");
    // The bad check hits block 2, which holds the last four of the eleven tickets. The collector
    // must refuse it and take the second sending, so this run covers a repeated ticket and a
    // repeated block together.
    iniciaSimulador(roteiro, {"--bad-check-block", "2"});
    iniciaColetor();
    // Eight calls come out of eleven tickets: the discarded one, the repeat of the first and the
    // one on trunk 47 have no row in LIGTMP.
    ASSERT_TRUE(aguardaLigacoes(8)) << logOperacao().toStdString() << diario().toStdString();
    encerraColetor();
    encerraSimulador();

    const QMap<QString, int> k = contadores();
    EXPECT_GE(k.value("naks"), 1);
    EXPECT_GE(k.value("resent"), 1);
    // Block 2 travels twice but its four tickets count once, so the figure is 11 and not 15. The
    // two counters above are only lower bounds, met by the one forced refusal.
    EXPECT_EQ(k.value("delivered"), 11);
    // The raw archive keeps every block taken in, duplicates and discarded tickets too, but not
    // the block refused for its check.
    EXPECT_EQ(leArquivo("DADOS/RC32-" + QDate::currentDate().toString("MMyyyy") + ".DAT").size(), 11 * 32);

    // trunk|extension|number|start|duration|value|class number|code|carrier|agenda|destination
    const QStringList ligtmp{
        "01|201|32221234|16/12/2026 10:00:00|00:02:05|0.30|7|[  ]|21|0|FLORIANOPOLIS",
        "02|201|32221000|16/12/2026 10:05:00|00:01:01|0.20|7|[07]|21|1|Pousada Açoriana",
        "01|202|33334444|16/12/2026 10:10:00|00:00:30|0.00|52|[01]|21|0|SAO JOSE",
        "02|203|32221234|16/12/2026 10:15:00|00:00:40|0.00|57|[08]|21|0|FLORIANOPOLIS",
        "01|NATD|99991234|16/12/2026 10:20:00|00:00:01|0.00|55|[  ]|21|0|FLORIANOPOLIS",
        "02|IDASS|32221000|16/12/2026 10:25:00|00:00:00|0.00|57|[  ]|21|1|Pousada Açoriana",
        "01|202|Acesso direto|16/12/2026 11:30:00|00:00:45|0.00|8|[  ]|21|0|Destino não encontrado",
        "01|204|33331234|16/12/2026 10:45:00|00:00:01|0.15|2|[  ]|21|0|SAO JOSE",
    };
    const QList<Linha> tmp = consulta(Dados, "SELECT * FROM LIGTMP ORDER BY SEQUEN");
    // The rows show what is changed on the way in. A leading 48 is dropped, so 4833334444 becomes
    // 33334444. The unanswered call and the outgoing one of 0 s are stored with one second, while
    // the identification keeps 00:00:00. Incoming classes have 50 added, so the call to SAO JOSE's
    // number is 52 when received and 2 when dialled. A name from the agenda replaces the town.
    EXPECT_EQ(resumos(tmp), ligtmp) << junta(resumos(tmp));
    for (int i = 0; i < tmp.size(); ++i) {
        // The numbering has no gaps: tickets that are dropped do not use up a sequence number.
        EXPECT_EQ(tmp[i].value("SEQUEN").toInt(), i + 1);
        // DATASIS is the day the collector ran, not the day of the call, which is in HORA.
        EXPECT_EQ(tmp[i].value("DATASIS").toDate(), QDate::currentDate());
        // A pulse is counted for each minute begun: 125 s gives 3, 61 s gives 2, and 30 s or 40 s
        // gives 1. The identification and the direct access have none. With 3 pulses the first
        // call costs 0.30. value(i) returns 0 past the end of the list, so surplus rows fail
        // without an out-of-range access.
        EXPECT_EQ(tmp[i].value("PULSOS").toInt(), QList<int>({3, 2, 1, 1, 1, 0, 0, 1}).value(i)) << i;
    }
    // The charging rules zero the value of incoming calls, not the pulses the plan counted.
    // Outgoing numbers keep the decoder's padding.
    ASSERT_FALSE(tmp.isEmpty());
    // Eight digits and twelve blanks; the summaries trim this away, so the padding needs its own
    // check.
    EXPECT_EQ(texto(tmp[0], "NDISC"), QString("32221234").leftJustified(20));

    // The archive tables hold the same calls by kind, incoming ones without the 50.
    const auto arquivo = [&](const char* tabela) {
        // rowid stands in for the order of insertion, which lets the rows be compared with
        // LIGTMP's order.
        QStringList r;
        for (const Linha& l : consulta(Bilhetes, QString("SELECT * FROM %1 ORDER BY rowid").arg(tabela)))
            r << resumo(l);
        return r;
    };
    // Builds the expected archive rows from the LIGTMP ones, so the two lists cannot drift apart.
    // The indices pick rows of ligtmp counted from 0, and menos is taken off the class: row 2 with
    // 50 turns 52 into 2.
    const auto semDestino = [&](std::initializer_list<int> indices, int menos = 0) {
        QStringList r;
        for (int i : indices) {
            QStringList c = ligtmp[i].split('|');
            c[6] = QString::number(c[6].toInt() - menos);
            c[10] = QString(); // the archive tables have no destination column
            r << c.join('|');
        }
        return r;
    };
    // Together the four tables take the indices 0 to 7 once each, so a call filed under two kinds
    // or under none is noticed.
    EXPECT_EQ(arquivo("LIGORI"), semDestino({0, 1, 6, 7}));
    EXPECT_EQ(arquivo("LIGREC"), semDestino({2, 3}, 50));
    EXPECT_EQ(arquivo("LIGNATE"), semDestino({4}, 50));
    EXPECT_EQ(arquivo("L_AATEND"), semDestino({5}, 50));

    // Every call in the common file, the account-code call also in its own file.
    const QRegularExpression agora("^\\d\\d:\\d\\d:\\d\\d ");
    // The time of writing cannot be predicted, so its form is checked and its nine characters,
    // "hh:mm:ss " with the blank, are cut off. The header also begins with "Hora " but is kept
    // whole, because its columns are part of the comparison.
    const auto semHora = [&](const QStringList& linhas) {
        QStringList r;
        for (const QString& l : linhas) {
            EXPECT_TRUE(agora.match(l).hasMatch() || l.startsWith("Hora ")) << l.toStdString();
            r << (l.startsWith("Hora ") ? l : l.mid(9));
        }
        return r;
    };
    // The destination closes each line padded to 25 characters.
    const auto d = [](const char* destino) { return QString::fromUtf8(destino).leftJustified(25); };
    // Stops before the destination column, since the account-code file puts its CP column in
    // between.
    const QString cabecalho =
        "Hora     T OP TR RRRRR NNNNNNNNNNNNNNNNNNNN HH:MM:SS HH:MM:SS DD/MM/AAAA CL 99999,99 ";
    const QStringList ligacoes{
        cabecalho + "DDDDDDDDDDDDDDDDDDDDDDDDD",
        "S 21 01   201 32221234             10:00:00 00:02:05 16/12/2026  7     0,30 " + d("FLORIANOPOLIS"),
        "S 21 02   201 32221000             10:05:00 00:01:01 16/12/2026  7     0,20 " +
            d("Pousada Açoriana"),
        "E 21 01   202 33334444             10:10:00 00:00:30 16/12/2026  2     0,00 " + d("SAO JOSE"),
        "E 21 02   203 32221234             10:15:00 00:00:40 16/12/2026  7     0,00 " + d("FLORIANOPOLIS"),
        "N 21 01  NATD 99991234             10:20:00 00:00:01 16/12/2026  5     0,00 " + d("FLORIANOPOLIS"),
        "A 21 02 IDASS 32221000             10:25:00 00:00:00 16/12/2026  7     0,00 " +
            d("Pousada Açoriana"),
        "S 21 01   202 Acesso direto        11:30:00 00:00:45 16/12/2026  8     0,00 " +
            d("Destino não encontrado"),
        "S 21 01   204 33331234             10:45:00 00:00:01 16/12/2026  2     0,15 " + d("SAO JOSE"),
    };
    // The T column tells the direction: S for outgoing, E for received, N for unanswered and A for
    // identification. The class is printed without the 50, so 52 appears as 2, and the value has a
    // decimal comma.
    EXPECT_EQ(semHora(linhasArquivo("INTEGRA/LIGACOES.TXT")), ligacoes);
    const QStringList codigo07{
        cabecalho + "CP DDDDDDDDDDDDDDDDDDDDDDDDD",
        "S 21 02   201 32221000             10:05:00 00:01:01 16/12/2026  7     0,20 07 " +
            d("Pousada Açoriana"),
    };
    EXPECT_EQ(semHora(linhasArquivo("INTEGRA/CODIGO07.TXT")), codigo07);
    // The exact list also shows that codes 01 and 08 on the received calls made no file of their
    // own; only 07, on an outgoing call, did.
    EXPECT_EQ(QDir(caminho("INTEGRA")).entryList({"*.TXT"}, QDir::Files),
              QStringList({"CODIGO07.TXT", "LIGACOES.TXT"}));
}

TEST_F(Registros, unusableArchiveDatabaseGivesOneRecoveryLinePerCallAndLigTmpStillFills) {
    // SQLite keeps its write-ahead log and shared memory beside the database. They go too, so that
    // nothing of the old database is left next to the text that takes its place.
    for (const char* f : {"BILHETES/bilhetes.db", "BILHETES/bilhetes.db-wal", "BILHETES/bilhetes.db-shm"})
        QFile::remove(caminho(f));
    escreveArquivo("BILHETES/bilhetes.db", "isto nao e um banco de dados\n");
    // With this setting the run writes the per-extension and per-kind files checked at the end,
    // and no LIGACOES.TXT.
    define("Comunicacao", "IRAnterior", "1");
    iniciaSimulador(QStringLiteral(
        "kind=originated ext=201 trunk=1 number=32221234 start=2026-12-16T10:00:00 duration=125\n"
        "kind=received ext=202 trunk=1 number=4833334444 start=2026-12-16T10:10:00 duration=30 category=1\n"
        "kind=unanswered trunk=1 number=4899991234 start=2026-12-16T10:20:00 duration=0\n"
        "kind=identification trunk=2 number=4832221000 start=2026-12-16T10:25:00 duration=0\n"));
    iniciaColetor();
    ASSERT_TRUE(aguardaLigacoes(4)) << logOperacao().toStdString() << diario().toStdString();
    encerraColetor();
    encerraSimulador();
    EXPECT_EQ(contaLinhas(Dados, "LIGTMP"), 4);
    const QStringList tmp = resumos(consulta(Dados, "SELECT * FROM LIGTMP ORDER BY SEQUEN"));
    // value() gives an empty string for a missing row, so a short table fails the comparison
    // instead of stopping the program.
    EXPECT_EQ(tmp.value(0), "01|201|32221234|16/12/2026 10:00:00|00:02:05|0.30|7|[  ]|21|0|FLORIANOPOLIS");
    // The demo's agenda has the identified number.
    EXPECT_EQ(tmp.value(3),
              "02|IDASS|32221000|16/12/2026 10:25:00|00:00:00|0.00|57|[  ]|21|1|Pousada Açoriana");

    // One recovery line per call: the moment, then the call as the archive row would have held it.
    const QString rbk = "DADOS/RBK-" + QDate::currentDate().toString("MMyyyy") + ".DAT";
    const QRegularExpression momento("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d-> ");
    QStringList recuperacao;
    for (const QString& l : linhasArquivo(rbk)) {
        EXPECT_TRUE(momento.match(l).hasMatch()) << l.toStdString();
        // The moment is 19 characters and "-> " is 3, so the call begins at position 22.
        recuperacao << l.mid(22);
    }
    // Here the class has two digits and keeps the 50 of incoming calls: 07 for the outgoing call,
    // and 52, 55 and 57 for the others. The number is padded but the destination is not.
    EXPECT_EQ(
        recuperacao,
        QStringList({
            "0 21 01   201 32221234             80 10:00:00 00:02:05 16/12/2026 07 0,30 FLORIANOPOLIS",
            "0 21 01   202 33334444             80 10:10:00 00:00:30 16/12/2026 52 0,00 SAO JOSE",
            "0 21 01  NATD 99991234             80 10:20:00 00:00:01 16/12/2026 55 0,00 FLORIANOPOLIS",
            "0 21 02 IDASS 32221000             80 10:25:00 00:00:00 16/12/2026 57 0,00 Pousada Açoriana",
        }));

    // Per-extension and per-kind files: 70-character records, no header.
    const auto registro = [](QString tronco, QString ramal, QString numero, QString hora, QString dura,
                             QString valor) {
        // The fields and their blanks add up to 68 characters: 43 up to the duration, 10 for the
        // date with its blanks, 12 for the value and 3 for the carrier. The last two are padding,
        // and a change in one width moves all that follows.
        return (tronco + ' ' + ramal.rightJustified(5) + ' ' + numero.leftJustified(16) + ' ' + hora + ' ' +
                dura + " 20261216 " + valor.rightJustified(12) + " 21")
            .leftJustified(70);
    };
    // RMO holds outgoing and RMR received calls, followed by the extension in five digits: 201
    // becomes 00201.
    EXPECT_EQ(linhasArquivo("INTEGRA/RMO00201.TXT"),
              QStringList{registro("01", "201", "32221234", "10:00:00", "00:02:05", "0,30")});
    EXPECT_EQ(linhasArquivo("INTEGRA/RMR00202.TXT"),
              QStringList{registro("01", "202", "33334444", "10:10:00", "00:00:30", "0,00")});
    EXPECT_EQ(linhasArquivo("INTEGRA/NAOATEND.TXT"),
              QStringList{registro("01", "NATD", "99991234", "10:20:00", "00:00:01", "0,00")});
    EXPECT_EQ(linhasArquivo("INTEGRA/IDEN_ASS.TXT"),
              QStringList{registro("02", "IDASS", "32221000", "10:25:00", "00:00:00", "0,00")});
    EXPECT_EQ(QDir(caminho("INTEGRA")).entryList({"*.TXT"}, QDir::Files),
              QStringList({"IDEN_ASS.TXT", "NAOATEND.TXT", "RMO00201.TXT", "RMR00202.TXT"}));
}

TEST_F(Registros, repeatedArvoPrintoutIsStoredOnce) {
    define("Comunicacao", "Modelo", "Arvo 1");
    // The printed line of a call from trunk 01, extension 203, as the exchange prints it.
    const QString impressa =
        QString(" 01  203   32225678          10:20:00 00:01:00 16/12/26").leftJustified(64) + "0000";
    // The script separates its fields by blanks, so those of the printed line travel as
    // underscores. replace changes the string it is called on, hence the copy of the constant.
    const QString linha = "line=" + QString(impressa).replace(' ', '_') + "\n";
    const QString a =
        "kind=originated ext=201 trunk=1 number=32221234 start=2026-12-16T10:00:00 duration=125\n";
    const QString b =
        "kind=received ext=202 trunk=1 number=4833334444 start=2026-12-16T10:10:00 duration=30\n";
    // Every line but the first begins with the line feed that ended the one before it.
    iniciaSimulador(b + a + a + linha + linha + a, {"--family", "arvo", "--line-interval", "300"});
    iniciaColetor();
    ASSERT_TRUE(aguarda([&] { return contadores().value("lines_printed") == 6; }))
        << logOperacao().toStdString() << diario().toStdString();
    // Six printed lines, in the order B A A C C A, leave four calls. Only a line equal to the one
    // just before it is dropped; the last A follows C and is stored again, as the expected B A C A
    // below shows.
    ASSERT_TRUE(aguardaLigacoes(4)) << logOperacao().toStdString() << diario().toStdString();
    // The last line was printed; give its call the time of one more line to show up, if it did.
    aguarda([&] { return contaLinhas(Dados, "LIGTMP") > 4; }, 1500);
    encerraColetor();
    encerraSimulador();

    const QString chamadaA = "01|201|32221234|16/12/2026 10:00:00|00:02:05|0.30|7|[  ]|21|0|FLORIANOPOLIS";
    const QString chamadaC = "01|203|32225678|16/12/2026 10:20:00|00:01:00|0.10|7|[  ]|21|0|FLORIANOPOLIS";
    // A received printout is stored unclassified and without normalising its number.
    const QString chamadaB = "01|202|4833334444|16/12/2026 10:10:00|00:00:30|0.00|58|[  ]|21|0|";
    EXPECT_EQ(resumos(consulta(Dados, "SELECT * FROM LIGTMP ORDER BY SEQUEN")),
              QStringList({chamadaB, chamadaA, chamadaC, chamadaA}));
    // Works on one summary, unlike the helper of the same name in the first test; for the received
    // call it turns 58 into 8.
    const auto semDestino = [](QString r, int menos = 0) {
        QStringList c = r.split('|');
        c[6] = QString::number(c[6].toInt() - menos);
        c[10] = QString();
        return c.join('|');
    };
    EXPECT_EQ(resumos(consulta(Bilhetes, "SELECT * FROM LIGORI ORDER BY rowid")),
              QStringList({semDestino(chamadaA), semDestino(chamadaC), semDestino(chamadaA)}));
    EXPECT_EQ(resumos(consulta(Bilhetes, "SELECT * FROM LIGREC ORDER BY rowid")),
              QStringList({semDestino(chamadaB, 50)}));
}

TEST_F(Registros, repeatedFirstArvoPrintoutIsStoredOnce) {
    define("Comunicacao", "Modelo", "Arvo 1");
    const QString a =
        "kind=originated ext=201 trunk=1 number=32221234 start=2026-12-16T10:00:00 duration=125\n";
    iniciaSimulador(a + a, {"--family", "arvo", "--line-interval", "300"});
    iniciaColetor();
    ASSERT_TRUE(aguarda([&] { return contadores().value("lines_printed") == 2; }));
    ASSERT_TRUE(aguardaLigacoes(1)) << logOperacao().toStdString() << diario().toStdString();
    // This wait is meant to run out: it ends early only if a second row turns up. Without it, a
    // repeat stored late would be missed by the count below.
    aguarda([&] { return contaLinhas(Dados, "LIGTMP") > 1; }, 1500);
    encerraColetor();
    encerraSimulador();
    // The first line after start has no leading line feed, the repeat does: still one call.
    EXPECT_EQ(contaLinhas(Dados, "LIGTMP"), 1);
}

TEST_F(Registros, restartOnTheSameDayKeepsLigTmpAndANewDayStartsItEmpty) {
    if (relogioFalso("2026-12-17 10:00:00").isEmpty())
        GTEST_SKIP() << "the fake-time library (package faketime) is not installed";
    struct Execucao {
        const char* momento;
        const char* numero;
        QList<int> sequencias; // of LIGTMP after the run
        const char* dia;       // DATASIS of those rows
    };
    // The second run is on the same day, so its two calls follow the first two as 3 and 4. The
    // third is on the next day and starts again at 1, with the four older rows gone.
    const Execucao execucoes[] = {{"2026-12-17 10:00:00", "32221234", {1, 2}, "2026-12-17"},
                                  {"2026-12-17 15:00:00", "32225678", {1, 2, 3, 4}, "2026-12-17"},
                                  {"2026-12-18 09:00:00", "33331234", {1, 2}, "2026-12-18"}};
    for (const Execucao& e : execucoes) {
        SCOPED_TRACE(e.momento);
        const QProcessEnvironment relogio = relogioFalso(e.momento);
        // Two calls a run, each run's own, so the recent-ticket memory lets them all in.
        iniciaSimulador(QString("kind=originated ext=201 trunk=1 number=%1 duration=30\n"
                                "kind=originated ext=202 trunk=1 number=%1 duration=40\n")
                            .arg(e.numero),
                        {}, relogio);
        iniciaColetor(relogio);
        // The wait is for all rows of LIGTMP, not just this run's: in the second run that is 4,
        // two of them from the morning.
        ASSERT_TRUE(aguardaLigacoes(int(e.sequencias.size())))
            << logOperacao().toStdString() << diario().toStdString();
        encerraColetor();
        encerraSimulador();
        QList<int> sequencias;
        for (const Linha& l : consulta(Dados, "SELECT SEQUEN, DATASIS FROM LIGTMP ORDER BY SEQUEN")) {
            sequencias << l.value("SEQUEN").toInt();
            EXPECT_EQ(l.value("DATASIS").toDate(), QDate::fromString(e.dia, Qt::ISODate));
        }
        EXPECT_EQ(sequencias, e.sequencias);
    }
    // The archive keeps every call of every day.
    EXPECT_EQ(contaLinhas(Bilhetes, "LIGORI"), 6);
}

TEST_F(Registros, ticketDatedTomorrowDoesNotMakeTheAgeWindowDropTheGenuineOnes) {
    // Two hours are 7200 s. Tickets 600 s and 300 s old fit, and the one 10800 s old does not. If
    // the ticket dated 86400 s ahead became the reference, the genuine ones would look more than a
    // day old and be dropped as well.
    define("Comunicacao", "HorasAtrasoBilhete", "2");
    // An exchange clock set a day ahead once; then the genuine calls, and one older than the
    // window allows after them.
    iniciaSimulador("kind=originated ext=201 trunk=1 number=32221001 start=+86400 duration=30\n"
                    "kind=originated ext=202 trunk=1 number=32221002 start=-600 duration=30\n"
                    "kind=originated ext=203 trunk=1 number=32221003 start=-300 duration=30\n"
                    "kind=originated ext=204 trunk=1 number=32221004 start=-10800 duration=30\n");
    iniciaColetor();
    // A failing ASSERT leaves the test at once, so the result is kept and both programs are
    // stopped before it is looked at; the logs it prints are then complete.
    const bool chegaram = aguardaLigacoes(3);
    encerraColetor();
    encerraSimulador();
    ASSERT_TRUE(chegaram) << logOperacao().toStdString() << diario().toStdString();
    QStringList numeros;
    for (const Linha& l : consulta(Dados, "SELECT NDISC FROM LIGTMP ORDER BY SEQUEN"))
        numeros << texto(l, "NDISC").trimmed();
    EXPECT_EQ(numeros, QStringList({"32221001", "32221002", "32221003"}));
    // The window follows the genuine calls, not the one of tomorrow.
    const QDateTime recente =
        QDateTime::fromString(leIni("Comunicacao", "BilheteRecente"), "dd/MM/yyyy hh:mm:ss");
    // The ticket of tomorrow would put this value about a day ahead; 60 s leaves room for small
    // differences between clocks.
    EXPECT_LT(recente, QDateTime::currentDateTime().addSecs(60))
        << leIni("Comunicacao", "BilheteRecente").toStdString();
    const QString log = logOperacao();
    // Exactly one line is wanted, for the three-hour-old ticket, so neither a silent drop nor a
    // repeated message passes.
    EXPECT_EQ(log.count("Bilhete descartado pela janela de atraso: ramal 204, 32221004"), 1)
        << log.toStdString();
    EXPECT_EQ(log.count("Bilhete com data futura"), 1) << log.toStdString();
}

TEST_F(Registros, sixteenByteTicketsTakeTheYearOfTodayNotOfTheCalendarLastRead) {
    // The exchange's calendar still says 20/12/2026 when the collector reads it; today is 02/01/2027.
    const QProcessEnvironment exchange = relogioFalso("2026-12-20 10:00:00");
    if (exchange.isEmpty())
        GTEST_SKIP() << "the fake-time library (package faketime) is not installed";
    define("Comunicacao", "Modelo", "Brenta 1");
    iniciaSimulador("kind=originated ext=201 trunk=1 number=32221001 start=2026-12-30T10:00:00 duration=30\n"
                    "kind=originated ext=202 trunk=1 number=32221002 start=2027-01-02T09:00:00 duration=30\n",
                    {"--family", "F0", "--model", "0"}, exchange);
    // The two programs run under different clocks on purpose: the exchange is still in 2026 while
    // the collector is already in 2027. With a shared clock both sources of the year would agree
    // and the test would show nothing.
    iniciaColetor(relogioFalso("2027-01-02 10:00:00"));
    const bool chegaram = aguardaLigacoes(2);
    encerraColetor();
    encerraSimulador();
    ASSERT_TRUE(chegaram) << logOperacao().toStdString() << diario().toStdString();
    QStringList datas;
    for (const Linha& l : consulta(Dados, "SELECT NDISC, HORA FROM LIGTMP ORDER BY SEQUEN"))
        datas << texto(l, "NDISC").trimmed() + " " +
                     l.value("HORA").toDateTime().toString("dd/MM/yyyy hh:mm");
    // The year is chosen ticket by ticket: 30/12 stays in 2026, as in 2027 it would lie months
    // ahead, and 02/01 gets 2027, where the exchange's calendar would have given 2026.
    EXPECT_EQ(datas, QStringList({"32221001 30/12/2026 10:00", "32221002 02/01/2027 09:00"})) << junta(datas);
}
