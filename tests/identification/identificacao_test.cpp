#include "collector/identification/agenda.h"
#include "identificacao_fixture.h"

#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>

using namespace kolvane;
using namespace kolvane::teste;

namespace {
// Column 1 of the details table holds the values; row 0 is the name or the message shown in its
// place.
QString valor(const TFormaAssina& j, int linha) {
    return j.findChild<QTableWidget*>()->item(linha, 1)->text();
}
QString numeroMostrado(const TFormaAssina& j) {
    // The label with the number is recognised by the blue in its style sheet, so changing that
    // colour there breaks the tests that use this.
    for (QLabel* l : j.findChildren<QLabel*>())
        if (l->styleSheet().contains("blue"))
            return l->text();
    return {};
}
} // namespace

TEST_F(Identificacao, threeIdentificationRecordsAreShownOneAfterTheOtherEachWithItsRow) {
    c.ident.cfg.AtivacaoIDA = 1;
    agenda(1, "Padaria Central");
    telefone(1, "4832221000");
    const int l1 = chamada("4832221000", true, 53, "02");
    const int l2 = chamada("4832225555", true, 53, "03");
    chamada("4899990000", false); // an outgoing call in between: not queued
    const int l3 = chamada("4833334444", true, 53, "04");
    for (int l : {l1, l2, l3})
        EnfileiraIdentificacao(c, c.reg.monitor.Grade.Celula(l, ColTelefone), l);
    // The number is already waiting, so the queue has to stay at three.
    EnfileiraIdentificacao(c, "4832221000", l1); // the same number waits once
    ASSERT_EQ(c.ident.FilaNumeros.size(), 3);

    struct Esperado {
        int linha;
        const char *numero, *tronco, *nome;
    } esperados[] = {{l1, "4832221000", "Tronco 02", "Padaria Central"},
                     {l2, "4832225555", "Tronco 03", ""},
                     {l3, "4833334444", "Tronco 04", ""}};
    // One tick takes one record off the queue, in order of arrival. The count starts anew at 5 ×
    // 50 = 250 for each, and an unknown number leaves the name blank.
    for (const Esperado& e : esperados) {
        TickIDAss(c);
        EXPECT_TRUE(janela->isVisible());
        EXPECT_TRUE(menuMarcado);
        EXPECT_EQ(c.reg.monitor.Grade.LinhaSelecionada(), e.linha);
        EXPECT_EQ(numeroMostrado(*janela), e.numero);
        EXPECT_EQ(c.ident.dados.tronco, e.tronco);
        EXPECT_EQ(c.ident.dados.direcao, "Recebida");
        EXPECT_EQ(valor(*janela, 0), QString::fromUtf8(e.nome));
        EXPECT_EQ(c.ident.Contagem, 5 * 50);
    }
    EXPECT_TRUE(c.ident.FilaNumeros.isEmpty());
    EXPECT_TRUE(c.ident.FilaLinhas.isEmpty());
}

TEST_F(Identificacao, queueWaitsWhileBusyOrAModuleWindowIsOpen) {
    c.ident.cfg.AtivacaoIDA = 2;
    const int l = chamada("4832221000", true);
    EnfileiraIdentificacao(c, "4832221000", l);
    // Any one of the flags is enough to hold the queue. The record must survive the three blocked
    // ticks, as the fourth tick shows it without a new call.
    for (bool* flag :
         {&c.est.IdentificacaoOcupada, &c.est.PostoServicoMarcado, &c.est.ControleRamaisMarcado}) {
        *flag = true;
        TickIDAss(c);
        EXPECT_FALSE(janela->isVisible());
        *flag = false;
    }
    TickIDAss(c);
    EXPECT_TRUE(janela->isVisible());
}

