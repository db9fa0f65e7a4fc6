// The schema files on SQLite and the kolvane-admin program that runs them.
#include "collector/core/senhas.h"
#include "platform/banco_dados.h"
#include "platform/banco_dados_esquema.h"
#include "platform/ini.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>

using namespace kolvane;
using kolvane::teste::PastaTemporaria;

namespace {

const QString pastaEsquemas = QStringLiteral(KOLVANE_SOURCE_DIR "/db");

// Table names each schema file declares, by base.
QStringList tabelasDeclaradas(MotorBanco motor, Base base) {
    QStringList r;
    static const QRegularExpression cria(
        QStringLiteral("CREATE\\s+TABLE\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?(\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& a : arquivosEsquema(pastaEsquemas, motor)) {
        Base b;
        if (!baseDoArquivo(a, &b) || b != base)
            continue;
        QFile f(a);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << a.toStdString();
        const QString texto = QString::fromUtf8(f.readAll());
        for (auto it = cria.globalMatch(texto); it.hasNext();)
            r << it.next().captured(1).toLower();
    }
    r.sort();
    return r;
}

// The admin program: from KOLVANE_BIN_DIR, else next to the test program (both build into bin/).
QString binarioAdmin() {
    for (const QString& dir :
         {qEnvironmentVariable("KOLVANE_BIN_DIR"), QCoreApplication::applicationDirPath()}) {
        const QString p = dir + QStringLiteral("/kolvane-admin");
        if (!dir.isEmpty() && QFile::exists(p))
            return p;
    }
    return {};
}

struct Saida {
    int codigo = -1;
    QString texto;
    QString erros;
};

Saida rodaAdmin(const QStringList& args) {
    QProcess p;
    p.start(binarioAdmin(), args);
    Saida s;
    if (!p.waitForFinished(60000))
        return s;
    s.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    s.texto = QString::fromUtf8(p.readAllStandardOutput());
    s.erros = QString::fromUtf8(p.readAllStandardError());
    return s;
}

} // namespace

TEST(EsquemaSqlite, initCreatesEveryDeclaredTableAndCanRunAgain) {
    PastaTemporaria pasta;
    BancoDados banco;
    ASSERT_TRUE(banco.conecta(Base::Dados, ConfigBanco{}));
    ASSERT_TRUE(banco.conecta(Base::Bilhetes, ConfigBanco{}));
    for (int vez = 0; vez < 2; ++vez) {
        QString erro;
        ASSERT_TRUE(aplicaEsquemas(banco, pastaEsquemas, &erro)) << erro.toStdString();
    }
    const QStringList dados = tabelasDeclaradas(MotorBanco::SQLite, Base::Dados);
    EXPECT_TRUE(dados.contains(QStringLiteral("ramal")));
    EXPECT_TRUE(dados.contains(QStringLiteral("acessotv")));
    EXPECT_EQ(tabelasDaBase(banco, Base::Dados), dados);
    EXPECT_EQ(tabelasDaBase(banco, Base::Bilhetes), tabelasDeclaradas(MotorBanco::SQLite, Base::Bilhetes));
    EXPECT_FALSE(tabelasDaBase(banco, Base::Dados).contains(QStringLiteral("ligtmp")))
        << "LIGTMP belongs to the collector, not to the schema files";
    EXPECT_EQ(colunasDaTabela(banco, Base::Dados, QStringLiteral("acessotv")),
              QStringList({QStringLiteral("kol_senlig"), QStringLiteral("kol_sencfg"),
                           QStringLiteral("kol_senfim")}));
    EXPECT_EQ(
        colunasDaTabela(banco, Base::Dados, QStringLiteral("lgcabpsi")).join(QLatin1Char(',')),
        QStringLiteral("tronco,ramal,ndisc,hora,dura,data,valor,tipo,codigo,operadora,destino,ctrl,extras"));
}

TEST(EsquemaSqlite, aFailingSchemaStatementNamesFileAndStatementAndKeepsNothingOfThatFile) {
    PastaTemporaria pasta;
    pasta.escreve(QStringLiteral("esq/sqlite/dados_a.sql"), "CREATE TABLE IF NOT EXISTS boa (x INTEGER);\n");
    pasta.escreve(QStringLiteral("esq/sqlite/dados_b.sql"),
                  "CREATE TABLE IF NOT EXISTS meia (x INTEGER);\nCREATE TABLE ruim (x INTEGER,,);\n");
    BancoDados banco;
    ASSERT_TRUE(banco.conecta(Base::Dados, ConfigBanco{}));
    ASSERT_TRUE(banco.conecta(Base::Bilhetes, ConfigBanco{}));
    QString erro;
    EXPECT_FALSE(aplicaEsquemas(banco, pasta.caminho(QStringLiteral("esq")), &erro));
    EXPECT_TRUE(erro.contains(QLatin1String("dados_b.sql"))) << erro.toStdString();
    EXPECT_TRUE(erro.contains(QLatin1String("CREATE TABLE ruim"))) << erro.toStdString();
    EXPECT_TRUE(banco.existeTabela(Base::Dados, QStringLiteral("boa")));
    EXPECT_FALSE(banco.existeTabela(Base::Dados, QStringLiteral("meia")));
    EXPECT_FALSE(aplicaEsquemas(banco, pasta.caminho(QStringLiteral("nada")), &erro));
}

TEST(AdminPrograma, demoBuildsAWorkingFolderAndRunsAgainOverIt) {
    if (binarioAdmin().isEmpty())
        GTEST_SKIP() << "kolvane-admin not built";
    PastaTemporaria pasta;
    const QString home = pasta.caminho(QStringLiteral("novo/demo"));
    const Saida demo = rodaAdmin({QStringLiteral("demo"), QStringLiteral("--home"), home});
    ASSERT_EQ(demo.codigo, 0) << demo.erros.toStdString();
    const Saida init = rodaAdmin({QStringLiteral("init"), QStringLiteral("--home"), home});
    ASSERT_EQ(init.codigo, 0) << init.erros.toStdString();
    // A second demo over the same folder keeps what is there.
    const Saida denovo = rodaAdmin({QStringLiteral("demo"), QStringLiteral("--home"), home});
    ASSERT_EQ(denovo.codigo, 0) << denovo.erros.toStdString();

    // On a fresh database a repeated key in a demo file is a plain error.
    pasta.escreve(QStringLiteral("esq/sqlite/dados_a.sql"),
                  "CREATE TABLE IF NOT EXISTS k (x INTEGER PRIMARY KEY);\n");
    pasta.escreve(QStringLiteral("esq/demo/a.sql"), "INSERT INTO k VALUES (1);\nINSERT INTO k VALUES (1);\n");
    const Saida repetida =
        rodaAdmin({QStringLiteral("demo"), QStringLiteral("--home"), pasta.caminho(QStringLiteral("fresca")),
                   QStringLiteral("--schemas"), pasta.caminho(QStringLiteral("esq"))});
    EXPECT_NE(repetida.codigo, 0);
    EXPECT_TRUE(repetida.erros.contains(QLatin1String("a.sql"))) << repetida.erros.toStdString();
    ArquivoIni ini(home + QStringLiteral("/TARVEL.INI"));
    EXPECT_TRUE(ini.leBooleano(QStringLiteral("Parametros Gerais"), QStringLiteral("ELocal"), false));
    EXPECT_EQ(ini.leTexto(QStringLiteral("Comunicacao"), QStringLiteral("Modelo")),
              QStringLiteral("Jalde 1 ou Jalde 2"));
    EXPECT_EQ(ini.leTexto(QStringLiteral("Localidade"), QStringLiteral("DDD")), QStringLiteral("048"));
    EXPECT_EQ(ini.leTexto(QStringLiteral("Localidade"), QStringLiteral("Operadora")), QStringLiteral("21"));
    EXPECT_EQ(ini.leTexto(QStringLiteral("Comunicacao"), QStringLiteral("Intervalo")),
              QStringLiteral("05 seg"));
    // Under a display the demo's windows answer the user; without one the collector runs
    // unattended by itself.
    EXPECT_FALSE(ini.leBooleano(QStringLiteral("KOLVANE"), QStringLiteral("SemOperador"), true));

    definePastaPrograma(home);
    BancoDados banco;
    ASSERT_TRUE(banco.conecta(Base::Dados, ConfigBanco{}));
    QSqlQuery q = banco.consulta(
        Base::Dados,
        QStringLiteral("SELECT count(*), sum(CASE WHEN rml_sigilo THEN 1 ELSE 0 END) FROM ramal"));
    ASSERT_TRUE(q.next());
    EXPECT_GE(q.value(0).toInt(), 3);
    EXPECT_EQ(q.value(1).toInt(), 1);
    // The suite's demo file runs again without harm and without duplicating rows.
    QString erro;
    ASSERT_TRUE(
        executaArquivoSql(banco, Base::Dados, pastaEsquemas + QStringLiteral("/demo/suite.sql"), &erro))
        << erro.toStdString();
    QSqlQuery t = banco.consulta(Base::Dados, QStringLiteral("SELECT count(*) FROM telefone"));
    ASSERT_TRUE(t.next());
    EXPECT_EQ(t.value(0).toInt(), 1);

    // The demo leaves the three actions unprotected, in the collector's own encoding.
    QSqlQuery s = banco.consulta(Base::Dados,
                                 QStringLiteral("SELECT KOL_SENLIG, KOL_SENCFG, KOL_SENFIM FROM acessotv"));
    ASSERT_TRUE(s.next());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(DecodificaSenha(s.value(i).toString()).value_or(QString()), QStringLiteral("$AAOHILGP$"))
            << i;
    EXPECT_FALSE(s.next()) << "acessotv holds one row";
}

TEST(AdminPrograma, errorsExitNonZeroWithTheReason) {
    if (binarioAdmin().isEmpty())
        GTEST_SKIP() << "kolvane-admin not built";
    PastaTemporaria pasta;
    const Saida ajuda = rodaAdmin({QStringLiteral("--help")});
    EXPECT_EQ(ajuda.codigo, 0);
    EXPECT_TRUE(ajuda.texto.contains(QLatin1String("init")));

    const Saida semPasta =
        rodaAdmin({QStringLiteral("init"), QStringLiteral("--home"), pasta.caminho(QStringLiteral("nao"))});
    EXPECT_NE(semPasta.codigo, 0);
    EXPECT_TRUE(semPasta.erros.contains(QStringLiteral("não existe"))) << semPasta.erros.toStdString();

    EXPECT_NE(rodaAdmin({QStringLiteral("instala")}).codigo, 0);
    EXPECT_NE(rodaAdmin({QStringLiteral("init")}).codigo, 0);

    pasta.escreve(QStringLiteral("esq/sqlite/dados_x.sql"), "CREATE TABLE quebrada (;\n");
    pasta.escreve(QStringLiteral("home/TARVEL.INI"), "[BancoDados]\nTipo=sqlite\n");
    const Saida ruim =
        rodaAdmin({QStringLiteral("init"), QStringLiteral("--home"), pasta.caminho(QStringLiteral("home")),
                   QStringLiteral("--schemas"), pasta.caminho(QStringLiteral("esq"))});
    EXPECT_NE(ruim.codigo, 0);
    EXPECT_TRUE(ruim.erros.contains(QLatin1String("dados_x.sql"))) << ruim.erros.toStdString();
    EXPECT_TRUE(ruim.erros.contains(QLatin1String("CREATE TABLE quebrada"))) << ruim.erros.toStdString();
}
