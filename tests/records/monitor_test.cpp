/*
 * Checks the call grid through the functions that feed it, with a test database behind them.
 * ArmazenaLigTmp writes a call to LIGTMP and adds its grid row, RecarregaGrade rebuilds the rows
 * from that table, and LinhaIntegracao turns a row into a ticket line. Cells keep the stored text,
 * while the model's data() masks numbers on the way to the screen. The secrecy lists must be
 * loaded by CarregaListasSigilo before masking can use them. The last two tests build simulated
 * lines for the text decoder and the input ring.
 */
#include "armazenamento_fixture.h"

#include "collector/records/armazenamento.h"
#include "collector/records/decodificador_texto.h"
#include "collector/records/linha_integracao.h"
#include "collector/records/monitor.h"

#include <QLocale>

namespace kolvane::teste {
namespace {

class Monitor : public BancoRegistros {
protected:
    void SetUp() override {
        BancoRegistros::SetUp();
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    GradeLigacoes& grade() { return c.reg.monitor.Grade; }
    // Takes a grid line counted from 1, as Celula does, and turns it into a model row counted from
    // 0. It returns the displayed text, which can be masked where Celula still gives the digits.
    QString exibido(int linhaGrade, int coluna) {
        return grade().data(grade().index(linhaGrade - 1, coluna)).toString();
    }
    void armazena(int n) {
        for (int i = 0; i < n; ++i) {
            ArmazenaArquivo(c, r, QStringLiteral("LIGORI"), false, digesto);
            ArmazenaLigTmp(c, r, digesto).linha;
        }
    }
};

TEST_F(Monitor, outgoingRowHasEveryCellAndIncomingIdentifiedRowIsMarked) {
    r.codconta = 7;
    r.valor = 1234.5;
    EXPECT_EQ(ArmazenaLigTmp(c, r, digesto).linha, 1);
    QStringList cel;
    for (int col = 0; col < GradeLigacoes::Colunas; ++col)
        cel << grade().Celula(1, col);
    // Code 7 is padded to 07, the category is empty, and 1234.5 gets a decimal comma but no
    // thousands point. The number keeps its padding to 20 characters.
    EXPECT_EQ(cel.join(QLatin1Char('|')),
              QStringLiteral("1|S|18/12/26|09:15:30|03|201|21|4832221234          |"
                             "00:02:05|07||DDD|FLORIANOPOLIS|1234,50"));

    r.tipo = 58;
    r.codconta = 128;
    r.categoria = 8;
    r.codage = 12;
    EXPECT_EQ(ArmazenaLigTmp(c, r, digesto).linha, 2);
    EXPECT_EQ(grade().Celula(2, ColTp), QStringLiteral("EI"));
    EXPECT_EQ(grade().Celula(2, ColCod), QString());
    EXPECT_EQ(grade().Celula(2, ColCat), QStringLiteral("08"));
    const QModelIndex destino = grade().index(1, ColDestino);
    EXPECT_TRUE(grade().data(destino, GradeLigacoes::PapelEntrada).toBool());
    EXPECT_TRUE(grade().data(destino, GradeLigacoes::PapelVermelho).toBool());
    EXPECT_FALSE(grade().data(grade().index(0, ColDestino), GradeLigacoes::PapelVermelho).toBool());
    EXPECT_TRUE(grade().data(grade().index(0, ColTp), GradeLigacoes::PapelNegrito).toBool());
    // The row added last is the selected one.
    EXPECT_EQ(grade().LinhaSelecionada(), 2);

    c.reg.monitor.IdRecebida = false;
    ArmazenaLigTmp(c, r, digesto).linha;
    EXPECT_EQ(grade().Celula(3, ColTp), QStringLiteral("E"));
    c.reg.monitor.RamaisSubSistema = {QStringLiteral("4832221234")};
    ArmazenaLigTmp(c, r, digesto).linha;
    EXPECT_EQ(grade().Celula(4, ColTp), QStringLiteral("EI"));
}

TEST_F(Monitor, liveCallsKeepTheGridAtMaximoRowsIncludingHeader) {
    c.cfg.MaximoLigacoesTemp = 100;
    armazena(150);
    // The live limit counts the header, so 99 calls remain and the oldest one shown is 150 - 99 +
    // 1 = 52.
    EXPECT_EQ(grade().RowCount(), 100);
    EXPECT_EQ(grade().Celula(1, ColSeq), QStringLiteral("52"));
    EXPECT_EQ(grade().Celula(99, ColSeq), QStringLiteral("150"));
}

TEST_F(Monitor, refillShowsTheLastMaximoRowsRenumberedAndTheNextCallContinues) {
    RecarregaGrade(c);
    for (int i = 0; i < 150; ++i) {
        r.ndisc = QString::number(33330000 + i);
        ArmazenaLigTmp(c, r, digesto).linha;
    }
    c.cfg.MaximoLigacoesTemp = 100;
    RecarregaGrade(c);
    // A refill takes 100 calls and adds the header to them, one row more than the live limit
    // allows. Of the numbers 33330000 to 33330149 the last 100 begin at 33330050, and they are
    // renumbered from 1.
    EXPECT_EQ(grade().RowCount(), 101);
    EXPECT_EQ(grade().Celula(1, ColSeq), QStringLiteral("1"));
    EXPECT_EQ(grade().Celula(1, ColTelefone), QStringLiteral("33330050"));
    EXPECT_EQ(grade().Celula(100, ColSeq), QStringLiteral("100"));
    EXPECT_EQ(grade().Celula(100, ColTelefone), QStringLiteral("33330149"));
    EXPECT_EQ(grade().Celula(100, ColValor), QStringLiteral("1,50"));
    EXPECT_EQ(grade().Celula(100, ColData), QStringLiteral("18/12/26"));
    EXPECT_EQ(grade().Celula(100, ColHora), QStringLiteral("09:15:30"));
    ArmazenaLigTmp(c, r, digesto).linha;
    // The last line is found through RowCount, because adding a live call can drop old rows and
    // move the line.
    EXPECT_EQ(grade().Celula(grade().RowCount() - 1, ColSeq), QStringLiteral("101"));
}

TEST_F(Monitor, refillMarksRowsAndHidesTheDestinationOfRowsWithoutNumber) {
    ASSERT_TRUE(c.db.executa(Base::Dados,
                             QStringLiteral("CREATE TABLE sub_sistem (sub_ramal TEXT, sub_codigo INTEGER)")));
    // Being listed is not enough for the I: 4832221234 has code 3 and shows SI, while 5555 has
    // code 0 and stays S.
    ASSERT_TRUE(c.db.executa(Base::Dados,
                             QStringLiteral("INSERT INTO sub_sistem VALUES ('4832221234', 3), ('5555', 0)")));
    RecarregaGrade(c);
    ArmazenaLigTmp(c, r, digesto).linha;
    r.ndisc = QStringLiteral("5555");
    ArmazenaLigTmp(c, r, digesto).linha;
    // The record still carries its destination, so the blank cell checked below comes from the
    // missing number.
    r.ndisc.clear();
    r.codage = 9;
    ArmazenaLigTmp(c, r, digesto).linha;
    CarregaListasSigilo(c);
    RecarregaGrade(c);
    EXPECT_EQ(grade().Celula(1, ColTp), QStringLiteral("SI"));
    EXPECT_EQ(grade().Celula(2, ColTp), QStringLiteral("S"));
    EXPECT_EQ(grade().Celula(3, ColTp), QStringLiteral("S"));
    EXPECT_EQ(grade().Celula(3, ColDestino), QString());
    EXPECT_EQ(grade().Celula(2, ColDestino), QStringLiteral("FLORIANOPOLIS"));
}

TEST_F(Monitor, secretNumberIsShownAsAsterisksWhileCellAndLigTmpKeepTheDigits) {
    ASSERT_TRUE(
        c.db.executa(Base::Dados, QStringLiteral("CREATE TABLE generica (gen_descri TEXT, gen_tipo TEXT, "
                                                 "gen_bloq TEXT)")));
    // Only a row with both gen_tipo 2 and gen_bloq 1 counts as a secret number, so the second and
    // third rows each fail one condition.
    ASSERT_TRUE(
        c.db.executa(Base::Dados, QStringLiteral("INSERT INTO generica VALUES ('4832221234', '2', '1'), "
                                                 "('4899990000', '2', '0'), ('4811112222', '1', '1')")));
    ASSERT_TRUE(
        c.db.executa(Base::Dados, QStringLiteral("CREATE TABLE ramal (rml_ramal TEXT, rml_sigilo BOOLEAN)")));
    ASSERT_TRUE(c.db.executa(Base::Dados, QStringLiteral("INSERT INTO ramal VALUES ('201', 1), ('202', 0)")));
    c.cfg.SigiloRelatorios = true;
    c.cfg.TDDD = QStringLiteral("NNNNNNNN**");
    CarregaListasSigilo(c);
    EXPECT_EQ(c.reg.monitor.NumerosSigilosos, QStringList{QStringLiteral("4832221234")});
    EXPECT_EQ(c.reg.monitor.RamaisSigilo, QStringList{QStringLiteral("201")});

    ArmazenaLigTmp(c, r, digesto).linha;
    // The display drops the padding and shows one asterisk per digit, while the cell and the table
    // keep the digits with their padding.
    EXPECT_EQ(exibido(1, ColTelefone), QStringLiteral("**********"));
    EXPECT_EQ(grade().Celula(1, ColTelefone), QStringLiteral("4832221234          "));
    QSqlQuery q = c.db.consulta(Base::Dados, QStringLiteral("SELECT NDISC FROM LIGTMP"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("4832221234          "));

    // This number is not secret, but extension 201 is and the class is DDD, so the TDDD mask hides
    // just the last two digits.
    r.ndisc = QStringLiteral("4833334444");
    ArmazenaLigTmp(c, r, digesto).linha;
    EXPECT_EQ(exibido(2, ColTelefone), QStringLiteral("48333344**"));
    // Masking is decided at each read: with Encerrando set, the same untouched row shows its
    // digits.
    c.est.Encerrando = true;
    EXPECT_EQ(exibido(2, ColTelefone), QStringLiteral("4833334444"));
}

TEST_F(Monitor, ticketLineHasBothShapes) {
    r.codconta = 7;
    const int linha = ArmazenaLigTmp(c, r, digesto).linha;
    // This shape trims the number, joins date and time in one field and gives the direction as O
    // or R.
    EXPECT_EQ(LinhaIntegracao(c, linha),
              QStringLiteral("BILHETE;O;201;21;4832221234;03;18/12/26 09:15:30;00:02:05;"
                             "00:00:00;ATD;;07;;DDD;1,50;FLORIANOPOLIS"));
    c.cfg.BilController = false;
    // The other shape is the grid cells in column order, with the number still padded.
    EXPECT_EQ(LinhaIntegracao(c, linha),
              QStringLiteral("BILHETE;1;S;18/12/26;09:15:30;03;201;21;4832221234          ;"
                             "00:02:05;07;;DDD;FLORIANOPOLIS;1,50"));

    c.cfg.BilController = true;
    r.codconta = 128;
    r.ndisc = QStringLiteral("9048332211");
    r.classe = QStringLiteral("ESP");
    // The class field reads ACB here although the record says ESP. Code 128 leaves the code field
    // empty, which adds to the run of semicolons.
    EXPECT_TRUE(LinhaIntegracao(c, ArmazenaLigTmp(c, r, digesto).linha).contains(QStringLiteral(";;;ACB;")));
    r.tipo = 58;
    EXPECT_TRUE(
        LinhaIntegracao(c, ArmazenaLigTmp(c, r, digesto).linha).startsWith(QStringLiteral("BILHETE;R;201;")));
}

// Round trip in both directions: what LinhaSimulacao writes, DecodificaLinhaTexto must read back
// with the same values. The line has to be exactly 64 bytes, and the spaces around the number do
// not count.
TEST(Simulacao, receivedLineIsAcceptedByTheTextDecoderAsIncoming) {
    for (bool recebida : {false, true}) {
        const QByteArray l =
            LinhaSimulacao(QStringLiteral("05"), QStringLiteral("203"), QStringLiteral(" 32221234 "),
                           QTime(14, 5, 9), QTime(0, 1, 0), QDate(2026, 12, 18), recebida);
        EXPECT_EQ(l.size(), 64);
        CallRecord r;
        const LinhaDecodificada d = DecodificaLinhaTexto(l, true, QDate(2026, 12, 18), r);
        EXPECT_TRUE(d.valida) << l.constData();
        EXPECT_EQ(d.entrada, recebida);
        EXPECT_EQ(r.tronco, QStringLiteral("05"));
        EXPECT_EQ(r.ramal, QStringLiteral("203"));
        EXPECT_EQ(r.ndisc.trimmed(), QStringLiteral("32221234"));
        EXPECT_EQ(r.hora, QStringLiteral("14:05:09"));
        EXPECT_EQ(r.dura, QStringLiteral("00:01:00"));
        EXPECT_EQ(r.data, QDate(2026, 12, 18));
    }
}

TEST(Simulacao, lineIsPushedIntoTheRingAtTheWriteIndex) {
    Coletor c;
    // The index is read before the push, since the line lands in the slot that is current at that
    // moment. Just the 17 bytes of the text are compared, not the rest of the slot.
    const int escrita = c.reg.Linhas.FilaEscrita;
    EnviaLinhaSimulacao(c, QByteArrayLiteral("   01   200   123"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(c.reg.Linhas.Slot(escrita)), 17),
              QByteArrayLiteral("   01   200   123"));
    EXPECT_FALSE(c.reg.Linhas.Vazia());
}

} // namespace
} // namespace kolvane::teste
