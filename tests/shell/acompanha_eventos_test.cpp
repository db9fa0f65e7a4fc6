// The administrator's events: what the general timer's watcher and the storage say, in the
// operation log and on standard error.
#include "collector/core/arquivo_estado.h"
#include "collector/core/eventos.h"
#include "collector/shell/acompanha_eventos.h"
#include "collector/shell/coletor.h"
#include "support/coletor_teste.h"
#include "support/pasta_temporaria.h"
#include "support/vista_gravada.h"

#include <gtest/gtest.h>

using namespace kolvane;

namespace {

// Combines the test fixture with a collector on a temporary folder, a recorded view and a clock
// moved by hand, so no test here waits for real time.
struct Eventos : ::testing::Test, teste::ColetorTeste {
    void SetUp() override {
        pasta.escreve("TARVEL.INI", "[Parametros Gerais]\r\nELocal=1\r\n[Localidade]\r\nOperadora=21\r\n");
        c.cfg.Modelo = QStringLiteral("Jalde 1 ou Jalde 2");
        c.cfg.ModeloPABX = 14;
        c.cfg.Serial = QStringLiteral("/dev/pts/9");
        c.cfg.ColetaAtiva = true;
        c.est.ContagemInicio = 1; // the start-up phase, then running
        AcompanhaEventos(c);
        c.est.ContagemInicio = 0;
    }
    // Runs the watcher once and returns only what that call wrote to standard error. The operation
    // log is not cleared between steps, which is why the counts at the end of a test cover all of
    // them.
    std::string passo() {
        testing::internal::CaptureStderr();
        AcompanhaEventos(c);
        return testing::internal::GetCapturedStderr();
    }
};

} // namespace

TEST_F(Eventos, linkUpLostWithItsAlertAndNumberedReconnectionsAreSaidOnceEach) {
    EXPECT_EQ(passo(), "");
    c.est.EnlaceAtivo = true;
    EXPECT_EQ(passo(),
              "<6>Comunicação com o PABX estabelecida: Jalde 1 ou Jalde 2 (modelo 14) em /dev/pts/9\n");
    EXPECT_EQ(passo(), "");

    pasta.relogio.avanca(5000);
    c.est.EnlaceAtivo = false;
    // The alert is registered when the link drops and the watcher looks 50 ms later, so the loss
    // line takes the alert's text as its reason.
    RegistraUltimoAlerta(QStringLiteral("Não há comunicação com o PABX"), pasta.relogio.agora());
    pasta.relogio.avanca(50);
    EXPECT_EQ(passo(), "<4>Comunicação com o PABX perdida: Não há comunicação com o PABX\n");

    // The countdown to the reconnection: only the tick that reopens the link says so.
    for (int ticks : {1200, 2})
        for (c.est.ContagemColeta = ticks; c.est.ContagemColeta > 1; --c.est.ContagemColeta)
            EXPECT_EQ(passo(), "");
    // The loops above end at 2, so this is the first step that sees a count of 1.
    c.est.ContagemColeta = 1;
    EXPECT_EQ(passo(), "<6>Tentativa 1 de reconexão com o PABX em /dev/pts/9\n");
    c.est.ContagemColeta = 0;
    // No step runs between the 0 and this 1, so the watcher sees 1 at two calls in a row and still
    // numbers a second attempt.
    c.est.ContagemColeta = 1;
    EXPECT_EQ(passo(), "<6>Tentativa 2 de reconexão com o PABX em /dev/pts/9\n");

    // A link closed without an alert (a configuration change) is not blamed on an old one.
    c.est.ContagemColeta = 0;
    pasta.relogio.avanca(50);
    c.est.EnlaceAtivo = true;
    passo();
    pasta.relogio.avanca(60000);
    // The last alert is now 60.1 s old by the test clock and came before this connection, so the
    // reason falls back to the generic one.
    c.est.EnlaceAtivo = false;
    EXPECT_EQ(passo(), "<4>Comunicação com o PABX perdida: enlace fechado\n");
    // Ending the program is no loss.
    c.est.EnlaceAtivo = true;
    passo();
    c.est.EnlaceAtivo = false;
    c.est.Encerrando = true;
    // The same drop from active to inactive as above, kept quiet by Encerrando alone.
    EXPECT_EQ(passo(), "");

    const QString l = log();
    // Three connections: the first, the one after the two attempts and the one before closing.
    EXPECT_EQ(l.count(" -> Comunicação com o PABX estabelecida: Jalde 1 ou Jalde 2 (modelo 14)"), 3);
    EXPECT_EQ(l.count(" -> Tentativa "), 2);
}

