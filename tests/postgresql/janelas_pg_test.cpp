// The statements of the password dialog and of the caller identification on PostgreSQL: the
// agenda look-up, the password row of acessotv and a registered name written back into LIGTMP.
// Each test works in its own pair of schemas, dropped at the end.
#include "collector/core/senhas.h"
#include "collector/identification/agenda.h"
#include "collector/records/armazenamento.h"
#include "collector/records/monitor.h"
#include "collector/shell/coletor.h"
#include "platform/banco_dados_esquema.h"
#include "support/pasta_temporaria.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QSqlQuery>

namespace kolvane::teste {
namespace {

// Runs the collector's own functions against real PostgreSQL tables, with a connected Coletor
// ready for each test. SetUp connects both bases before it applies the schema files, and creates
// LIGTMP last. Tests add calls through the normal storing path and keep the grid line they get
// back, which leads to the stored row through its sequence number. TearDown closes these
// connections and cleans up through another one.
class JanelasPostgres : public ::testing::Test {
protected:
    void SetUp() override {
        if (conexaoPostgresTeste().isEmpty())
            GTEST_SKIP() << "KOLVANE_TEST_PG não definido";
        // The process id separates parallel runs and the counter separates tests within one run:
        // the second test of process 4321 gets jan4321_2_dados and jan4321_2_bilhetes.
        static int contador = 0;
        const QString nome =
            QStringLiteral("jan%1_%2").arg(QCoreApplication::applicationPid()).arg(++contador);
        cfg.motor = MotorBanco::PostgreSQL;
        cfg.conexao = conexaoPostgresTeste();
        cfg.esquemaDados = nome + QStringLiteral("_dados");
        cfg.esquemaBilhetes = nome + QStringLiteral("_bilhetes");
        pasta.relogio.define(QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0)));
        QString erro;
        ASSERT_TRUE(c.db.conecta(Base::Dados, cfg, &erro)) << qPrintable(erro);
        ASSERT_TRUE(c.db.conecta(Base::Bilhetes, cfg, &erro)) << qPrintable(erro);
        ASSERT_TRUE(aplicaEsquemas(c.db, QStringLiteral(KOLVANE_SOURCE_DIR "/db"), &erro))
            << qPrintable(erro);
        RecarregaGrade(c); // creates LIGTMP
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp. The schema name is still empty then, and there
        // is nothing to drop.
        if (cfg.esquemaDados.isEmpty())
            return;
        // Open sessions could hold locks on the tables and make DROP SCHEMA wait, so they are
        // closed first.
        c.db.desconectaTodas();
        BancoDados limpeza;
        if (limpeza.conecta(Base::Dados, cfg))
            for (const QString& e : {cfg.esquemaDados, cfg.esquemaBilhetes})
                limpeza.executa(Base::Dados, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(e));
    }
    // A failed ASSERT here returns from this helper only: the test is marked as failed, but its
    // caller carries on.
    void insere(const QString& sql, const QVariantList& valores) {
        QString erro;
        ASSERT_TRUE(c.db.executa(Base::Dados, sql, valores, &erro)) << qPrintable(erro);
    }
    // Stores a call in which only the dialled number varies, and returns its line in the grid, not
    // its SEQUEN.
    int chamada(const QString& numero) {
        CallRecord r;
        r.data = QDate(2026, 12, 18);
        r.hora = QStringLiteral("09:00:00");
        r.tronco = QStringLiteral("01");
        r.ramal = QStringLiteral("201");
        r.ndisc = numero;
        r.dura = QStringLiteral("00:01:00");
        r.tipo = 58;
        return ArmazenaLigTmp(c, r).linha;
    }
    // Finds the row through the SEQUEN kept in the grid line and joins the two columns with a
    // slash, as in "/0" for a call without name or agenda code. An empty string means that the row
    // was not found.
    QString ligTmp(int linhaGrade) {
        QSqlQuery q =
            c.db.consulta(Base::Dados, QStringLiteral("SELECT DESTINO, CODAGE FROM LIGTMP WHERE SEQUEN = ?"),
                          {c.reg.monitor.Grade.Celula(linhaGrade, ColSeq).toLongLong()});
        return q.next() ? q.value(0).toString().trimmed() + QLatin1Char('/') + q.value(1).toString()
                        : QString();
    }