TEST_F(Identificacao, agendaLookUpShowsTheEntryOrOnlyThatItIsHidden) {
    ASSERT_TRUE(
        c.db.executa(Base::Dados, "INSERT INTO grupo (gru_codigo, gru_nome) VALUES (?, ?)", {3, "Clientes"}));
    agenda(1, "Entrada antiga");
    agenda(2, "Hotel Beira-Mar", true, 3);
    agenda(4, "Reservado", false, 3);
    telefone(1, "4832231000");
    telefone(2, "4832231000"); // registered later: the last one counts
    telefone(4, "4832990000");
    telefone(2, "48_2231000"); // a stored number with a wildcard only matches itself
    // Spaces around the number are ignored, but "%" and "_" are plain characters: as patterns,
    // "48%" would match the numbers stored here and "4832_31000" would match 4832231000. A hidden
    // entry still counts as found and returns its code, with a notice for a name and the other six
    // values blank.
    struct Caso {
        const char* numero;
        bool achou;
        int codigo;
        std::array<const char*, 7> valores;
    } casos[] = {
        {"4832231000",
         true,
         2,
         {"Hotel Beira-Mar", "Rua A, 10", "Florianópolis", "88000-000", "a@b.c", "Ana", "Clientes"}},
        {" 4832231000 ",
         true,
         2,
         {"Hotel Beira-Mar", "Rua A, 10", "Florianópolis", "88000-000", "a@b.c", "Ana", "Clientes"}},
        {"4832990000",
         true,
         4,
         {"Informação agendada. Sem permissão para visualização", "", "", "", "", "", ""}},
        {"48%", false, 0, {"", "", "", "", "", "", ""}},
        {"4832_31000", false, 0, {"", "", "", "", "", "", ""}},
        {"4800000000", false, 0, {"", "", "", "", "", "", ""}},
    };
    for (const Caso& k : casos) {
        // The code is read as well as written: 0 asks for a search by number.
        int codigo = 0;
        QString nome;
        std::array<QString, 7> valores;
        EXPECT_EQ(BuscaAgenda(c, QString::fromUtf8(k.numero), &codigo, &nome, &valores), k.achou) << k.numero;
        EXPECT_EQ(codigo, k.codigo) << k.numero;
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(valores[size_t(i)], QString::fromUtf8(k.valores[size_t(i)])) << k.numero << " " << i;
    }
    int codigo = 99; // a code with no entry
    // The number does have an entry, yet the search fails because a code other than 0 takes
    // precedence over it. The code comes back as 0.
    EXPECT_FALSE(BuscaAgenda(c, "4832231000", &codigo, nullptr));
    EXPECT_EQ(codigo, 0);
}

TEST_F(Identificacao, thousandsOfNumbersOfOneEntryAndAnUnreadableAgenda) {
    agenda(7, "Central de atendimento");
    {
        // One transaction for the 3000 inserts, confirmed and closed before the look-up. The index
        // is padded to five digits, so 2999 becomes "4830002999", the last number stored.
        Transacao t(c.db, Base::Dados);
        for (int i = 0; i < 3000; ++i)
            t.executa("INSERT INTO telefone (age_codigo, tlf_numero) VALUES (?, ?)",
                      {7, QStringLiteral("48300%1").arg(i, 5, 10, QLatin1Char('0'))});
        ASSERT_TRUE(t.confirma());
    }
    int codigo = 0;
    QString nome;
    EXPECT_TRUE(BuscaAgenda(c, "4830002999", &codigo, &nome));
    EXPECT_EQ(nome, "Central de atendimento");

    // With the table gone the look-up cannot work, but the call must still be shown with its
    // number and a blank name.
    ASSERT_TRUE(c.db.executa(Base::Dados, "DROP TABLE agenda"));
    const int l = chamada("4830002999", true);
    AcaoIdentificacao(c, 1);
    EXPECT_TRUE(janela->isVisible());
    EXPECT_EQ(c.reg.monitor.Grade.LinhaSelecionada(), l);
    EXPECT_EQ(numeroMostrado(*janela), "4830002999");
    EXPECT_EQ(valor(*janela, 0), "");
}

TEST_F(Identificacao, whatMayBeRegistered) {
    c.reg.monitor.RamaisSubSistema = {"2100"};
    // An extension of the subsystem is refused without a message, while a blank or a masked number
    // gives its reason. A number made of spaces counts as blank.
    struct Caso {
        const char* numero;
        bool pode;
        const char* mensagem;
    } casos[] = {{"", false, "Telefone em branco não pode ser agendado"},
                 {"    ", false, "Telefone em branco não pode ser agendado"},
                 {"2100", false, ""},
                 {"4832**1000", false, "Telefone em sigilo não pode ser agendado"},
                 {"4832221000", true, ""}};
    for (const Caso& k : casos) {
        QString m;
        EXPECT_EQ(PodeAgendar(c, QString::fromUtf8(k.numero), &m), k.pode) << k.numero;
        EXPECT_EQ(m, QString::fromUtf8(k.mensagem)) << k.numero;
    }
}

