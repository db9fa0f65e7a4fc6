// Tariff benchmark: prices a mix of calls against a data set of 12,000 prefixes (--prefixos N for
// more) and prints the rate with its ratios to 1,000,000 calls per second (the aim) and to a plain
// digit trie's longest-prefix look-ups of the same numbers over the same prefixes, measured in the
// same run; then the load's time and the heap it keeps per prefix. --por-consulta measures the
// per-call look-ups instead (the index dropped after the load).
#include "collector/core/call_record.h"
#include "collector/shell/coletor.h"
#include "collector/tariff/carga_tarifacao.h"
#include "collector/tariff/custo.h"
#include "collector/tariff/indice_prefixos.h"
#include "collector/tariff/tabelas_csv.h"
#include "platform/pasta_programa.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace kolvane;

namespace {

// CPU time of this thread: the rate on one core, whatever else the machine is running.
double segundosCpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

QString leArquivo(const QString& p) {
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

int quantidadePrefixos = 12000;

// Heap in use, the large blocks the allocator maps on their own included.
size_t heapEmUso() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The bound: longest stored prefix by walking ten-way nodes, nothing else.
struct TrieSimples {
    std::vector<std::array<int32_t, 10>> nos{std::array<int32_t, 10>{}};
    std::vector<int32_t> valor{-1};
    void insere(const QString& p, int32_t v) {
        size_t n = 0;
        for (QChar ch : p) {
            const int d = ch.unicode() - u'0';
            if (d < 0 || d > 9)
                return;
            if (!nos[n][size_t(d)]) {
                nos[n][size_t(d)] = int32_t(nos.size());
                nos.push_back({});
                valor.push_back(-1);
            }
            n = size_t(nos[n][size_t(d)]);
        }
        valor[n] = v;
    }
    int32_t busca(const QString& numero) const {
        size_t n = 0;
        int32_t achado = -1;
        for (QChar ch : numero) {
            const int d = ch.unicode() - u'0';
            if (d < 0 || d > 9 || !nos[n][size_t(d)])
                break;
            n = size_t(nos[n][size_t(d)]);
            if (valor[n] >= 0)
                achado = valor[n];
        }
        return achado;
    }
};

QStringList prefixosGerados;

bool preenche(Coletor& c, bool postgres, QStringList* numeros) {
    const QString motor = postgres ? QStringLiteral("postgresql") : QStringLiteral("sqlite");
    QString erro;
    for (const QString& arq : {QStringLiteral("dados_suite.sql"), QStringLiteral("dados_tarifas.sql")}) {
        const QString t = leArquivo(QStringLiteral(KOLVANE_SOURCE_DIR "/db/%1/%2").arg(motor, arq));
        if (!t.isEmpty() && !c.db.executaScript(Base::Dados, t, &erro)) {
            fprintf(stderr, "schema: %s\n", qPrintable(erro));
            return false;
        }
    }
    c.db.executaScript(
        Base::Dados,
        QStringLiteral("CREATE TABLE IF NOT EXISTS sub_sistem (sub_ramal TEXT, sub_usuario TEXT);\n"));
    // The demo's tariff tables, through the import kolvane-admin demo runs.
    for (const QString& a : ArquivosCsvDaPasta(QStringLiteral(KOLVANE_SOURCE_DIR "/db/exemplo"))) {
        const ResultadoImportacao r = ImportaCsv(c.db, *TabelaCsvPorNome(QFileInfo(a).completeBaseName()), a,
                                                 ModoImportacao::Acrescenta);
        if (!r.gravou) {
            fprintf(stderr, "demo: %s: %s\n", qPrintable(a), qPrintable(r.erro));
            return false;
        }
    }
    // 12,000 more fixed and mobile prefixes over 400 cities of 40 areas, in one transaction.
    QSqlDatabase db = c.db.conexao(Base::Dados);
    db.transaction();
    QSqlQuery cid(db), mtz(db);
    cid.prepare(
        QStringLiteral("INSERT INTO cidade (cid_codigo, cid_descri, ddd_codigo, cid_area, uf_codigo, setor, "
                       "cid_capital) VALUES (?, ?, ?, ?, 'PR', '01', 0)"));
    mtz.prepare(QStringLiteral("INSERT INTO matriz (mtz_areao, mtz_aread, mtz_degrau) VALUES ('482', ?, ?)"));
    QRandomGenerator aleatorio(48);
    for (int a = 0; a < 40; ++a) {
        mtz.addBindValue(QStringLiteral("9%1").arg(a, 2, 10, QLatin1Char('0')));
        mtz.addBindValue(QStringLiteral("D%1").arg(a % 4 + 1));
        mtz.exec();
    }
    for (int k = 0; k < 400; ++k) {
        const int area = k % 40;
        cid.addBindValue(50000 + k);
        cid.addBindValue(QStringLiteral("CIDADE %1").arg(k));
        cid.addBindValue(QStringLiteral("0%1").arg(60 + area));
        cid.addBindValue(QStringLiteral("9%1").arg(area, 2, 10, QLatin1Char('0')));
        cid.exec();
    }
    QSet<QString> usados;
    // Up to 800,000 prefixes fit four digits after the area and kind; more take five.
    const int digitos = quantidadePrefixos > 400000 ? 5 : 4;
    const int faixa = digitos == 5 ? 100000 : 10000;
    QStringList lote;
    auto gravaLote = [&] {
        if (lote.isEmpty())
            return true;
        QSqlQuery q(db);
        const bool certo = q.exec(
            QStringLiteral(
                "INSERT INTO prefixo (pre_prefix, pre_tipo, cid_codigo, pre_degrau, ope_codigo) VALUES ") +
            lote.join(QLatin1Char(',')));
        if (!certo)
            fprintf(stderr, "prefixo: %s\n", qPrintable(q.lastError().text()));
        lote.clear();
        return certo;
    };
    while (usados.size() < quantidadePrefixos) {
        const int k = int(aleatorio.bounded(400));
        const bool movel = aleatorio.bounded(4) == 0;
        const QString p = QStringLiteral("0%1%2%3")
                              .arg(60 + k % 40)
                              .arg(movel ? 9 : 3)
                              .arg(aleatorio.bounded(faixa), digitos, 10, QLatin1Char('0'));
        if (usados.contains(p))
            continue;
        usados.insert(p);
        prefixosGerados << p;
        lote << QStringLiteral("('%1', '%2', %3, '', %4)")
                    .arg(p, movel ? QStringLiteral("CP") : QStringLiteral("F"))
                    .arg(50000 + k)
                    .arg(movel ? QStringLiteral("'31'") : QStringLiteral("NULL"));
        if (lote.size() >= 1000 && !gravaLote())
            return false;
    }
    if (!gravaLote())
        return false;
    db.commit();
    if (!postgres) // as on a site: the tariff tables were written long before, the log is folded in
        QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const QStringList& lista = prefixosGerados;
    // The mix: mostly long distance to stored prefixes, then local, mobile, special, international.
    for (int i = 0; i < 4000; ++i) {
        const int r = int(aleatorio.bounded(100));
        QString n;
        if (r < 60)
            n = lista[int(aleatorio.bounded(lista.size()))] +
                QStringLiteral("%1").arg(aleatorio.bounded(10000), 4, 10, QLatin1Char('0'));
        else if (r < 80)
            n = QStringLiteral("04832%1").arg(aleatorio.bounded(1000000), 6, 10, QLatin1Char('0'));
        else if (r < 90)
            n = QStringLiteral("0489999%1").arg(aleatorio.bounded(1000), 3, 10, QLatin1Char('0'));
        else if (r < 95)
            n = QStringLiteral("102");
        else
            n = QStringLiteral("0011305%1").arg(aleatorio.bounded(100000), 5, 10, QLatin1Char('0'));
        *numeros << n;
    }
    return true;
}

qint64 ligacoesFixas = 0; // --ligacoes N: a fixed count instead of three seconds, for profiling
bool porConsulta = false;

void mede(const char* nome, bool postgres, const QString& conexao) {
    Coletor c;
    ConfigBanco cfg;
    if (postgres) {
        cfg.motor = MotorBanco::PostgreSQL;
        cfg.conexao = conexao;
        cfg.esquemaDados = QStringLiteral("bench_tarifa");
    }
    QString erro;
    if (!c.db.conecta(Base::Dados, cfg, &erro)) {
        printf("%s: sem conexão (%s)\n", nome, qPrintable(erro));
        return;
    }
    if (postgres) {
        QSqlQuery q(c.db.conexao(Base::Dados));
        q.exec(QStringLiteral("SET client_min_messages TO warning"));
        q.exec(QStringLiteral("DROP SCHEMA IF EXISTS bench_tarifa CASCADE"));
        q.exec(QStringLiteral("CREATE SCHEMA bench_tarifa"));
        q.exec(QStringLiteral("SET search_path TO bench_tarifa"));
    }
    QStringList numeros;
    prefixosGerados.clear();
    if (!preenche(c, postgres, &numeros))
        return;
    c.cfg.Operadora = QStringLiteral("21");
    malloc_trim(0);
    const size_t heapAntes = heapEmUso();
    QElapsedTimer carga;
    carga.start();
    if (!CarregaTarifacao(c) || !c.tarifa.PlanosExistem) {
        printf("%s: carga falhou\n", nome);
        return;
    }
    const double segundosCarga = double(carga.nsecsElapsed()) / 1e9;
    const double bytesPorPrefixo =
        (double(heapEmUso()) - double(heapAntes)) / double(std::max<qsizetype>(1, prefixosGerados.size()));
    printf("%s: carga em %.2f s (razão a 1 s = %.2f), %.0f bytes de heap por prefixo (razão a 100 = %.2f; "
           "%lld prefixos gerados)\n",
           nome, segundosCarga, 1.0 / segundosCarga, bytesPorPrefixo, 100.0 / bytesPorPrefixo,
           qint64(prefixosGerados.size()));
    if (porConsulta)
        c.tarifa.indice.reset();
    CallRecord r;
    r.opera = QStringLiteral("21");
    r.tronco = QStringLiteral("01");
    r.hora = QStringLiteral("10:30:00");
    r.dura = QStringLiteral("00:03:10");
    r.data = QDate(2026, 12, 16);
    double soma = 0;
    for (int i = 0; i < 500; ++i) { // warm-up: prepares the statements, fills the caches
        r.ntarifa = numeros[i % numeros.size()];
        soma += TarifaLigacao(c, r);
    }
    const int alvoMs = 3000;
    QElapsedTimer relogio;
    relogio.start();
    const double cpu0 = segundosCpu();
    qint64 ligacoes = 0;
    int zerados = 0;
    while (ligacoesFixas ? ligacoes < ligacoesFixas : relogio.elapsed() < alvoMs) {
        for (int i = 0; i < 200; ++i, ++ligacoes) {
            r.ntarifa = numeros[int(ligacoes % numeros.size())];
            const double v = TarifaLigacao(c, r);
            zerados += v == 0.0;
            soma += v;
        }
    }
    const double cpu = segundosCpu() - cpu0;
    const double taxa = double(ligacoes) * 1000.0 / double(relogio.elapsed());
    // With a server the waits for its answers count; the CPU figure shows this thread's own share.
    printf("%s: %.0f ligações/s pelo relógio, uma thread (%.0f/s em tempo de CPU da thread; %lld ligações, "
           "%d com valor 0, %lld+ prefixos)\n",
           nome, taxa, double(ligacoes) / cpu, ligacoes, zerados, qint64(prefixosGerados.size()));
    // The bound: a plain trie of the generated prefixes asked for the same numbers, in this run.
    TrieSimples trie;
    for (qsizetype i = 0; i < prefixosGerados.size(); ++i)
        trie.insere(prefixosGerados[i], int32_t(i));
    const qint64 buscas = std::max<qint64>(ligacoes, 2000000);
    int64_t achados = 0;
    const double cpuTrie0 = segundosCpu();
    for (qint64 i = 0; i < buscas; ++i)
        achados += trie.busca(numeros[int(i % numeros.size())]) >= 0;
    const double porSegundoTrie = double(buscas) / (segundosCpu() - cpuTrie0);
    const double porCpu = double(ligacoes) / cpu;
    printf("%s: trie simples %.1f M buscas/s (%lld achadas); razão ligações/busca = %.3f (CPU da thread)\n",
           nome, porSegundoTrie / 1e6, qint64(achados), porCpu / porSegundoTrie);
    printf("%s: razão a 1.000.000/s = %.2f pelo relógio, %.2f em tempo de CPU\n", nome, taxa / 1e6,
           porCpu / 1e6);
    LiberaTarifacao(c);
}

} // namespace

int main(int argc, char** argv) {
    // As the service unit sets it: without TZ the C library checks /etc/localtime at every read of
    // the local time, and the engine reads the date once per call.
    if (qEnvironmentVariableIsEmpty("TZ") && !qEnvironmentVariableIsSet("KOLVANE_BENCH_SEM_TZ"))
        qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    QTemporaryDir pasta;
    definePastaPrograma(pasta.path());
    QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/PLANOEX.so"),
                pasta.path() + QStringLiteral("/PLANOEX.so"));
    QString pg = qEnvironmentVariable("KOLVANE_TEST_PG");
    for (int i = 1; i + 1 < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--pg"))
            pg = QString::fromLocal8Bit(argv[i + 1]);
        else if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--ligacoes"))
            ligacoesFixas = QString::fromLocal8Bit(argv[i + 1]).toLongLong();
        else if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--prefixos"))
            quantidadePrefixos = std::max(1, QString::fromLocal8Bit(argv[i + 1]).toInt());
    for (int i = 1; i < argc; ++i)
        porConsulta = porConsulta || QString::fromLocal8Bit(argv[i]) == QLatin1String("--por-consulta");
    if (porConsulta)
        printf("Consultas por ligação (sem os prefixos em memória)\n");
    mede("SQLite", false, {});
    if (pg.isEmpty())
        printf("PostgreSQL: não medido (defina KOLVANE_TEST_PG ou --pg)\n");
    else
        mede("PostgreSQL", true, pg);
    return 0;
}