    PastaTemporaria pasta;
    ConfigBanco cfg;
    Coletor c;
};

// The number is a bound LIKE pattern with its own escape character: a wildcard or a backslash in
// it matches only itself, and a quote in it is only text.
TEST_F(JanelasPostgres, agendaLookUpTakesTheNumbersWildcardsLiterally) {
    const QString sqlAgenda = QStringLiteral("INSERT INTO agenda (age_codigo, age_nome, age_kolvsh, age_rua, "
                                             "age_cidade, gru_codigo) VALUES (?, ?, ?, ?, ?, ?)");
    insere(QStringLiteral("INSERT INTO grupo (gru_codigo, gru_nome) VALUES (?, ?)"),
           {3, QStringLiteral("Clientes")});
    insere(sqlAgenda, {1, QStringLiteral("Entrada antiga"), true, QString(), QString(), 0});
    insere(sqlAgenda,
           {2, QStringLiteral("Zé's Bar"), true, QStringLiteral("Rua A, 10"), QStringLiteral("Laguna"), 3});
    // With age_kolvsh false the entry is still found and its code returned, but a fixed notice
    // replaces the name and the group stays empty.
    insere(sqlAgenda, {4, QStringLiteral("Reservado"), false, QString(), QString(), 3});
    insere(sqlAgenda, {5, QStringLiteral("Barra"), true, QString(), QString(), 0});
    const QString sqlTelefone = QStringLiteral("INSERT INTO telefone (age_codigo, tlf_numero) VALUES (?, ?)");
    // Entries 1 and 2 share a number to test which one wins. The numbers with "_" and with a
    // single backslash are stored literally, so that they can be found only by the same
    // characters: "4832_31000" would hit 4832231000 if "_" still worked as a wildcard.
    for (const auto& [codigo, numero] : std::initializer_list<std::pair<int, const char*>>{
             {1, "4832231000"}, {2, "4832231000"}, {4, "4832990000"}, {2, "48_2231000"}, {5, "48\\31000"}})
        insere(sqlTelefone, {codigo, QString::fromLatin1(numero)});

    struct Caso {
        const char* numero;
        int codigo; // 0: not found
        const char* primeiro;
        const char* grupo;
    } casos[] = {
        {"4832231000", 2, "Zé's Bar", "Clientes"}, // the number registered last wins
        {" 4832231000 ", 2, "Zé's Bar", "Clientes"},
        {"48_2231000", 2, "Zé's Bar", "Clientes"},
        {"4832990000", 4, "Informação agendada. Sem permissão para visualização", ""},
        {"48\\31000", 5, "Barra", ""},
        {"48%", 0, "", ""},
        {"4832_31000", 0, "", ""},
        {"48\\_2231000", 0, "", ""},
        {"4832231000'; DROP TABLE agenda; --", 0, "", ""},
    };
    for (const Caso& k : casos) {
        // The outputs are new in each round, so a number that is not found must leave them at 0
        // and empty.
        int codigo = 0;
        QString nome;
        std::array<QString, 7> valores;
        EXPECT_EQ(BuscaAgenda(c, QString::fromUtf8(k.numero), &codigo, &nome, &valores), k.codigo != 0)
            << k.numero;
        EXPECT_EQ(codigo, k.codigo) << k.numero;
        EXPECT_EQ(valores[0], QString::fromUtf8(k.primeiro)) << k.numero;
        EXPECT_EQ(valores[6], QString::fromUtf8(k.grupo)) << k.numero;
    }
    // No look-up, not even the one with a quote, may have failed as a statement; otherwise "not
    // found" could merely hide an error.
    EXPECT_FALSE(c.ident.FalhaConsultaRegistrada);
}

