// LIGTMP rows that DBDados refused: kept on disk, written when it takes writes again (during the
// run and at the next start-up), each once, whatever crashed in between.
#include "armazenamento_fixture.h"
#include "collector/records/armazenamento.h"
#include "collector/records/digestos.h"
#include "collector/records/monitor.h"
#include "collector/records/pendentes_ligtmp.h"

#include <gtest/gtest.h>
#include <QSqlRecord>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

class Pendentes : public BancoRegistros {
protected:
    // A binary ticket of its own for each call, as the pipeline sets it.
    int guarda(int n) {
        r.ndisc = QStringLiteral("48322%1          ").arg(10000 + n);
        digesto = DigestoBilhete(QByteArray(32, char(n)));
        return ArmazenaLigTmp(c, r, digesto).linha;
    }
    QStringList linhasArquivo() {
        return leArquivoTexto(ArquivoPendentesLigTmp()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList ligtmp() {
        QStringList l;
        QSqlQuery q = c.db.consulta(Base::Dados, "SELECT * FROM LIGTMP ORDER BY SEQUEN");
        while (q.next()) {
            QStringList campos;
            for (int i = 0; i < q.record().count(); ++i)
                campos << q.value(i).toString();
            l << campos.join(QLatin1Char('|'));
        }
        return l;
    }
    void reconecta() { ASSERT_TRUE(c.db.conecta(Base::Dados, ConfigBanco())); }
};

TEST_F(Pendentes, callsOfAnOutageReachLigTmpInOrderOnceTheDatabaseIsBack) {
    guarda(1); // stored directly: the reference for the columns of a replayed row
    c.db.desconecta(Base::Dados);
    for (int n = 2; n <= 4; ++n)
        EXPECT_EQ(guarda(n), n); // the grid row comes at once
    EXPECT_EQ(linhasArquivo().size(), 3);

    reconecta();
    // Asked again only after a pause: a refusing database is not asked once per call.
    pasta.relogio.avanca(3000);
    CuidaPendentesLigTmp(c);
    EXPECT_EQ(ligtmp().size(), 1);
    pasta.relogio.avanca(10000);
    guarda(5);
    const QStringList linhas = ligtmp();
    ASSERT_EQ(linhas.size(), 5);
    for (int n = 1; n <= 5; ++n)
        EXPECT_TRUE(linhas[n - 1].startsWith(QStringLiteral("%1|03|201|48322%2").arg(n).arg(10000 + n)))
            << qPrintable(linhas[n - 1]);
    // Every column as the direct store writes it, the sequence and number apart.
    auto resto = [](QString l) { return l.section(QLatin1Char('|'), 4); };
    EXPECT_EQ(resto(linhas[2]), resto(linhas[0]));
    EXPECT_FALSE(QFile::exists(ArquivoPendentesLigTmp()));
    EXPECT_EQ(c.reg.PendentesLigTmp, 0);
    EXPECT_EQ(c.reg.monitor.Sequencia, 5);
}

TEST_F(Pendentes, rowsCommittedByAReplayOrAResendAreNotWrittenTwice) {
    c.db.desconecta(Base::Dados);
    guarda(1);
    // A text line has no ticket digest: its row gets one from its values.
    r.ndisc = QStringLiteral("33334444");
    digesto.clear();
    ArmazenaLigTmp(c, r, digesto).linha;
    const QByteArray antes = pasta.le("DADOS/LIGTMP-PEND.DAT");
    ASSERT_EQ(linhasArquivo().size(), 2);
    reconecta();

    // The exchange resent ticket 1 before the file was replayed: the store takes it by itself.
    pasta.relogio.avanca(1000);
    r.ndisc = QStringLiteral("4832210001          ");
    digesto = DigestoBilhete(QByteArray(32, char(1)));
    c.reg.monitor.Sequencia = 1;
    c.reg.PendentesLigTmp = 0; // as if the replay had not come yet
    ArmazenaLigTmp(c, r, digesto).linha;
    ReposicaoLigTmp r = RepoePendentesLigTmp(c);
    EXPECT_EQ(r.gravadas, 1);
    EXPECT_EQ(r.jaGravadas, 1);

    // A crash after the rows committed and before the file was rewritten: the old file again.
    pasta.escreve("DADOS/LIGTMP-PEND.DAT", antes);
    r = RepoePendentesLigTmp(c);
    EXPECT_EQ(r.gravadas, 0);
    EXPECT_EQ(r.jaGravadas, 2);
    EXPECT_EQ(ligtmp().size(), 2);
}

TEST_F(Pendentes, startUpWritesTodaysWaitingRowsBeforeTheGridRefill) {
    guarda(1);
    c.db.desconecta(Base::Dados);
    guarda(2);
    guarda(3);
    // A call of yesterday still waiting, and a line torn by a kill in the middle of its write.
    QVariantList ontem;
    QString digesto;
    ASSERT_TRUE(LeLinhaPendenteLigTmp(linhasArquivo().first(), &ontem, &digesto));
    ontem[18] = QDate(2026, 12, 17);
    GuardaPendenteLigTmp(LinhaPendenteLigTmp(ontem, QStringLiteral("32:ontem")));
    GuardaPendenteLigTmp(linhasArquivo().first().left(40));

    // The next run.
    c.reg.PendentesLigTmp = -1;
    c.reg.monitor.Sequencia = 0;
    c.reg.monitor.Grade.Limpa();
    reconecta();
    VerificaLigTmp(c);
    RecarregaGrade(c);
    EXPECT_EQ(ligtmp().size(), 3);
    EXPECT_EQ(c.reg.monitor.Sequencia, 3);
    EXPECT_EQ(c.reg.monitor.Grade.Celula(3, ColTelefone).trimmed(), QStringLiteral("4832210003"));
    EXPECT_FALSE(QFile::exists(ArquivoPendentesLigTmp()));
    EXPECT_TRUE(
        leArquivoTexto(pasta.caminho("DADOS/LOG-122026.DAT"))
            .contains("2 ligação(ões) pendente(s) gravada(s) em LIGTMP; 1 de outro dia descartada(s); "
                      "1 linha(s) ilegível(is) descartada(s)"));
}

TEST(LinhaPendente, linesThatAreNotOneRowOfOursAreRefused) {
    QVariantList v;
    QString d;
    for (const char* linha :
         {"", "{}", "[1,2]", "{\"digesto\":\"x\",\"valores\":[1]}", "{\"digesto\":\"\",\"valores\":[]}"})
        EXPECT_FALSE(LeLinhaPendenteLigTmp(QString::fromUtf8(linha), &v, &d)) << linha;
}

} // namespace