TEST_F(Identificacao, subSystemExtensionShowsItsDestinationAndTheMainExchange) {
    c.reg.monitor.RamaisSubSistema = {"2100"};
    const int l = chamada("2100", true);
    // The destination is put in by hand, so the name in the window can come only from the grid
    // row, as the agenda is empty.
    c.reg.monitor.Grade.DefineCelula(l, ColDestino, "Filial Norte");
    AcaoIdentificacao(c, 1);
    EXPECT_EQ(valor(*janela, 0), "Filial Norte");
    EXPECT_EQ(valor(*janela, 1), "Ramal do PABX principal");
    EXPECT_FALSE(janela->acaoAgendar()->isEnabled());
}

TEST_F(Identificacao, minimisesAfterFiveSecondsAndRestoringStartsANewCount) {
    c.ident.cfg.ControleIDA = 2;
    c.ident.cfg.MinimizarIDA = 5;
    chamada("4832221000", true);
    AcaoIdentificacao(c, 1);
    ASSERT_TRUE(janela->isVisible());
    // 5 seconds are 5 × 50 = 250 counts: after 249 the window is still open, and the next one
    // minimises it.
    for (int i = 0; i < 249; ++i)
        ContagensIdentificacao(c);
    EXPECT_FALSE(janela->isMinimized());
    ContagensIdentificacao(c);
    EXPECT_TRUE(janela->isMinimized());
    // While minimised the count waits; the action restores the window and counts 5 s again.
    for (int i = 0; i < 500; ++i)
        ContagensIdentificacao(c);
    // The full 250 is already loaded again and stays untouched while the window is minimised.
    EXPECT_EQ(c.ident.Contagem, 250);
    AcaoIdentificacao(c, 1);
    EXPECT_FALSE(janela->isMinimized());
    EXPECT_TRUE(janela->isVisible());
    c.est.IdentificacaoOcupada = true; // busy: the count pauses
    // 300 counts are more than a whole delay, so a count that ran on while busy would have
    // minimised the window. Afterwards the full 250 are still needed.
    for (int i = 0; i < 300; ++i)
        ContagensIdentificacao(c);
    EXPECT_FALSE(janela->isMinimized());
    c.est.IdentificacaoOcupada = false;
    for (int i = 0; i < 250; ++i)
        ContagensIdentificacao(c);
    EXPECT_TRUE(janela->isMinimized());

    c.ident.cfg.ControleIDA = 1; // close instead
    AcaoIdentificacao(c, 1);
    for (int i = 0; i < 250; ++i)
        ContagensIdentificacao(c);
    EXPECT_FALSE(janela->isVisible());
    EXPECT_FALSE(menuMarcado);
}

TEST_F(Identificacao, registrationRenamesEveryRowOfTheNumberInTheGridAndLigtmp) {
    moduloAgenda();
    const int l1 = chamada("4832225000", true);
    chamada("4832220000", false);
    // The same number as an outgoing call: registration goes by the number, not by the direction.
    const int l3 = chamada("4832225000", false);
    const int l4 = chamada("4832225000", true);
    c.reg.monitor.Grade.DefineCelula(l4, ColDestino, "Padaria Pão de Açúcar Ltda"); // already named
    agenda(31, "Padaria Pão de Açúcar Ltda - Filial Continente");                   // 45 characters
    telefone(31, "4832225000");
    pasta.escreve("AGENDA-RESPOSTA.TXT", "31\n");

    c.reg.monitor.Grade.Seleciona(l1);
    AcaoIdentificacao(c, 1);
    ASSERT_TRUE(janela->acaoAgendar()->isEnabled());
    janela->acaoAgendar()->trigger();

    EXPECT_EQ(chamadasAgenda(), "CadastroAgenda 4832225000\n");
    EXPECT_FALSE(c.est.IdentificacaoOcupada);
    // The grid takes 40 characters, ending in "Filial Cont", and LIGTMP takes 25, ending in "Ltd".
    // The value read from LIGTMP also has the code, so it ends in "Ltd/31".
    const QString nome = "Padaria Pão de Açúcar Ltda - Filial Contine"; // the agenda keeps 40
    GradeLigacoes& g = c.reg.monitor.Grade;
    for (int l : {l1, l3}) {
        EXPECT_EQ(g.Celula(l, ColDestino), nome.left(40)) << l;
        // The first character is the direction, E or S, and must stay as it was; registration sets
        // the second to I.
        EXPECT_EQ(g.Celula(l, ColTp).mid(1), "I") << l;
        EXPECT_EQ(destinoLigTmp(g.Celula(l, ColSeq).toInt()), nome.left(25) + "/31") << l;
    }
    EXPECT_EQ(g.Celula(l1, ColTp), "EI");
    EXPECT_EQ(g.Celula(l3, ColTp), "SI");
    EXPECT_EQ(g.Celula(2, ColDestino), ""); // another number
    EXPECT_EQ(valor(*janela, 0), nome.left(40));
}