TEST_F(JanelasPostgres, passwordsGoToEveryRowOfAcessotvOrToANewOne) {
    const QString velha = CodificaSenha(QStringLiteral("velha"));
    // Covers a table without a row, which must gain one, and tables with one and two rows, where
    // each row must change and none be added.
    for (int linhas : {0, 1, 2}) {
        ASSERT_TRUE(c.db.executa(Base::Dados, QStringLiteral("DELETE FROM acessotv")));
        for (int i = 0; i < linhas; ++i)
            insere(QStringLiteral("INSERT INTO acessotv VALUES (?, ?, ?)"), {velha, velha, velha});
        QString erro;
        // The first password is trimmed to "nova'1" and its quote must survive. The empty second
        // one is stored as SemProtecao, the mark for no password.
        ASSERT_TRUE(GravaSenhas(c, QStringLiteral(" nova'1 "), QString(), QStringLiteral("fim"), &erro))
            << linhas << " " << qPrintable(erro);
        QSqlQuery q = c.db.consulta(
            Base::Dados, QStringLiteral("SELECT KOL_SENLIG, KOL_SENCFG, KOL_SENFIM FROM acessotv"));
        int lidas = 0;
        while (q.next()) {
            ++lidas;
            EXPECT_EQ(DecodificaSenha(q.value(0).toString()), QStringLiteral("nova'1")) << linhas;
            EXPECT_EQ(DecodificaSenha(q.value(1).toString()), QString::fromLatin1(SemProtecao)) << linhas;
            EXPECT_EQ(DecodificaSenha(q.value(2).toString()), QStringLiteral("fim")) << linhas;
        }
        EXPECT_EQ(lidas, std::max(linhas, 1));
        // Cleared first, so that the value checked below can only come from CarregaSenhas reading
        // the table.
        c.cfg.SenhaLigacoes.clear();
        CarregaSenhas(c);
        EXPECT_EQ(c.cfg.SenhaLigacoes, QStringLiteral("nova'1")) << linhas;
        EXPECT_EQ(c.cfg.SenhaEncerramento, QStringLiteral("fim")) << linhas;
    }
}

TEST_F(JanelasPostgres, registeredNameIsWrittenBackIntoLigtmpRowsOfThatNumberOnly) {
    // The first and third calls share a number and the second differs, so the update must reach
    // rows that are not neighbours and skip the one between them.
    const int l1 = chamada(QStringLiteral("4832225000"));
    const int l2 = chamada(QStringLiteral("4832220000"));
    const int l3 = chamada(QStringLiteral("4832225000"));
    const QString nome = QStringLiteral("Padaria D'Ávila Pão de Açúcar Ltda"); // longer than DESTINO's 25
    ASSERT_TRUE(GravaNomeAgendado(c, QStringLiteral("4832225000"), nome, 31));
    for (int l : {l1, l3}) {
        // The table keeps the first 25 characters, "Padaria D'Ávila Pão de Aç", followed here by
        // "/31", while the grid keeps the full name.
        EXPECT_EQ(ligTmp(l), nome.left(25) + QStringLiteral("/31")) << l;
        EXPECT_EQ(c.reg.monitor.Grade.Celula(l, ColDestino), nome) << l;
    }
    EXPECT_EQ(ligTmp(l2), QStringLiteral("/0"));

    // A refused write undoes the transaction and reports it.
    ASSERT_TRUE(c.db.executa(Base::Dados, QStringLiteral("DROP TABLE LIGTMP")));
    EXPECT_FALSE(GravaNomeAgendado(c, QStringLiteral("4832220000"), QStringLiteral("Outro"), 7));
}

} // namespace
} // namespace kolvane::teste
