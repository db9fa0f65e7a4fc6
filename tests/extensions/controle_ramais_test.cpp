// Extension credit control against a real SQLite DBDados: the per-call update, the two passes of
// the automatic control and the recording of what a programming wrote.
#include "collector/extensions/controle_ramais.h"
#include "collector/extensions/perfil_ramal.h"
#include "ramais_fixture.h"

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// Writes rows into table ramal, runs a call or a control pass, and reads back the row, the
// exchange image and the collector state. A call goes through chamada to AtualizaCreditoRamal,
// which adds to the counters and sets the block task when a limit is reached.
// PreparaControleRamais turns the rml_tarefa bits into marks and category bytes of the image, and
// GravaTarefasRamais clears the bits whose marks show they were written. Image arrays are indexed
// from zero, while positions count from one.
class ControleRamais : public BaseRamais {
protected:
    void chamada(const QString& ramal, double valor, const QString& dura) {
        CallRecord r;
        r.ramal = ramal;
        r.valor = valor;
        r.dura = dura;
        AtualizaCreditoRamal(c, r);
    }
    // Position of an extension of the fixture's image (201 is position 1).
    static size_t indice(int ramal) { return size_t(ramal - 201); }
};

TEST_F(ControleRamais, fifthCallOfAFiveCallLimit_marksTheBlockAndNamesTheExtension) {
    // Three calls are already counted against a limit of five, so the first chamada makes four and
    // must stay silent, and the second makes five and asks for the block.
    ramal(QStringLiteral("201"),
          {{"rml_ctrlram", 1}, {"rml_qlimit", 5}, {"rml_qatual", 3}, {"rml_vatual", 1.1}});
    // The spaces must not keep row 201 from being found; were this call missed, the count would
    // end at 4.
    chamada(QStringLiteral(" 201 "), 0.255, QStringLiteral("00:01:05"));
    EXPECT_TRUE(c.enlace.RamalLimite.isEmpty());
    EXPECT_EQ(coluna("201", "rml_tarefa").toInt(), 0);
    chamada(QStringLiteral("201"), 0.5, QStringLiteral("00:00:10"));
    EXPECT_EQ(c.enlace.RamalLimite, QStringLiteral("201"));
    EXPECT_EQ(coluna("201", "rml_tarefa").toInt(), TarefaBloquear);
    EXPECT_EQ(coluna("201", "rml_qatual").toInt(), 5);
    EXPECT_EQ(coluna("201", "rml_datual").toInt(), 75);
    // The total is kept to two decimals: 1.1 + 0.255 + 0.5 is 1.855 and ends as 1.86.
    EXPECT_DOUBLE_EQ(coluna("201", "rml_vatual").toDouble(), 1.86);
    // A later call of the same ticket block, within its limits, leaves the block asked for.
    ramal(QStringLiteral("202"), {{"rml_ctrlram", 1}, {"rml_qlimit", 9}});
    chamada(QStringLiteral("202"), 0.5, QStringLiteral("00:00:10"));
    EXPECT_EQ(c.enlace.RamalLimite, QStringLiteral("201"));
}

// The credit query is kept prepared on its connection: after a reconnection it must be prepared
// again on the new one, and a table created after the first failed read must be found.
TEST_F(ControleRamais, creditIsCountedAcrossAReconnectionAndOnceTheTableComesBack) {
    ramal(QStringLiteral("201"), {{"rml_ctrlram", 1}, {"rml_qlimit", 9}});
    chamada(QStringLiteral("201"), 0.5, QStringLiteral("00:00:10"));
    ASSERT_TRUE(c.db.reconecta(Base::Dados));
    chamada(QStringLiteral("201"), 0.5, QStringLiteral("00:00:20"));
    EXPECT_EQ(coluna("201", "rml_qatual").toInt(), 2);
    EXPECT_EQ(coluna("201", "rml_datual").toInt(), 30);

    ASSERT_TRUE(c.db.executa(Base::Dados, QStringLiteral("ALTER TABLE ramal RENAME TO ramal_fora")));
    chamada(QStringLiteral("201"), 0.5, QStringLiteral("00:00:10"));
    ASSERT_TRUE(c.db.executa(Base::Dados, QStringLiteral("ALTER TABLE ramal_fora RENAME TO ramal")));
    chamada(QStringLiteral("201"), 0.5, QStringLiteral("00:00:10"));
    // The call made while the table was away is not caught up later: two before, none during and
    // one after give three.
    EXPECT_EQ(coluna("201", "rml_qatual").toInt(), 3);
}