TEST_F(Eventos, everyHourTheCallsStoredAreCountedFromTheDaysTable) {
    ASSERT_TRUE(c.db.conecta(Base::Dados, leConfigBanco(pasta.caminho("TARVEL.INI"))));
    // A cut-down day table with just two columns. SEQUEN is 1 in every row, so the totals below
    // can only come from counting rows.
    ASSERT_TRUE(
        c.db.executa(Base::Dados, QStringLiteral("CREATE TABLE LIGTMP (SEQUEN INTEGER, DATASIS DATE)")));
    // Rows take their date from the test clock, so the clock must be set to the wanted day before
    // this is called.
    const auto liga = [&](int n) {
        for (int i = 0; i < n; ++i)
            c.db.executa(Base::Dados, QStringLiteral("INSERT INTO LIGTMP VALUES (1, ?)"),
                         {pasta.relogio.agora().date()});
    };
    pasta.relogio.define(QDateTime(QDate(2026, 12, 18), QTime(10, 59, 0)));
    liga(2);
    EXPECT_EQ(passo(), ""); // the first look sets the count the next hour starts from
    liga(3);
    pasta.relogio.define(QDateTime(QDate(2026, 12, 18), QTime(10, 59, 59)));
    EXPECT_EQ(passo(), "");
    pasta.relogio.define(QDateTime(QDate(2026, 12, 18), QTime(11, 0, 0)));
    // The line comes with the change of hour, only 61 s after the first look: 5 rows today less
    // the 2 counted at 10:59 gives 3.
    EXPECT_EQ(passo(), "<6>Ligações armazenadas: 3 na última hora, 5 hoje\n");
    EXPECT_EQ(passo(), "");
    // Midnight: the new day starts from nothing.
    pasta.relogio.define(QDateTime(QDate(2026, 12, 19), QTime(0, 0, 1)));
    // The table now holds six rows, five of them dated the day before. The answer 1 and 1 shows
    // that the count goes by DATASIS and that the old total of 5 is not subtracted.
    liga(1);
    EXPECT_EQ(passo(), "<6>Ligações armazenadas: 1 na última hora, 1 hoje\n");
}

TEST(EventosBanco, aDatabaseGoneIsSaidOnceWithTheRecoveryLogAndAgainWhenItIsBack) {
    teste::PastaTemporaria pasta;
    const QString rbk = pasta.caminho("DADOS/RBK-122026.DAT");
    testing::internal::CaptureStderr();
    GravacaoFeita(Base::Bilhetes);
    // Three failures give one line for the outage; their number appears only in the line for the
    // return.
    for (int i = 0; i < 3; ++i)
        GravacaoFalhou(Base::Bilhetes, QStringLiteral("LIGORI"), QStringLiteral("disk I/O error"), rbk);
    GravacaoFeita(Base::Bilhetes);
    GravacaoFeita(Base::Bilhetes);
    // Without a recovery file the outage line names no log, and the return gives no count of
    // lines.
    GravacaoFalhou(Base::Dados, QStringLiteral("LIGTMP"), QStringLiteral("database is locked"));
    GravacaoFeita(Base::Dados);
    const QString s = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ(
        s,
        "<3>Banco de dados DBBilhetes indisponível (LIGORI: disk I/O error); as ligações vão para o log de "
        "recuperação DADOS/RBK-122026.DAT\n"
        "<6>Banco de dados DBBilhetes disponível novamente; 3 linha(s) gravada(s) no log de recuperação "
        "DADOS/RBK-122026.DAT\n"
        "<3>Banco de dados DBDados indisponível (LIGTMP: database is locked)\n"
        "<6>Banco de dados DBDados disponível novamente\n");
    // A lower bound, because the counter takes no argument tying it to this test and may include
    // lines counted earlier in the same process.
    EXPECT_GE(LinhasRecuperacaoGravadas(), 3);
}
