// Prints the time of N single-row durable inserts through BancoDados::executa and through a
// raw prepared-statement loop (BEGIN, INSERT, COMMIT, synchronous=FULL) on the same folder,
// and their ratio. With KOLVANE_TEST_PG set, the same for PostgreSQL.
#include "platform/banco_dados.h"
#include "platform/pasta_programa.h"

#include <cstdio>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace kolvane;

namespace {
// Rows per timed loop. Both loops and the per-insert figure use it, so the ratio compares equal
// work.
constexpr int N = 300;

// Times N calls of executa, in milliseconds for the whole loop. The table is created before the
// clock starts.
double modulo(BancoDados& b) {
    b.executaScript(Base::Dados,
                    QStringLiteral("CREATE TABLE IF NOT EXISTS bench_a (id INTEGER, nome VARCHAR(40));\n"));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < N; ++i)
        b.executa(Base::Dados, QStringLiteral("INSERT INTO bench_a (id, nome) VALUES (?, ?)"),
                  {i, QStringLiteral("Ramal 201")});
    return t.nsecsElapsed() / 1e6;
}

// The baseline for modulo: same row shape and the same BancoDados connection, but its own table
// and a statement prepared once, outside the timed part.
double cru(BancoDados& b) {
    b.executaScript(Base::Dados,
                    QStringLiteral("CREATE TABLE IF NOT EXISTS bench_b (id INTEGER, nome VARCHAR(40));\n"));
    QSqlDatabase db = b.conexao(Base::Dados);
    QSqlQuery ins(db);
    ins.prepare(QStringLiteral("INSERT INTO bench_b (id, nome) VALUES (?, ?)"));
    // BEGIN and COMMIT need their own query object, because exec with a text on `ins` would
    // replace its prepared INSERT.
    QSqlQuery ctl(db);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < N; ++i) {
        // A transaction around each row makes every insert pay for its own commit; one around the
        // loop would share a single commit among 300 rows.
        ctl.exec(QStringLiteral("BEGIN"));
        ins.bindValue(0, i);
        ins.bindValue(1, QStringLiteral("Ramal 201"));
        ins.exec();
        ctl.exec(QStringLiteral("COMMIT"));
    }
    return t.nsecsElapsed() / 1e6;
}

void mede(const char* nome, BancoDados& b) {
    cru(b); // warm-up: file growth and the first checkpoint
    const double c = cru(b);
    const double m = modulo(b);
    // A ratio above 1 means the module is slower: 450 ms against 300 ms prints 1.50, with 1.500 ms
    // each.
    std::printf("%-10s %d inserts: module %.1f ms (%.3f ms each), raw loop %.1f ms, ratio %.2f\n", nome, N, m,
                m / N, c, m / c);
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The folder sits beside the executable because a system temporary folder may be held in
    // memory, where a durable commit costs almost nothing.
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_banco-XXXXXX"));
    // Has to come before conecta, since the default ConfigBanco puts the SQLite file in the
    // program folder.
    definePastaPrograma(dir.path());
    {
        BancoDados b;
        QString erro;
        if (!b.conecta(Base::Dados, ConfigBanco{}, &erro)) {
            std::fprintf(stderr, "%s\n", qPrintable(erro));
            return 1;
        }
        mede("SQLite", b);
    }
    const QString pg = qEnvironmentVariable("KOLVANE_TEST_PG");
    if (!pg.isEmpty()) {
        ConfigBanco c;
        c.motor = MotorBanco::PostgreSQL;
        c.conexao = pg;
        c.esquemaDados = QStringLiteral("bench_%1").arg(QCoreApplication::applicationPid());
        BancoDados b;
        QString erro;
        // A failed PostgreSQL connection is only reported; the SQLite result is already printed
        // and the exit code stays 0.
        if (b.conecta(Base::Dados, c, &erro)) {
            mede("PostgreSQL", b);
            b.executa(Base::Dados, QStringLiteral("DROP SCHEMA %1 CASCADE").arg(c.esquemaDados));
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(erro));
        }
    }
    return 0;
}