TEST_F(ControleRamais, onlyControlledExtensionsAndCabinsCount) {
    // With a limit of one, a single wrongly counted call would show. 203 uses mode 2, the period
    // window, which does not count calls.
    ramal(QStringLiteral("201"), {{"rml_ctrlram", 0}, {"rml_qlimit", 1}});
    ramal(QStringLiteral("202"), {{"rml_ctrlram", 0}, {"rml_cabine", 1}, {"rml_qlimit", 1}});
    ramal(QStringLiteral("203"), {{"rml_ctrlram", 2}});
    chamada(QStringLiteral("201"), 1, QStringLiteral("00:01:00"));
    chamada(QStringLiteral("203"), 1, QStringLiteral("00:01:00"));
    chamada(QStringLiteral("202"), 1, QStringLiteral("00:01:00"));
    EXPECT_EQ(conta("SELECT SUM(rml_qatual) FROM ramal"), 0);
    // With the service post on, a cabin counts even though rml_ctrlram is 0, and its first counted
    // call already reaches the limit of one.
    c.cfg.PostoServico = true;
    chamada(QStringLiteral("202"), 1, QStringLiteral("00:01:00"));
    EXPECT_EQ(coluna("202", "rml_qatual").toInt(), 1);
    EXPECT_EQ(c.enlace.RamalLimite, QStringLiteral("202"));
}

TEST_F(ControleRamais, dailyRenewalWithAutoRelease_releasesWithTheReleaseProfileAndResetsCounters) {
    // Renewal is daily and the block dates from the 17th, so 203 is due on the 18th. It starts
    // with a pending block, task 2, which the release has to replace, not join.
    ramal(QStringLiteral("203"), {{"rml_ctrlram", 1},
                                  {"rml_valcred", 1},
                                  {"rml_autolib", true},
                                  {"rml_rstcred", true},
                                  {"rml_livre", false},
                                  {"rml_tarefa", 2},
                                  {"rml_dhbloq", QDateTime(QDate(2026, 12, 17), QTime(15, 0))},
                                  {"rml_acelib", "111111000011"},
                                  {"rml_acebloq", "100000000000"},
                                  {"rml_qatual", 7},
                                  {"rml_vatual", 3.5},
                                  {"rml_datual", 99}});
    // Not due yet: blocked today.
    ramal(QStringLiteral("204"), {{"rml_ctrlram", 1},
                                  {"rml_valcred", 1},
                                  {"rml_autolib", true},
                                  {"rml_dhbloq", QDateTime(QDate(2026, 12, 18), QTime(0, 5))},
                                  {"rml_acelib", "111111111111"}});
    c.est.PedidoControleRamais = true;
    ControleAutomaticoRamais(c);
    EXPECT_EQ(coluna("203", "rml_tarefa").toInt(), TarefaLiberar);
    EXPECT_EQ(coluna("203", "rml_qatual").toInt(), 0);
    EXPECT_EQ(coluna("203", "rml_datual").toInt(), 0);
    EXPECT_DOUBLE_EQ(coluna("203", "rml_vatual").toDouble(), 0.0);
    // Renewal compares calendar days, not hours passed: blocked at 00:05 today, 204 waits for
    // tomorrow.
    EXPECT_EQ(coluna("204", "rml_tarefa").toInt(), 0);
    // The release profile went into the image for the categories write.
    EXPECT_EQ(c.imagem.NovasCategorias[0][indice(203)], 0x3F);
    // The last six characters are 000011 and the first of each six is the lowest bit, so
    // characters 11 and 12 give 0x10 + 0x20 = 0x30.
    EXPECT_EQ(c.imagem.NovasCategorias[1][indice(203)], 0x30);
    EXPECT_EQ(c.imagem.NovasCategorias[0][indice(204)], 0);
    EXPECT_FALSE(c.est.PedidoControleRamais);
    EXPECT_FALSE(c.ramais.ControleEmCurso);
}

