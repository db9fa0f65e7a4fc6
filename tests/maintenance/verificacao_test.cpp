// The maintenance check at minutes 0 and 30: its slot rule, the update check with ATUALIZA.INI
// and the dates of the nine-digit updater.
#include "maintenance/manutencao_fixture.h"

#include "platform/ini.h"

using namespace kolvane;
using namespace kolvane::teste;

namespace {

class Verificacao : public ManutencaoTeste {
protected:
    // Writes one key of section Controle and leaves the file's other keys in place.
    void atualiza(const QString& chave, const QString& valor) {
        ArquivoIni(pasta.caminho("ATUALIZA.INI")).escreveTexto("Controle", chave, valor);
    }
};

TEST_F(Verificacao, aSlotRunsOnceAndTheNextCheckFallsAtTheNextMinute) {
    // Every check that runs starts the automatic updater, so `iniciados` counts the runs.
    atualiza("Automatico", "1");
    // A date well in the past keeps the update due at every step, so a run that was skipped shows
    // in the count.
    atualiza("Atualizado", "01/01/2026 08:00:00");
    c.est.EnlaceAtivo = true;
    struct Passo {
        int h, m, s;
        int contagem;
        int execucoes;
    };
    // Each step is a time, the expected countdown and the runs so far. Outside a new slot the
    // countdown is 1200 - 20 * seconds, 20 per second up to the next full minute: at 10:17:45 it
    // is 300, or 15 seconds. A slot that runs sets the full 1200, even at 11:30:59, since the
    // minute alone decides. At 10:30:15 the slot has already run and 900 remain.
    const std::vector<Passo> passos{
        {10, 17, 45, 1200 - 20 * 45, 0}, {10, 30, 0, 1200, 1},
        {10, 30, 15, 1200 - 20 * 15, 1}, {10, 31, 0, 1200, 1},
        {10, 59, 59, 1200 - 20 * 59, 1}, {11, 0, 0, 1200, 2},
        {11, 30, 59, 1200, 3},
    };
    for (const Passo& p : passos) {
        SCOPED_TRACE(QStringLiteral("%1:%2:%3").arg(p.h).arg(p.m).arg(p.s).toStdString());
        agora(2026, 2, 15, p.h, p.m, p.s);
        // Cleared before each check, so the expectation after the loop speaks for the last step
        // alone.
        c.est.PedidoControleRamais = false;
        VerificacaoManutencao(c);
        EXPECT_EQ(c.est.ContagemManutencao, p.contagem);
        EXPECT_EQ(iniciados.size(), p.execucoes);
    }
    EXPECT_TRUE(c.est.PedidoControleRamais);
}

TEST_F(Verificacao, extensionControlIsRequestedOnlyWhileTheLinkIsUp) {
    struct Caso {
        bool coleta, zuni, enlace, pedido;
    };
    // The request needs the link and at least one of ColetaAtiva and ViaZUNI.
    const std::vector<Caso> casos{{true, false, true, true},
                                  {false, true, true, true},
                                  {false, false, true, false},
                                  {true, true, false, false}};
    int minuto = 0;
    for (const Caso& k : casos) {
        c.cfg.ColetaAtiva = k.coleta;
        c.cfg.ViaZUNI = k.zuni;
        c.est.EnlaceAtivo = k.enlace;
        // Preset to the opposite of the expected value, so the check has to write the flag in both
        // directions.
        c.est.PedidoControleRamais = !k.pedido;
        // Each case gets its own hour, because a slot already used would not run again.
        agora(2026, 2, 15, 10 + minuto++, 30);
        VerificacaoManutencao(c);
        EXPECT_EQ(c.est.PedidoControleRamais, k.pedido);
    }
}

TEST_F(Verificacao, midnightRaisesTheDayChangeAndMarksTheBackup) {
    agora(2026, 1, 1, 0, 0, 0);
    VerificacaoManutencao(c);
    EXPECT_TRUE(c.reg.monitor.MeiaNoite);
    EXPECT_EQ(coluna("SELECT bck_mes FROM bckauto"), QStringList({"122025"}));
    // Lowered by hand, so the slot at 0:30 would be caught raising it again.
    c.reg.monitor.MeiaNoite = false;
    agora(2026, 1, 1, 0, 30, 0);
    VerificacaoManutencao(c);
    EXPECT_FALSE(c.reg.monitor.MeiaNoite);
}

TEST_F(Verificacao, automaticUpdateStartsInsideItsWindowOnceItsDayHasCome) {
    struct Caso {
        const char* inicio;
        const char* fim;
        const char* atualizado;
        const char* proximo;
        int dia, h, m, s;
        bool inicia;
    };
    // The window runs from the start of hour Inicio to the end of hour Fim: 02 to 05 means 2:00:00
    // to 5:59:59. Days are counted by date without the time, so 12/02 at 23:00 plus 3 days is due
    // on 15/02 at 00:00. A leading number is enough, as in "3 dias".
    const std::vector<Caso> casos{
        {"02", "05", "01/02/2026 10:00:00", "1", 15, 1, 59, 59, false},
        {"02", "05", "01/02/2026 10:00:00", "1", 15, 2, 0, 0, true},
        {"02", "05", "01/02/2026 10:00:00", "1", 15, 5, 59, 59, true},
        {"02", "05", "01/02/2026 10:00:00", "1", 15, 6, 0, 0, false},
        {"00", "23", "12/02/2026 23:00:00", "3 dias", 14, 23, 59, 0, false},
        {"00", "23", "12/02/2026 23:00:00", "3 dias", 15, 0, 0, 0, true},
        {"00", "23", "12/02/26", "3", 15, 0, 0, 0, true},
        {"00", "23", "", "0", 15, 10, 0, 0, true},               // empty: today, plus 0 days
        {"00", "23", "", "1", 15, 10, 0, 0, false},              // empty: today, plus a day
        {"00", "23", "31/02/2026 x", "1", 15, 10, 0, 0, false},  // not a date: today
        {"00", "23", "14/02/2026", "muitos", 15, 0, 0, 0, true}, // not a number: 1 day
        {"xx", "zz", "01/02/2026", "1", 15, 23, 59, 59, true},   // broken hours: the defaults
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(std::string(k.inicio) + "-" + k.fim + " " + k.atualizado + " +" + k.proximo);
        // The file is written anew for each case, so no key of the previous case remains.
        pasta.escreve("ATUALIZA.INI", "[Controle]\r\nAutomatico=1\r\n");
        atualiza("Inicio", k.inicio);
        atualiza("Fim", k.fim);
        atualiza("Atualizado", k.atualizado);
        atualiza("Proximo", k.proximo);
        iniciados.clear();
        agora(2026, 2, k.dia, k.h, k.m, k.s);
        VerificaAtualizacao(c);
        EXPECT_EQ(iniciados, k.inicia ? QStringList({"TVATUA.EXE auto"}) : QStringList());
        // In automatic mode the user is not asked, not even when the update is held back.
        EXPECT_TRUE(avisos.perguntas.isEmpty());
    }
}

TEST_F(Verificacao, aMonthWithoutUpdateAsksTheUserAndNoStopsTheQuestion) {
    atualiza("Atualizado", "10/01/2026 14:30:00");
    // 10 January to 15 February is 36 days. Automatico is not set, so the check has to ask.
    agora(2026, 2, 15);
    avisos.respostas << Resposta::Sim;
    VerificaAtualizacao(c);
    ASSERT_EQ(avisos.perguntas.size(), 1);
    const PedidoAviso& p = avisos.perguntas[0];
    EXPECT_EQ(p.titulo, "Informação");
    EXPECT_EQ(p.icone, Icone::Informacao);
    EXPECT_EQ(p.texto, "A última atualização do programa foi realizada em 10/01/2026.\r\r"
                       "Verificar a atualização do programa agora ?");
    EXPECT_EQ(p.botoes, QList<Resposta>({Resposta::Sim, Resposta::Nao}));
    EXPECT_EQ(iniciados, QStringList({"TVATUA.EXE auto"}));

    // No, then "go on checking": the setting stays and the next check asks again.
    avisos.respostas << Resposta::Nao << Resposta::Sim;
    // The recorded start leaves Atualizado as it was, so the question is due again. This call adds
    // two prompts to the first one, hence three.
    VerificaAtualizacao(c);
    ASSERT_EQ(avisos.perguntas.size(), 3);
    EXPECT_EQ(avisos.perguntas[2].titulo, "Confirmação");
    EXPECT_EQ(avisos.perguntas[2].texto,
              "Deseja que o programa continue a realizar a verificação de atualização ?");
    EXPECT_EQ(avisos.perguntas[2].icone, Icone::Pergunta);
    // No twice: the check is switched off in ATUALIZA.INI.
    avisos.respostas << Resposta::Nao << Resposta::Nao;
    VerificaAtualizacao(c);
    EXPECT_EQ(ArquivoIni(pasta.caminho("ATUALIZA.INI")).leTexto("Controle", "VerificaAtualizacao"), "0");
    // Switched off, the check adds no prompt: 1 + 2 + 2 stays 5. The one start is from the first
    // Yes.
    VerificaAtualizacao(c);
    EXPECT_EQ(avisos.perguntas.size(), 5);
    EXPECT_EQ(iniciados.size(), 1);
}

TEST_F(Verificacao, questionDatesCountThirtyDaysAndFallBackToTheInstallationDate) {
    struct Caso {
        const char* atualizado;
        const char* instalacao;
        const char* texto; // empty: no question
    };
    const QString semAtualizacao =
        "Ainda não foram realizadas atualizações do programa desde a sua instalação.\r\r"
        "Verificar a atualização do programa agora ?";
    // The limit is 30 days: from 16/01 to 15/02 is exactly 30 and asks, from 17/01 it is 29 and
    // does not. Text that is no date does not ask either. With Atualizado empty the days count
    // from DInstalacao; 01/02 is 14 days back and stays quiet.
    const std::vector<Caso> casos{
        {"16/01/2026 08:00", "",
         "A última atualização do programa foi realizada em 16/01/2026.\r\r"
         "Verificar a atualização do programa agora ?"},
        {"17/01/2026 08:00", "", ""},
        {"lixo 08:00", "", ""},
        {"", "01/01/2026 08:00", semAtualizacao.toUtf8().constData()},
        {"", "01/02/2026", ""},
        {"", "", ""},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(std::string(k.atualizado) + " / " + k.instalacao);
        pasta.escreve("ATUALIZA.INI", "[Controle]\r\n");
        atualiza("Atualizado", k.atualizado);
        atualiza("DInstalacao", k.instalacao);
        avisos.perguntas.clear();
        agora(2026, 2, 15);
        VerificaAtualizacao(c);
        if (*k.texto) {
            ASSERT_EQ(avisos.perguntas.size(), 2); // the unattended default: no, and keep checking
            EXPECT_EQ(avisos.perguntas[0].texto, QString::fromUtf8(k.texto));
        } else {
            EXPECT_TRUE(avisos.perguntas.isEmpty());
        }
    }
    EXPECT_TRUE(iniciados.isEmpty());
}

// A marker row in prefixo shows that its pass has been done: 0111119 belongs to /PREFIXO9DSP and
// 0111118 to /PREFIXO8DSP. The passes are judged separately, each by its own marker and date.
TEST_F(Verificacao, nineDigitUpdaterRunsThePassesThatAreDueByMarkerAndDate) {
    struct Caso {
        const char* marcas;
        QDate dia;
        const char* executa;
    };
    // The 9 pass is due from 29/07/2012, a day earlier runs nothing. The 8 pass is not yet due on
    // 01/08/2012 but is on 28/10/2012. When both are due the 9 pass goes first, and its missing
    // marker makes it run even after the 8 marker is there.
    const std::vector<Caso> casos{
        {"", QDate(2012, 7, 28), ""},
        {"", QDate(2012, 7, 29), "mobshift /PREFIXO9DSP"},
        {"0111118", QDate(2012, 11, 1), "mobshift /PREFIXO9DSP"},
        {"0111119", QDate(2012, 8, 1), ""},
        {"0111119", QDate(2012, 10, 28), "mobshift /PREFIXO8DSP"},
        {"", QDate(2012, 11, 1), "mobshift /PREFIXO9DSP,mobshift /PREFIXO8DSP"},
        {"0111118,0111119", QDate(2026, 2, 15), ""},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(std::string(k.marcas) + " " + k.dia.toString().toStdString());
        sql("DELETE FROM prefixo;");
        for (const QString& m : QString(k.marcas).split(',', Qt::SkipEmptyParts))
            sql("INSERT INTO prefixo (pre_prefix, pre_tipo, cid_codigo) VALUES ('" + m + "', 'F', 0);");
        // Put back for each case, since a check that finds both markers deletes the program.
        programa("mobshift");
        executados.clear();
        agora(k.dia.year(), k.dia.month(), k.dia.day());
        VerificaNoveDigitos(c);
        EXPECT_EQ(executados.join(','), k.executa);
    }
    // Both markers: the program is deleted.
    EXPECT_FALSE(QFile::exists(pasta.caminho("mobshift")));
    agora(2012, 11, 1);
    // With the program gone the check starts nothing.
    VerificaNoveDigitos(c);
    EXPECT_TRUE(executados.isEmpty());
}

TEST_F(Verificacao, nineDigitUpdaterIsCheckedOncePerDay) {
    programa("MOBSHIFT.EXE");
    agora(2012, 11, 1, 10, 30);
    VerificacaoManutencao(c);
    // A new slot on the same day, so the check itself runs but must leave the updater alone.
    agora(2012, 11, 1, 11, 0);
    VerificacaoManutencao(c);
    EXPECT_EQ(executados, QStringList({"MOBSHIFT.EXE /PREFIXO9DSP", "MOBSHIFT.EXE /PREFIXO8DSP"}));
    agora(2012, 11, 2, 0, 0);
    VerificacaoManutencao(c);
    // The recorded runs write no markers to prefixo, so both passes are still due on the next day:
    // 2 + 2 = 4.
    EXPECT_EQ(executados.size(), 4);
}

} // namespace
