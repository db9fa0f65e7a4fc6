// The database module on SQLite: the two files under the program folder, their durability
// settings, and the behaviour shared with PostgreSQL.
#include "platform/banco_casos_comuns.h"
#include "platform/banco_dados.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

using namespace kolvane;
using kolvane::teste::PastaTemporaria;

namespace {

class BancoSqlite : public ::testing::Test {
protected:
    void SetUp() override {
        QString erro;
        ASSERT_TRUE(banco.conecta(Base::Dados, ConfigBanco{}, &erro)) << erro.toStdString();
        ASSERT_TRUE(banco.conecta(Base::Bilhetes, ConfigBanco{}, &erro)) << erro.toStdString();
        ASSERT_TRUE(outra.conecta(Base::Dados, ConfigBanco{}, &erro)) << erro.toStdString();
    }
    PastaTemporaria pasta;
    BancoDados banco;
    BancoDados outra;
};

QString pragma(const BancoDados& b, Base base, const char* nome) {
    QSqlQuery q = b.consulta(base, QStringLiteral("PRAGMA ") + QLatin1String(nome));
    return q.next() ? q.value(0).toString() : QString();
}

} // namespace

TEST_F(BancoSqlite, bothBasesLiveInTheirFilesWithWalAndFullSync) {
    EXPECT_TRUE(QFile::exists(pasta.caminho(QStringLiteral("DADOS/dados.db"))));
    EXPECT_TRUE(QFile::exists(pasta.caminho(QStringLiteral("BILHETES/bilhetes.db"))));
    for (Base b : {Base::Dados, Base::Bilhetes}) {
        EXPECT_EQ(pragma(banco, b, "journal_mode"), QStringLiteral("wal"));
        EXPECT_EQ(pragma(banco, b, "synchronous"), QStringLiteral("2")); // FULL
        EXPECT_EQ(pragma(banco, b, "busy_timeout"), QStringLiteral("1500"));
    }
    EXPECT_NE(banco.nomeConexao(Base::Dados), outra.nomeConexao(Base::Dados));
    EXPECT_TRUE(banco.nomeConexao(Base::Dados).endsWith(QLatin1String("DBDados")));
    EXPECT_TRUE(banco.nomeConexao(Base::Bilhetes).endsWith(QLatin1String("DBBilhetes")));
}

TEST_F(BancoSqlite, aChangeCommitsAtOnceAndIsSeenByAnotherConnection) {
    teste::casoMudancaConfirmadaEVistaPorOutraConexao(banco, outra);
}

TEST_F(BancoSqlite, aFailingStatementUndoesTheWholeTransaction) {
    teste::casoFalhaDesfazTudoDaTransacao(banco, outra);
}

TEST_F(BancoSqlite, aGuardedStatementFailsAloneAndTheRestCommits) {
    teste::casoComandoGuardadoFalhaSozinho(banco);
}

TEST_F(BancoSqlite, boundTextsDatesAndBooleansReadBackUnchanged) {
    teste::casoValoresLigadosVoltamIguais(banco);
}

TEST_F(BancoSqlite, momentsAreWrittenWithoutMilliseconds) {
    teste::casoMomentosSemFracao(banco);
}

