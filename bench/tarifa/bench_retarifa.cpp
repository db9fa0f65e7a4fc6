// Re-rating benchmark: a month of 100,000 stored calls priced again by `kolvane-admin retarifa`
// (dry run, --aplicar, and a second --aplicar that changes nothing), on SQLite and (with
// KOLVANE_TEST_PG) PostgreSQL. Prints the seconds and the ratio to 10 s, the "in seconds" aim.
#include "platform/banco_dados.h"
#include "platform/pasta_programa.h"

#include <cstdio>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace kolvane;

namespace {

QString bin(const char* nome) {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(nome);
}

int admin(const QStringList& a, QString* saida = nullptr) {
    QProcess p;
    p.setStandardErrorFile(QProcess::nullDevice()); // the progress lines
    p.start(bin("kolvane-admin"), a);
    p.waitForFinished(600000);
    if (saida)
        *saida = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void mede(const char* nome, const QString& pg) {
    QTemporaryDir pasta;
    QString ini =
        QStringLiteral("[Parametros Gerais]\nELocal=1\n[Localidade]\nOperadora=21\nCodigoCidade=16721\n"
                       "DDD=048\nArea=482\n");
    if (!pg.isEmpty())
        ini += QStringLiteral("[BancoDados]\nTipo=postgresql\nConexao=%1\nEsquemaDados=bench_retarifa_dados\n"
                              "EsquemaBilhetes=bench_retarifa_bilhetes\n")
                   .arg(pg);
    QFile f(pasta.filePath(QStringLiteral("TARVEL.INI")));
    f.open(QIODevice::WriteOnly);
    f.write(ini.toUtf8());
    f.close();
    definePastaPrograma(pasta.path());
    const ConfigBanco cfg = leConfigBanco(pasta.filePath(QStringLiteral("TARVEL.INI")));
    BancoDados db;
    if (!db.conecta(Base::Dados, cfg) || !db.conecta(Base::Bilhetes, cfg)) {
        printf("%s: sem conexão\n", nome);
        return;
    }
    if (!pg.isEmpty()) {
        QSqlQuery q(db.conexao(Base::Dados));
        q.exec(QStringLiteral("SET client_min_messages TO warning"));
        q.exec(QStringLiteral("DROP SCHEMA IF EXISTS bench_retarifa_dados CASCADE"));
        q.exec(QStringLiteral("DROP SCHEMA IF EXISTS bench_retarifa_bilhetes CASCADE"));
        db.desconectaTodas();
    }
    QString s;
    if (admin({QStringLiteral("demo"), QStringLiteral("--home"), pasta.path()}, &s) != 0) {
        printf("%s: demo falhou: %s\n", nome, qPrintable(s));
        return;
    }
    QFile::copy(bin("PLANOEX.so"), pasta.filePath(QStringLiteral("PLANOEX.so")));
    db.conecta(Base::Dados, cfg);
    db.conecta(Base::Bilhetes, cfg);
    {
        QSqlDatabase b = db.conexao(Base::Bilhetes);
        b.transaction();
        QSqlQuery ins(b);
        ins.prepare(QStringLiteral(
            "INSERT INTO LIGORI (tronco, ramal, ndisc, hora, dura, data, valor, tipo, codigo, opera, "
            "codage, codpre, opdisc, pulsos) VALUES ('01', ?, ?, ?, ?, ?, 9.99, 1, '  ', '21', 0, 0, "
            "0, 0)"));
        QRandomGenerator g(100000);
        const QStringList prefixos{"04832", "04833", "0489999", "04134", "0011305", "04732", "01130"};
        for (int i = 0; i < 100000; ++i) {
            const QDate dia = QDate(2026, 11, 1).addDays(i % 30);
            ins.addBindValue(QString::number(200 + i % 50));
            ins.addBindValue(prefixos[int(g.bounded(prefixos.size()))] +
                             QStringLiteral("%1").arg(g.bounded(100000), 5, 10, QLatin1Char('0')));
            ins.addBindValue(BancoDados::valorParametro(QDateTime(dia, QTime(8 + i % 10, i % 60))));
            ins.addBindValue(QStringLiteral("00:%1:%2")
                                 .arg(g.bounded(60), 2, 10, QLatin1Char('0'))
                                 .arg(g.bounded(60), 2, 10, QLatin1Char('0')));
            ins.addBindValue(BancoDados::valorParametro(dia));
            ins.exec();
        }
        b.commit();
    }
    db.desconectaTodas();
    const QStringList periodo{
        QStringLiteral("retarifa"),  QStringLiteral("--home"),     pasta.path(),
        QStringLiteral("--de"),      QStringLiteral("01/11/2026"), QStringLiteral("--ate"),
        QStringLiteral("30/11/2026")};
    for (const auto& [rotulo, extra] :
         {std::pair{"simulação", QStringList{}},
          std::pair{"--aplicar", QStringList{QStringLiteral("--aplicar")}},
          std::pair{"--aplicar de novo", QStringList{QStringLiteral("--aplicar")}}}) {
        QElapsedTimer t;
        t.start();
        const int r = admin(periodo + extra, &s);
        const double seg = double(t.elapsed()) / 1000.0;
        const int i = int(s.indexOf(QString::fromUtf8("Ligações lidas")));
        printf("%s: %s em %.2f s (%.0f ligações/s; razão a 10 s = %.2f) código %d; %s\n", nome, rotulo, seg,
               100000.0 / seg, 10.0 / seg, r, qPrintable(s.mid(i, s.indexOf(QLatin1Char('\n'), i) - i)));
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    mede("SQLite", {});
    const QString pg = qEnvironmentVariable("KOLVANE_TEST_PG");
    if (pg.isEmpty())
        printf("PostgreSQL: não medido (defina KOLVANE_TEST_PG)\n");
    else
        mede("PostgreSQL", pg);
    return 0;
}