TEST_F(ControleRamais, secondPass_releaseWinsBlockFallsBackAndWakeUpIsIndependent) {
    // Task 3 asks for release (1) and block (2) together. The two profiles are opposites, so 0x3F
    // shows that the release was taken; the block would give 0x00.
    ramal(QStringLiteral("201"),
          {{"rml_tarefa", 3}, {"rml_acelib", "111111111111"}, {"rml_acebloq", "000000000000"}});
    ramal(QStringLiteral("202"), {{"rml_tarefa", 6},
                                  {"rml_acebloq", "100000100000"},
                                  {"rml_tdesp", 4},
                                  {"rml_hdesp", "06:30"},
                                  {"rml_idesp", ""}});
    // Not in the exchange, and a malformed profile: both stay pending, nothing is marked.
    ramal(QStringLiteral("999"), {{"rml_tarefa", 1}, {"rml_acelib", "111111111111"}});
    ramal(QStringLiteral("205"), {{"rml_tarefa", 1}, {"rml_acelib", "11111"}});
    // One call runs both passes: new tasks are set in the table first, then the pending ones go
    // into the image. The result says which kinds of work were found.
    const MarcasControle m = PreparaControleRamais(c);
    EXPECT_TRUE(m.liberacao && m.bloqueio && m.despertador);
    EXPECT_EQ(c.imagem.RamalAlterado[indice(201)], RamalLiberado);
    EXPECT_EQ(c.imagem.NovasCategorias[0][indice(201)], 0x3F);
    EXPECT_EQ(c.imagem.RamalAlterado[indice(202)], RamalBloqueado | DespertadorAlterado);
    EXPECT_EQ(c.imagem.NovasCategorias[0][indice(202)], 0x01);
    EXPECT_EQ(c.imagem.NovasCategorias[1][indice(202)], 0x01);
    // Kind, minute, hour, interval minute, interval hour. Kind 4 sets the two top bits of the
    // hour, 6 | 0xC0 = 0xC6, and the blank interval leaves 0x60, the empty mark.
    const std::array<uint8_t, 5> desp{4, 30, 6 | 0xC0, 0x60, 0x60};
    EXPECT_EQ(c.imagem.Despertadores[indice(202)], desp);
    EXPECT_EQ(c.imagem.RamalAlterado[indice(205)], 0);
    // Checked in the table alone, because indice(999) would be 798, beyond the positions of the
    // image.
    EXPECT_EQ(coluna("999", "rml_tarefa").toInt(), 1);
    EXPECT_EQ(coluna("205", "rml_tarefa").toInt(), 1);
}

TEST_F(ControleRamais, periodControl_blocksOutsideAndReleasesInsideTheWindow) {
    // The results below need a clock between 09:00 and 11:00 on this day: the window of 201 has
    // not opened yet, and that of 202, 7200 seconds earlier, has.
    const QDateTime ini(QDate(2026, 12, 18), QTime(11, 0)), fim(QDate(2026, 12, 18), QTime(18, 0));
    // Twelve zeros are a well-formed profile that grants no category, so the block is still
    // marked.
    ramal(QStringLiteral("201"), {{"rml_ctrlram", 2},
                                  {"rml_livre", true},
                                  {"rml_iniper", ini},
                                  {"rml_fimper", fim},
                                  {"rml_acebloq", "000000000000"}});
    ramal(QStringLiteral("202"), {{"rml_ctrlram", 2},
                                  {"rml_livre", false},
                                  {"rml_iniper", ini.addSecs(-7200)},
                                  {"rml_fimper", fim},
                                  {"rml_acelib", "111111111111"}});
    // No window at all: nothing to do.
    ramal(QStringLiteral("203"), {{"rml_ctrlram", 2}, {"rml_livre", true}});
    const MarcasControle m = PreparaControleRamais(c);
    EXPECT_TRUE(m.liberacao && m.bloqueio && !m.despertador);
    EXPECT_EQ(coluna("201", "rml_tarefa").toInt(), TarefaBloquear);
    EXPECT_EQ(coluna("202", "rml_tarefa").toInt(), TarefaLiberar);
    EXPECT_EQ(coluna("203", "rml_tarefa").toInt(), 0);
    EXPECT_EQ(c.imagem.RamalAlterado[indice(201)], RamalBloqueado);
    EXPECT_EQ(c.imagem.RamalAlterado[indice(202)], RamalLiberado);
}