TEST_F(Identificacao, agendaModuleThatAnswersGarbageOrLacksAnEntryChangesNothing) {
    const int l = chamada("4832225000", true);
    agenda(31, "Padaria");
    AcaoIdentificacao(c, 1);
    // Without the module the function must still return with the busy flag cleared, or the queue
    // would stay blocked.
    RegistraNaAgenda(c); // no module at all
    EXPECT_FALSE(c.est.IdentificacaoOcupada);
    moduloAgenda();
    // None of these answers is the code of an entry, since 31 is the only one, so the grid must
    // keep its blank destination.
    for (const char* resposta : {"0", "-7", "999999", "abc", "2147483647", ""}) {
        pasta.escreve("AGENDA-RESPOSTA.TXT", resposta);
        RegistraNaAgenda(c);
        EXPECT_FALSE(c.est.IdentificacaoOcupada) << resposta;
        EXPECT_EQ(c.reg.monitor.Grade.Celula(l, ColDestino), "") << resposta;
    }
    // One call for each of the six answers; the attempt made before the module was installed
    // leaves no trace in the log.
    EXPECT_EQ(chamadasAgenda().count("CadastroAgenda"), 6);
}

TEST_F(Identificacao, moduleWithoutTheRegistrationEntryOnlyOpensTheAgenda) {
    moduloAgenda("AGENDASEM.so");
    agenda(31, "Padaria");
    telefone(31, "4832225000");
    chamada("4832225000", true);
    RegistraNaAgenda(c);
    // The module loads but lacks the registration function, so nothing is called. Opening the
    // agenda still works and passes 31, the code of the entry that has the number.
    EXPECT_EQ(chamadasAgenda(), "");
    AbreAgenda(c);
    EXPECT_EQ(chamadasAgenda(), "AtivaAgenda 31\n");
    EXPECT_FALSE(c.ident.AgendaAberta);
}

TEST_F(Identificacao, unknownNumberOpensTheRegistrationByItselfWhenAsked) {
    moduloAgenda();
    c.ident.cfg.AutoAgendar = true;
    chamada("4832225000", true);
    // Goes to row 2, which is why row 1 is selected by hand before the action.
    chamada("", true); // no number: nothing to register
    c.reg.monitor.Grade.Seleciona(1);
    AcaoIdentificacao(c, 1);
    EXPECT_EQ(chamadasAgenda(), "CadastroAgenda 4832225000\n");
    IdentificaLinhaGrade(c, 2);
    // The log still has its single line: a blank number does not open the registration, and the
    // details show the reason instead.
    EXPECT_EQ(chamadasAgenda(), "CadastroAgenda 4832225000\n");
    EXPECT_EQ(valor(*janela, 0), "Telefone em branco não pode ser agendado");
}

TEST_F(Identificacao, failedWriteBackIsUndoneAndTheGridKeepsTheName) {
    const int l = chamada("4832225000", true);
    // Dropped after the call is stored, so the grid has its row while the update of LIGTMP must
    // fail. The function reports the failure, but the name stays in the grid.
    ASSERT_TRUE(c.db.executa(Base::Dados, "DROP TABLE LIGTMP"));
    EXPECT_FALSE(GravaNomeAgendado(c, "4832225000", "Padaria", 31));
    EXPECT_EQ(c.reg.monitor.Grade.Celula(l, ColDestino), "Padaria");
}

TEST_F(Identificacao, enterInTheDetailsRegistersAndEscapeCloses) {
    moduloAgenda();
    chamada("4832225000", true);
    AcaoIdentificacao(c, 1);
    auto* detalhes = janela->findChild<QTableWidget*>();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and the log can be read on the next line.
    QCoreApplication::sendEvent(detalhes, &enter);
    EXPECT_EQ(chamadasAgenda(), "CadastroAgenda 4832225000\n");
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(detalhes, &esc);
    EXPECT_FALSE(janela->isVisible());
    // Closing by hand also clears the running count, so no later count acts on a closed window,
    // and the menu mark is removed.
    EXPECT_EQ(c.ident.Contagem, 0);
    EXPECT_FALSE(menuMarcado);
}