TEST_F(BancoSqlite, lastInsertedKeyAndTableExistence) {
    teste::casoUltimoIdEExisteTabela(banco, QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"));
}

TEST_F(BancoSqlite, reconnectingKeepsTheData) {
    teste::casoReconectaMantemDados(banco);
}

TEST_F(BancoSqlite, aWriteLockHeldElsewhereFailsTheChangeInsteadOfHanging) {
    teste::criaTabelaTeste(banco);
    {
        Transacao bloqueio(outra, Base::Dados); // BEGIN IMMEDIATE holds the write lock
        ASSERT_TRUE(bloqueio.ativa());
        QString erro;
        EXPECT_FALSE(
            banco.executa(Base::Dados, QStringLiteral("INSERT INTO caso (id) VALUES (?)"), {1}, &erro));
        EXPECT_FALSE(erro.isEmpty());
        EXPECT_FALSE(banco.emTransacao(Base::Dados));
    }
    EXPECT_TRUE(banco.executa(Base::Dados, QStringLiteral("INSERT INTO caso (id) VALUES (?)"), {1}));
}

TEST(BancoSqliteArquivo, aFileThatIsNotADatabaseFailsConnectWithItsName) {
    PastaTemporaria pasta;
    pasta.escreve(QStringLiteral("DADOS/dados.db"),
                  QByteArray("isto não é um banco de dados\n").repeated(200));
    BancoDados banco;
    QString erro;
    EXPECT_FALSE(banco.conecta(Base::Dados, ConfigBanco{}, &erro));
    EXPECT_TRUE(erro.contains(QLatin1String("DBDados"))) << erro.toStdString();
    EXPECT_TRUE(erro.contains(QLatin1String("dados.db"))) << erro.toStdString();
    EXPECT_FALSE(banco.conectado(Base::Dados));
    EXPECT_FALSE(banco.executa(Base::Dados, QStringLiteral("SELECT 1")));
    // The other base is not affected.
    EXPECT_TRUE(banco.conecta(Base::Bilhetes, ConfigBanco{}, &erro)) << erro.toStdString();
}

TEST(BancoSqliteArquivo, aFolderThatCannotBeCreatedFailsConnect) {
    PastaTemporaria pasta;
    pasta.escreve(QStringLiteral("BILHETES"), "um arquivo no lugar da pasta");
    BancoDados banco;
    QString erro;
    EXPECT_FALSE(banco.conecta(Base::Bilhetes, ConfigBanco{}, &erro));
    EXPECT_TRUE(erro.contains(QLatin1String("BILHETES"))) << erro.toStdString();
}

TEST(BancoConfiguracao, connectionStringsLoseTheirPasswords) {
    struct Caso {
        const char* entrada;
        const char* esperado;
    };
    const Caso casos[] = {
        {"host=db user=k password=segredo dbname=s", "host=db user=k password=*** dbname=s"},
        {"password = 'com espaço \\' e aspas' host=db", "password=*** host=db"},
        {"host=db sslpassword=chave", "host=db sslpassword=***"},
        {"PASSWORD=x", "PASSWORD=***"},
        {"postgresql://k:segredo@db:5432/s?sslmode=require", "postgresql://k:***@db:5432/s?sslmode=require"},
        {"postgresql://db/s?user=k&password=segredo&x=1", "postgresql://db/s?user=k&password=***&x=1"},
        {"host=db user=k", "host=db user=k"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(conexaoSemSenha(QString::fromUtf8(c.entrada)).toStdString(), c.esperado) << c.entrada;
}

// Both spellings of a password in the connection string are ignored, and both say so; nothing
// listens on port 1 of the loopback, so the failure is the refused connection.
TEST(BancoConfiguracao, aPasswordInTheConnectionStringGetsTheHintInEitherForm) {
    const char* conexoes[] = {"host=127.0.0.1 port=1 user=k password=segredo dbname=s",
                              "postgresql://k:segredo@127.0.0.1:1/s"};
    for (const char* conexao : conexoes) {
        ConfigBanco c;
        c.motor = MotorBanco::PostgreSQL;
        c.conexao = QString::fromLatin1(conexao);
        BancoDados b;
        QString erro;
        EXPECT_FALSE(b.conecta(Base::Dados, c, &erro));
        EXPECT_TRUE(erro.contains(QStringLiteral("a senha da cadeia de conexão é ignorada")))
            << conexao << ": " << erro.toStdString();
        EXPECT_FALSE(erro.contains(QStringLiteral("segredo"))) << erro.toStdString();
    }
}

TEST(BancoConfiguracao, tarvelSectionChoosesEngineAndSchemas) {
    PastaTemporaria pasta;
    pasta.escreve(
        QStringLiteral("TARVEL.INI"),
        "[bancodados]\r\ntipo=PostgreSQL\r\nConexao=host=/tmp dbname=x\r\nEsquemaBilhetes=arquivo\r\n");
    const ConfigBanco c = leConfigBanco(pasta.caminho(QStringLiteral("TARVEL.INI")));
    EXPECT_EQ(c.motor, MotorBanco::PostgreSQL);
    EXPECT_EQ(c.conexao, QStringLiteral("host=/tmp dbname=x"));
    EXPECT_EQ(c.esquemaDados, QStringLiteral("dados"));
    EXPECT_EQ(c.esquemaBilhetes, QStringLiteral("arquivo"));
    const ConfigBanco padrao = leConfigBanco(pasta.caminho(QStringLiteral("NAO_EXISTE.INI")));
    EXPECT_EQ(padrao.motor, MotorBanco::SQLite);
}

TEST(BancoScript, statementsSplitAtLineEndSemicolonsOutsideQuotes) {
    const QStringList c =
        BancoDados::divideScript(QStringLiteral("-- cabeçalho; com ponto e vírgula;\n"
                                                "CREATE TABLE a (x INTEGER); -- comentário\n"
                                                "INSERT INTO a VALUES ('um;\n dois;'); \n"
                                                "INSERT INTO a VALUES (1); INSERT INTO a VALUES (2);\n"
                                                "\n   \n"
                                                "SELECT 'it''s -- no comment'"));
    ASSERT_EQ(c.size(), 4);
    EXPECT_EQ(c.at(0), QStringLiteral("CREATE TABLE a (x INTEGER)"));
    EXPECT_EQ(c.at(1), QStringLiteral("INSERT INTO a VALUES ('um;\n dois;')"));
    EXPECT_EQ(c.at(2), QStringLiteral("INSERT INTO a VALUES (1); INSERT INTO a VALUES (2)"));
    EXPECT_EQ(c.at(3), QStringLiteral("SELECT 'it''s -- no comment'"));
}

TEST_F(BancoSqlite, aFailingScriptLeavesNothingAndNamesTheStatement) {
    QString erro;
    EXPECT_FALSE(banco.executaScript(
        Base::Dados, QStringLiteral("CREATE TABLE um (x INTEGER);\nCREATE TABLE dois (x INTEGR ERRADO;\n"),
        &erro));
    EXPECT_TRUE(erro.contains(QLatin1String("comando 2"))) << erro.toStdString();
    EXPECT_TRUE(erro.contains(QLatin1String("CREATE TABLE dois"))) << erro.toStdString();
    EXPECT_FALSE(banco.existeTabela(Base::Dados, QStringLiteral("um")));
}