TEST_F(ControleRamais, recordingTheOutcome_onlyTheDoneTasksAndTheStateOfACategoryWrite) {
    ramal(QStringLiteral("201"), {{"rml_tarefa", 2 | 4}, {"rml_livre", true}});
    ramal(QStringLiteral("202"), {{"rml_tarefa", 1}, {"rml_livre", false}});
    ramal(QStringLiteral("203"), {{"rml_tarefa", 4}, {"rml_livre", false}});
    // These marks stand for what the programming wrote. For 201 that is the block alone, so bit 2
    // goes and bit 4 stays: 6 becomes 4.
    c.imagem.RamalAlterado[indice(201)] = RamalBloqueado;
    c.imagem.RamalAlterado[indice(202)] = RamalLiberado;
    c.imagem.RamalAlterado[indice(203)] = DespertadorAlterado;
    pasta.relogio.define(QDateTime(QDate(2026, 12, 18), QTime(10, 30, 15)));
    GravaTarefasRamais(c);
    // The wake-up task of 201 was not written by this programming: it stays.
    EXPECT_EQ(coluna("201", "rml_tarefa").toInt(), 4);
    EXPECT_FALSE(coluna("201", "rml_livre").toBool());
    EXPECT_EQ(coluna("201", "rml_dhbloq").toString().left(19), QStringLiteral("2026-12-18 10:30:15"));
    EXPECT_EQ(coluna("202", "rml_tarefa").toInt(), 0);
    EXPECT_TRUE(coluna("202", "rml_livre").toBool());
    EXPECT_EQ(coluna("203", "rml_tarefa").toInt(), 0);
    // A wake-up write changes no categories, so neither the block time nor the free state may
    // move.
    EXPECT_TRUE(coluna("203", "rml_dhbloq").isNull());
    EXPECT_FALSE(coluna("203", "rml_livre").toBool());
}

TEST_F(ControleRamais, categoriesAndWakeUpOfOnePosition) {
    // The last argument chooses the profile: true takes rml_acebloq, whose characters 2 and 12
    // give 0x02 and 0x20. The release profile would give 0x3F twice.
    ramal(QStringLiteral("210"), {{"rml_acebloq", "010000000001"}, {"rml_acelib", "111111111111"}});
    EXPECT_TRUE(CategoriasDoRamal(c, QStringLiteral("210"), 10, true));
    EXPECT_EQ(c.imagem.NovasCategorias[0][9], 0x02);
    EXPECT_EQ(c.imagem.NovasCategorias[1][9], 0x20);
    EXPECT_EQ(c.imagem.RamalAlterado[9], RamalBloqueado);
    EXPECT_FALSE(CategoriasDoRamal(c, QStringLiteral("211"), 11, true)); // no row
    // PosicaoDoRamal returns 0 for an unknown extension, so 0 must be refused before it becomes an
    // index below the array. 97 is refused at the other end.
    EXPECT_FALSE(CategoriasDoRamal(c, QStringLiteral("210"), 0, true));
    EXPECT_FALSE(CategoriasDoRamal(c, QStringLiteral("210"), 97, true));
    // A record given as bytes also gets the bits of its kind, 7 | 0x40 = 0x47, while its zero
    // interval is kept and not turned into the empty mark.
    const uint8_t r[5] = {3, 15, 7, 0, 0};
    DespertadorDoRamal(c, QStringLiteral("210"), 10, r);
    const std::array<uint8_t, 5> esperado{3, 15, 7 | 0x40, 0, 0};
    EXPECT_EQ(c.imagem.Despertadores[9], esperado);
    // The wake-up mark is added to the block mark set above; overwriting it would lose the pending
    // category write.
    EXPECT_EQ(c.imagem.RamalAlterado[9], RamalBloqueado | DespertadorAlterado);
    EXPECT_EQ(PosicaoDoRamal(c, QStringLiteral("224")), 24);
    EXPECT_EQ(PosicaoDoRamal(c, QStringLiteral("225")), 0);
    EXPECT_EQ(PosicaoDoRamal(c, QString()), 0);
}

TEST_F(ControleRamais, aFailedUpdateLeavesTheRowAsItWas) {
    ramal(QStringLiteral("201"), {{"rml_ctrlram", 1}, {"rml_qatual", 2}});
    // A trigger stands in for a database that refuses the write.
    ASSERT_TRUE(c.db.executa(Base::Dados, QStringLiteral("CREATE TRIGGER recusa BEFORE UPDATE ON ramal "
                                                         "BEGIN SELECT RAISE(ABORT, 'recusado'); END")));
    chamada(QStringLiteral("201"), 1, QStringLiteral("00:01:00"));
    EXPECT_EQ(coluna("201", "rml_qatual").toInt(), 2);
}

} // namespace
