// A day of 50 000 calls in LIGTMP and a month of 1 000 000 in the archive tables: the time of the
// console's answers (/api/hoje, the "Hoje" page, the month per extension) beside the bare SQL of
// the same rows in the same run, and the console's CPU while 20 browsers poll "Hoje" every second
// over loopback. SQLite always; PostgreSQL too with KOLVANE_TEST_PG set. Arguments: day and month
// sizes (defaults 50000 1000000).
#include "collector/records/ligtmp.h"
#include "collector/shell/coletor.h"
#include "platform/banco_dados_esquema.h"
#include "platform/pasta_programa.h"
#include "platform/relogio.h"
#include "web/senha_web.h"
#include "web/servidor_web.h"

#include <algorithm>
#include <cstdio>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <sys/resource.h>
#include <vector>

using namespace kolvane;

namespace {

// Replaced from the command line in main before the first fill, and never below 1.
int Dia = 50000, Mes = 1000000;
// Taken once at start, so the rows stored and the bare queries keep to one date even when the run
// crosses midnight.
const QDate Hoje_ = QDate::currentDate();

// User and system time of the whole process, threads included, in milliseconds: 2 s and 500 000 µs
// give 2000 + 500 = 2500. A single reading means little; sondagem uses the difference of two.
double cpuMs() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The median of `vezes` runs of `f`, in milliseconds; `antes` runs untimed before each.
template <typename F, typename A> double mediana(int vezes, F f, A antes) {
    std::vector<double> t;
    for (int i = 0; i < vezes; ++i) {
        antes();
        QElapsedTimer e;
        e.start();
        f();
        // Nanoseconds over a million, so runs shorter than a millisecond keep their fraction.
        t.push_back(e.nsecsElapsed() / 1e6);
    }
    std::sort(t.begin(), t.end());
    // With 7 runs this is index 3, the fourth smallest; with 3 runs it is index 1. `vezes` must be
    // at least 1, since an empty vector has no middle.
    return t[t.size() / 2];
}
template <typename F> double mediana(int vezes, F f) {
    return mediana(vezes, f, [] {});
}

// Fills the archive tables with the month and LIGTMP with the day, by one statement per table on
// PostgreSQL and by prepared inserts otherwise. The tables must exist already, so mede applies the
// schemas and creates LIGTMP first.
void enche(Coletor& c) {
    const bool pg = c.db.motor() == MotorBanco::PostgreSQL;
    const QDate inicio(Hoje_.year(), Hoje_.month(), 1);
    // Calls fall only on days from the first of the month to today: on the 12th, i % 12 gives
    // offsets 0 to 11, so no row is dated in the future.
    const int dias = std::max(1, Hoje_.day());
    if (pg) {
        // The server makes the rows itself: a million single inserts over the wire would be the whole run.
        const auto linhas = [&](const char* tabela, int n, int tipo) {
            // The doubled percent signs stand for SQL's modulo. The arg calls fill %1 to %3 first
            // and the replace then halves what is left, so on the 12th "i %% %2" ends as "i % 12".
            c.db.executa(
                Base::Bilhetes,
                QStringLiteral("INSERT INTO %1 (tronco, ramal, ndisc, hora, dura, data, valor, tipo, codigo, "
                               "opera, codage, codpre, opdisc, pulsos) SELECT '01', CAST(200 + i %% 60 AS "
                               "VARCHAR), '4832' || CAST(100000 + i %% 90000 AS VARCHAR), "
                               "CAST(? AS DATE) + (i %% %2) + make_interval(secs => (i * 37) %% 86400), "
                               "'00:' || lpad(CAST(i %% 60 AS VARCHAR), 2, '0') || ':' || "
                               "lpad(CAST(i * 7 %% 60 AS VARCHAR), 2, '0'), CAST(? AS DATE) + (i %% %2), "
                               "(i %% 500) / 100.0, %3 + i %% 2, '  ', '21', 0, 0, 0, 1 "
                               "FROM generate_series(1, ?) AS g(i)")
                    .arg(QLatin1String(tabela))
                    .arg(dias)
                    .arg(tipo)
                    .replace(QStringLiteral("%%"), QStringLiteral("%")),
                {inicio, inicio, n});
        };
        // Nine tenths of the month are originated calls and a tenth received: 900 000 and 100 000
        // by default. The last argument is the lower of two call types that alternate from row to
        // row.
        linhas("LIGORI", Mes * 9 / 10, 1);
        linhas("LIGREC", Mes / 10, 7);
        // No arg runs over this text, so its modulo signs stay single. The series starts at 1,
        // which numbers the day's rows 1 to Dia as the other branch does.
        c.db.executa(
            Base::Dados,
            QStringLiteral("INSERT INTO LIGTMP SELECT i, '01', CAST(200 + i % 60 AS VARCHAR), '4832' || "
                           "CAST(100000 + i % 90000 AS VARCHAR), CAST(? AS TIMESTAMP) + "
                           "make_interval(secs => i % 86400), '00:01:05', CAST(? AS DATE), (i % 500) / "
                           "100.0, 1, '  ', 'FLORIANOPOLIS', '21', 'DDD', FALSE, 0, 0, 0, 1, CAST(? AS DATE) "
                           "FROM generate_series(1, ?) AS g(i)"),
            {QDateTime(Hoje_, QTime(0, 0)), Hoje_, Hoje_, Dia});
        return;
    }
    for (const auto& [tabela, n, tipo] :
         {std::tuple{"LIGORI", Mes * 9 / 10, 1}, std::tuple{"LIGREC", Mes / 10, 7}}) {
        // One transaction holds all the inserts of a table. Left to itself, SQLite would commit
        // after each insert, and those commits would take up most of the fill.
        Transacao t(c.db, Base::Bilhetes);
        QSqlQuery q(c.db.conexao(Base::Bilhetes));
        q.prepare(QStringLiteral(
                      "INSERT INTO %1 (tronco, ramal, ndisc, hora, dura, data, valor, tipo, codigo, opera, "
                      "codage, codpre, opdisc, pulsos) VALUES ('01', ?, ?, ?, ?, ?, ?, ?, '  ', '21', 0, "
                      "0, 0, 1)")
                      .arg(QLatin1String(tabela)));
        for (int i = 0; i < n; ++i) {
            const QDate d = inicio.addDays(i % dias);
            // Extensions run from 200 to 259, so the queries per extension group the month into at
            // most 60 rows.
            q.bindValue(0, QString::number(200 + i % 60));
            q.bindValue(1, QStringLiteral("4832%1").arg(100000 + i % 90000));
            // Steps of 37 s scatter the calls over the whole day: row 3000 lands on 111000 % 86400
            // = 24600 s, which is 06:50:00.
            q.bindValue(2, QDateTime(d, QTime(0, 0))
                               .addSecs((i * 37) % 86400)
                               .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            // Row 65 gets 65 % 60 = 5 minutes and 455 % 60 = 35 seconds, hence "00:05:35". The
            // padding to two digits keeps the text at eight characters.
            q.bindValue(3, QStringLiteral("00:%1:%2")
                               .arg(i % 60, 2, 10, QLatin1Char('0'))
                               .arg(i * 7 % 60, 2, 10, QLatin1Char('0')));
            q.bindValue(4, d.toString(Qt::ISODate));
            // Values cycle from 0.00 to 4.99, so the sums have real decimals to add up.
            q.bindValue(5, (i % 500) / 100.0);
            q.bindValue(6, tipo + i % 2);
            q.exec();
        }
        t.confirma();
    }
    Transacao t(c.db, Base::Dados);
    QSqlQuery q(c.db.conexao(Base::Dados));
    // There is no column list, so the values follow the column order of LIGTMP. A column added to
    // or moved in that table must be matched here and in the PostgreSQL insert above.
    q.prepare(QStringLiteral(
        "INSERT INTO LIGTMP VALUES (?, '01', ?, ?, ?, '00:01:05', ?, ?, 1, '  ', 'FLORIANOPOLIS', "
        "'21', 'DDD', FALSE, 0, 0, 0, 1, ?)"));
    // Numbering starts at 1 and ends at Dia. Two later steps rely on it: mede updates row 1, and
    // sondagem asks for calls after Dia.
    for (int i = 1; i <= Dia; ++i) {
        q.bindValue(0, i);
        q.bindValue(1, QString::number(200 + i % 60));
        q.bindValue(2, QStringLiteral("4832%1").arg(100000 + i % 90000));
        q.bindValue(
            3,
            QDateTime(Hoje_, QTime(0, 0)).addSecs(i % 86400).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        q.bindValue(4, Hoje_.toString(Qt::ISODate));
        q.bindValue(5, (i % 500) / 100.0);
        q.bindValue(6, Hoje_.toString(Qt::ISODate));
        q.exec();
    }
    t.confirma();
}

// The bare reads of the same rows: the day's newest 500 with the day's totals; the month per extension.
void sqlHoje(BancoDados& db) {
    // An aggregate without GROUP BY gives one row even for an empty day, so a single next is
    // enough.
    QSqlQuery t = db.consulta(
        Base::Dados, QStringLiteral("SELECT COUNT(*), SUM(VALOR) FROM LIGTMP WHERE DATASIS = ?"), {Hoje_});
    t.next();
    QSqlQuery q = db.consulta(
        Base::Dados,
        QStringLiteral("SELECT SEQUEN, TRONCO, RAMAL, NDISC, HORA, DURA, VALOR, TIPO, CODIGO, DESTINO, "
                       "OPERA, CLASSE FROM LIGTMP WHERE DATASIS = ? ORDER BY SEQUEN DESC LIMIT 500"),
        {Hoje_});
    // Each of the 12 selected columns is read, so the bare time includes fetching the values and
    // not just stepping through the rows.
    while (q.next())
        for (int i = 0; i < 12; ++i)
            q.value(i);
}

void sqlMes(BancoDados& db) {
    const QDate inicio(Hoje_.year(), Hoje_.month(), 1);
    for (const char* tabela : {"LIGORI", "LIGREC"}) {
        // The range is half open, up to the first of the next month, so the month's length does
        // not matter: in December it ends before 1 January of the next year.
        QSqlQuery q = db.consulta(
            Base::Bilhetes,
            QStringLiteral("SELECT ramal, COUNT(*), SUM(valor) FROM %1 WHERE data >= ? AND data < ? "
                           "GROUP BY ramal")
                .arg(QLatin1String(tabela)),
            {inicio, inicio.addMonths(1)});
        while (q.next())
            q.value(2);
    }
}

// Builds a request to hand straight to atende, with no socket involved. The made-up host only lets
// QUrl split the target: "/api/hoje?depois=5" gives the path "/api/hoje" and the query "depois=5".
web::PedidoWeb pedido(const QString& alvo, const QByteArray& sessao) {
    web::PedidoWeb p;
    const QUrl u(QStringLiteral("http://x") + alvo);
    p.caminho = u.path();
    p.consulta = QUrlQuery(u);
    p.cabecalhos.insert("cookie", sessao);
    return p;
}

// 20 clients on loopback, each asking for the day's new calls once a second, as the page does.
void sondagem(web::ConsoleWeb& console, const QByteArray& sessao, double msConsulta) {
    web::ServidorWeb servidor(console);
    QString erro;
    if (!servidor.inicia(&erro)) {
        std::printf("  polling: %s\n", qPrintable(erro));
        return;
    }
    constexpr int Clientes = 20, Segundos = 10;
    std::vector<std::unique_ptr<QTcpSocket>> s;
    int respostas = 0;
    for (int i = 0; i < Clientes; ++i) {
        // Held by pointer, so a socket's address stays valid for the lambdas while the vector
        // grows.
        s.push_back(std::make_unique<QTcpSocket>());
        s.back()->connectToHost(QHostAddress::LocalHost, servidor.porta());
        // Only status 200 is counted, so a reply with another status does not pass for an answer.
        // The clients share the process and event loop with the server, which is why their CPU is
        // in the figure.
        QObject::connect(s.back().get(), &QTcpSocket::readyRead, [&respostas, p = s.back().get()] {
            respostas += int(p->readAll().count("HTTP/1.1 200"));
        });
    }
    // Dia is the highest number stored, so each poll asks for calls newer than the last one and
    // measures the quiet case. HTTP/1.1 keeps the connection open by default, so each client
    // reuses its socket.
    const QByteArray pedido = "GET /api/hoje?depois=" + QByteArray::number(Dia) +
                              " HTTP/1.1\r\nHost: x\r\nCookie: " + sessao + "\r\n\r\n";
    QTimer relogio;
    int rodada = 0;
    QObject::connect(&relogio, &QTimer::timeout, [&] {
        ++rodada;
        // With 20 clients the steps are 50 ms: client 3 writes 150 ms after the tick and the last
        // one after 950 ms. The socket is the timer's context, so a shot still pending when the
        // socket is destroyed is dropped.
        for (int i = 0; i < Clientes; ++i)
            // Spread over the second, as real browsers would be.
            QTimer::singleShot(i * 1000 / Clientes, s[std::size_t(i)].get(),
                               [p = s[std::size_t(i)].get(), &pedido] { p->write(pedido); });
    });
    const double cpu0 = cpuMs();
    QElapsedTimer parede;
    parede.start();
    relogio.start(1000);
    // A real event loop: the process sleeps between requests, so its CPU is the serving alone.
    QEventLoop laco;
    // Ticks come at 1 s, 2 s and so on to 10 s. Stopping at 10.5 s lets nine whole rounds and
    // about half of the tenth go out, so expect some 190 answers.
    QTimer::singleShot(Segundos * 1000 + 500, &laco, &QEventLoop::quit);
    laco.exec();
    const double cpu = cpuMs() - cpu0;
    // Stays 0 when nothing was answered, which avoids a division by zero.
    const double porResposta = respostas ? cpu / respostas : 0;
    // CPU time over wall time: 525 ms of CPU in 10 500 ms prints as 5.0%.
    std::printf(
        "  polling: %d clients x 1/s for %d s: %d answers, CPU %.1f%% of one core (clients included), "
        "%.2f ms CPU per answer = %.2f x the bare day query\n",
        Clientes, Segundos, respostas, 100.0 * cpu / parede.elapsed(), porResposta,
        msConsulta > 0 ? porResposta / msConsulta : 0.0);
}

// Runs the whole bench on one engine: connect, create the tables, fill, log in, time the answers,
// then poll. A failure in the setup prints its reason and returns, so main can still go on to the
// other engine.
void mede(const char* nome, const ConfigBanco& cb, const QString& pasta) {
    Coletor c;
    QString erro;
    for (Base b : {Base::Dados, Base::Bilhetes})
        if (!c.db.conecta(b, cb, &erro)) {
            std::printf("%s: %s\n", nome, qPrintable(erro));
            return;
        }
    // LIGTMP is created only once the schemas have been applied, because the second call is
    // skipped when the first fails.
    if (!aplicaEsquemas(c.db, QStringLiteral(KOLVANE_SOURCE_DIR "/db"), &erro) || !CriaLigTmp(c)) {
        std::printf("%s: %s\n", nome, qPrintable(erro));
        return;
    }
    QElapsedTimer t;
    t.start();
    enche(c);
    std::printf("%-10s %d calls today, %d in the month (filled in %.1f s)\n", nome, Dia, Mes,
                t.elapsed() / 1e3);
    Q_UNUSED(pasta);

    web::ConfigWeb cfg;
    // The login body below must carry this same password, or no session comes back.
    cfg.senha = web::GeraHashSenha(QStringLiteral("bench-bench"), 1000);
    // Port 0 lets the system pick a free one, so the bench does not collide with a server already
    // running; sondagem asks the server which port it got.
    cfg.porta = 0;
    // Gets the same database object the bare queries run on, so both sides of each ratio are
    // measured on the same data.
    web::ConsoleWeb console(c.db, cfg);
    web::PedidoWeb login = pedido(QStringLiteral("/login"), {});
    login.metodo = "POST";
    login.corpo = "usuario=admin&senha=bench-bench";
    QByteArray sessao;
    // Keeps only the name and value of the cookie, as a browser sends them back: "a=b; Path=/"
    // becomes "a=b". The requests that follow carry it.
    for (const auto& [n, v] : console.atende(login).cabecalhos)
        if (n == "Set-Cookie")
            sessao = v.left(v.indexOf(';'));

    // Another connection changes the day before each timed answer, as the collector does when it stores
    // a call, so the console reads the day afresh; polls of an unchanged day find it kept.
    BancoDados coletor;
    coletor.conecta(Base::Dados, cb);
    int marca = 0;
    // The counter makes each update store a new value. CODAGE is not among the columns sqlHoje
    // reads, so the bare query's result stays the same.
    const auto muda = [&] {
        coletor.executa(Base::Dados, QStringLiteral("UPDATE LIGTMP SET CODAGE = ? WHERE SEQUEN = 1"),
                        {++marca});
    };
    const double qHoje = mediana(7, [&] { sqlHoje(c.db); });
    const double aHoje = mediana(
        7, [&] { console.atende(pedido(QStringLiteral("/api/hoje"), sessao)); }, muda);
    const double pHoje = mediana(
        7, [&] { console.atende(pedido(QStringLiteral("/hoje"), sessao)); }, muda);
    // Runs without `muda`, so the day is still as the last page request found it and the time is
    // that of an unchanged day.
    const double kHoje = mediana(7, [&] { console.atende(pedido(QStringLiteral("/api/hoje"), sessao)); });
    std::printf("  day:   bare SQL %.1f ms, /api/hoje %.1f ms (ratio %.2f), page Hoje %.1f ms (ratio %.2f); "
                "unchanged day %.2f ms (ratio %.3f)\n",
                qHoje, aHoje, aHoje / qHoje, pHoje, pHoje / qHoje, kHoje, kHoje / qHoje);
    const double qMes = mediana(3, [&] { sqlMes(c.db); });
    const double aMes = mediana(3, [&] { console.atende(pedido(QStringLiteral("/api/ramais"), sessao)); });
    const double pMes = mediana(3, [&] { console.atende(pedido(QStringLiteral("/ramais"), sessao)); });
    std::printf(
        "  month: bare SQL %.1f ms, /api/ramais %.1f ms (ratio %.2f), page Ramais %.1f ms (ratio %.2f)\n",
        qMes, aMes, aMes / qMes, pMes, pMes / qMes);
    // The median of the bare day query goes along as the unit for the CPU per answer.
    sondagem(console, sessao, qHoje);
}

} // namespace

int main(int argc, char** argv) {
    // Must exist before applicationDirPath is asked for and before any event loop runs.
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 in atoi and so becomes 1.
    if (argc > 1)
        Dia = std::max(1, atoi(argv[1]));
    if (argc > 2)
        Mes = std::max(1, atoi(argv[2]));
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_web-XXXXXX"));
    // Must come before mede, so that whatever is kept under the program folder goes to the
    // temporary directory, which is deleted at the end of main.
    definePastaPrograma(dir.path());
    mede("SQLite", ConfigBanco(), dir.path());
    const QString pg = qEnvironmentVariable("KOLVANE_TEST_PG");
    // An empty variable counts as unset.
    if (!pg.isEmpty()) {
        ConfigBanco cb;
        cb.motor = MotorBanco::PostgreSQL;
        cb.conexao = pg;
        cb.esquemaDados = QStringLiteral("bench_web_dados");
        cb.esquemaBilhetes = QStringLiteral("bench_web_bilhetes");
        {
            // Drops what an earlier run left, since a second fill would add its rows to the first.
            // The block ends this connection before mede opens its own. If the connection fails
            // nothing is dropped, and mede then tries the same settings and reports the reason.
            BancoDados limpa;
            if (limpa.conecta(Base::Dados, cb)) {
                QSqlQuery q(limpa.conexao(Base::Dados));
                // Hides the notices PostgreSQL sends when a schema to drop is missing or takes its
                // tables along.
                q.exec(QStringLiteral("SET client_min_messages TO warning"));
                q.exec(QStringLiteral("DROP SCHEMA IF EXISTS bench_web_dados CASCADE"));
                q.exec(QStringLiteral("DROP SCHEMA IF EXISTS bench_web_bilhetes CASCADE"));
            }
        }
        mede("PostgreSQL", cb, dir.path());
    }
    return 0;
}
