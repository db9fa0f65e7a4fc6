// Extension control and the text commands against the project's exchange simulator: what the
// control and the commands program is what the exchange then holds, and table ramal records it.
#include "collector/extensions/controle_ramais.h"
#include "collector/integration/comando_texto.h"
#include "collector/link/programacao.h"
#include "collector/link/ramal_codigo.h"
#include "component/programacao_pabxsim.h"

#include <QFile>
#include <QSqlQuery>
#include <QTcpSocket>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// Adds the suite's tables and a clock held at 2026-12-18 10:00:00 to the simulator fixture. The
// dates in the tests are chosen around that instant: a row blocked the day before is due for its
// daily renewal, and a window that starts at 11:00 has not opened yet.
class RamaisPabxsim : public ProgramacaoPabxsim {
protected:
    void SetUp() override {
        pasta.relogio.define(QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0)));
        ASSERT_TRUE(c.db.conecta(Base::Dados, ConfigBanco()));
        QFile f(QStringLiteral(KOLVANE_SOURCE_DIR "/db/sqlite/dados_suite.sql"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_TRUE(c.db.executaScript(Base::Dados, QString::fromUtf8(f.readAll())));
        c.ramais.PausaRespostaMs = 0;
    }
    // The F0 exchange on a serial line: categories in blocks 1 and 2, one byte per position.
    void exchange() {
        // ext is filled after the connection succeeds, so a test calls exchange() before it uses
        // ext. A failing ASSERT_TRUE leaves this function, not the test that called it.
        serial(0, false);
        ASSERT_TRUE(conecta());
        for (int i = 0; i < 4; ++i)
            ext[i] = StRamal(c, i);
    }
    void ramal(const QString& numero, const QVariantMap& colunas) {
        // Column names cannot be bound as parameters, so they go into the SQL text while the
        // values are bound. Name, mark and value are appended in the same pass, which keeps their
        // positions equal: rml_qatual 4 and rml_qlimit 5 give "(rml_ramal,rml_qatual,rml_qlimit)
        // VALUES (?,?,?)".
        QStringList nomes{QStringLiteral("rml_ramal")}, marcas{QStringLiteral("?")};
        QVariantList valores{numero};
        for (auto it = colunas.begin(); it != colunas.end(); ++it) {
            nomes << it.key();
            marcas << QStringLiteral("?");
            valores << it.value();
        }
        ASSERT_TRUE(c.db.executa(Base::Dados,
                                 QStringLiteral("INSERT INTO ramal (%1) VALUES (%2)")
                                     .arg(nomes.join(QLatin1Char(',')), marcas.join(QLatin1Char(','))),
                                 valores));
    }
    QVariant coluna(const QString& numero, const char* nome) {
        QSqlQuery q = c.db.consulta(
            Base::Dados, QStringLiteral("SELECT %1 FROM ramal WHERE rml_ramal = ?").arg(QLatin1String(nome)),
            {numero});
        // With no matching row the result is an invalid QVariant, which reads as 0, false or an
        // empty string.
        return q.next() ? q.value(0) : QVariant();
    }
    // Category bytes the exchange holds for a 0-based position: {set 1, set 2}.
    std::array<int, 2> categorias(int i) const {
        // The cast keeps a byte of 0x80 or more from becoming a negative int when the element type
        // is signed.
        return {uint8_t(sim->bloco(1)[i]), uint8_t(sim->bloco(2)[i])};
    }
    // Numbers of the first four extensions; the index is the same 0-based position that
    // categorias() takes.
    QString ext[4];
};

// The counter stands at 4 of 5, so this one call reaches the limit. The 12 digits of rml_acebloq
// split into two sets of six, with the first digit of a set as bit 0: "100000" gives 0x01 and
// "000001" gives 0x20.
TEST_F(RamaisPabxsim, theFifthCallOfAFiveCallLimit_blocksTheExtensionInTheExchange) {
    exchange();
    ramal(ext[2],
          {{"rml_ctrlram", 1}, {"rml_qlimit", 5}, {"rml_qatual", 4}, {"rml_acebloq", "100000000001"}});
    CallRecord r;
    r.ramal = ext[2];
    r.dura = QStringLiteral("00:01:00");
    AtualizaCreditoRamal(c, r);
    // Accounting for the call must leave the extension waiting; ProgramaRamalPendente is the step
    // that then brings the exchange and the row in line.
    ASSERT_TRUE(RamalAguardaProgramacao(c));
    ProgramaRamalPendente(c);
    EXPECT_EQ(categorias(2), (std::array<int, 2>{0x01, 0x20}));
    EXPECT_EQ(coluna(ext[2], "rml_tarefa").toInt(), 0);
    EXPECT_FALSE(coluna(ext[2], "rml_livre").toBool());
    EXPECT_EQ(coluna(ext[2], "rml_dhbloq").toString().left(19), QStringLiteral("2026-12-18 10:00:00"));
}

TEST_F(RamaisPabxsim, theAutomaticControl_programsRenewalsWindowsAndTasksInOneWriteEach) {
    exchange();
    const QDateTime ontem(QDate(2026, 12, 17), QTime(9, 0));
    // Daily renewal with automatic release.
    ramal(ext[0], {{"rml_ctrlram", 1},
                   {"rml_valcred", 1},
                   {"rml_autolib", true},
                   {"rml_livre", false},
                   {"rml_dhbloq", ontem},
                   {"rml_acelib", "111111111111"}});
    // Period control, before its window: blocked.
    ramal(ext[1], {{"rml_ctrlram", 2},
                   {"rml_livre", true},
                   {"rml_acebloq", "000000000000"},
                   {"rml_iniper", QDateTime(QDate(2026, 12, 18), QTime(11, 0))},
                   {"rml_fimper", QDateTime(QDate(2026, 12, 18), QTime(18, 0))}});
    // Task 3: the release wins. And a repeating wake-up call without its interval.
    ramal(ext[3], {{"rml_tarefa", 3 | 4},
                   {"rml_acelib", "110000110000"},
                   {"rml_acebloq", "000000000000"},
                   {"rml_tdesp", 4},
                   {"rml_hdesp", "06:30"},
                   {"rml_idesp", ""}});
    // Taken after the connection and the inserts, so the commands compared below are those of the
    // control pass alone.
    const qsizetype desde = recebidos();
    ControleAutomaticoRamais(c);
    // Three extensions change, yet 1 and 2 appear once: the categories are gathered and sent
    // together. A write per extension would repeat them and fail this comparison.
    EXPECT_EQ(comandos(desde), (std::vector<int>{1, 2, 26, 27}));
    EXPECT_EQ(categorias(0), (std::array<int, 2>{0x3F, 0x3F}));
    EXPECT_EQ(categorias(1), (std::array<int, 2>{0, 0}));
    // rml_acelib "110000110000" sets bits 0 and 1 in both sets, 0x03 each. Had the block won, both
    // bytes would be 0 from rml_acebloq.
    EXPECT_EQ(categorias(3), (std::array<int, 2>{0x03, 0x03}));
    for (int i : {0, 1, 3})
        EXPECT_EQ(coluna(ext[i], "rml_tarefa").toInt(), 0) << i;
    EXPECT_TRUE(coluna(ext[0], "rml_livre").toBool());
    EXPECT_EQ(coluna(ext[0], "rml_dhbloq").toString().left(10), QStringLiteral("2026-12-18"));
    EXPECT_FALSE(coluna(ext[1], "rml_livre").toBool());
    // The wake-up call as the exchange holds it, read back into an emptied image.
    c.imagem.LimpaAlteracoes();
    ASSERT_EQ(transfere(1, 3), 1);
    // "06:30" is held with the minute in [1] and the hour in [2]; the hour byte also carries its
    // two top bits, so 6 reads back as 0xC6.
    EXPECT_EQ(c.imagem.Despertadores[3][1], 30);
    EXPECT_EQ(c.imagem.Despertadores[3][2], 6 | 0xC0);
    // Renewed today: nothing more to do until tomorrow.
    const qsizetype depois = recebidos();
    // The first pass moved rml_dhbloq to today and cleared the tasks, so a second pass at the same
    // clock time must send nothing at all.
    ControleAutomaticoRamais(c);
    EXPECT_EQ(comandos(depois), std::vector<int>{});
}

TEST_F(RamaisPabxsim, aRefusedWrite_keepsTheTasksAndIsShownOnlyWithFalhaControle) {
    exchange();
    ramal(ext[1], {{"rml_tarefa", 2}, {"rml_acebloq", "000000000000"}});
    // The refusal stays in force for both passes. The task has to survive the first one, because
    // rml_tarefa is what makes the second pass try the write again.
    sim->falhas().recusaEscritasDoBloco = 1;
    ControleAutomaticoRamais(c);
    EXPECT_TRUE(avisos.perguntas.isEmpty());
    EXPECT_EQ(coluna(ext[1], "rml_tarefa").toInt(), 2);
    c.cfg.FalhaControle = true;
    ControleAutomaticoRamais(c);
    ASSERT_EQ(avisos.perguntas.size(), 1);
    EXPECT_EQ(avisos.perguntas[0].titulo, QStringLiteral("Erro"));
    EXPECT_EQ(avisos.perguntas[0].texto, QStringLiteral("Falha ao receber/enviar informações dos ramais"));
    EXPECT_EQ(coluna(ext[1], "rml_tarefa").toInt(), 2);
}

TEST_F(RamaisPabxsim, model15_stopsTheTicketStreamBeforeTheControlAndRearmsIt) {
    cti(15);
    ASSERT_TRUE(conecta());
    ramal(StRamal(c, 1), {{"rml_tarefa", 2}, {"rml_acebloq", "000000000000"}});
    const qsizetype desde = recebidos();
    ControleAutomaticoRamais(c);
    // The result of the wait is ignored on purpose of the size check below, which reports a
    // shortfall and also guards front() and back() against an empty vector.
    Espera(
        300, [&] { return comandos(desde).size() >= 3; }, nullptr);
    const std::vector<int> enviados = comandos(desde);
    ASSERT_GE(enviados.size(), 3u);
    EXPECT_EQ(enviados.front(), 211);
    EXPECT_EQ(enviados.back(), 200);
    EXPECT_EQ(coluna(StRamal(c, 1), "rml_tarefa").toInt(), 0);
}

TEST_F(RamaisPabxsim, textCommands_blockAndReleaseInOneCategoriesWriteWithTheirReplies) {
    exchange();
    ramal(ext[0], {{"rml_acebloq", "000000000000"}, {"rml_acelib", "111111111111"}});
    ramal(ext[1], {{"rml_acebloq", "000000000000"}, {"rml_acelib", "111111111111"}});
    // Port 0 lets the system pick a free port, so the client asks PortaServidorTunel for the real
    // one.
    c.cfg.PortaServidor = 0;
    AbreServidorTunel(c);
    QTcpSocket cliente;
    cliente.connectToHost(QHostAddress::LocalHost, PortaServidorTunel(c));
    ASSERT_TRUE(cliente.waitForConnected(3000));
    ASSERT_TRUE(Espera(
        3000, [&] { return c.ramais.ClienteConectado; }, nullptr));
    // Two commands in one text, parted by ";": 2 blocks the first extension and 1 releases the
    // second. Their rows hold opposite access strings, so a swap would show in the categories.
    const QString texto = QStringLiteral("2 ") + ext[0] + QStringLiteral(";1 ") + ext[1];
    cliente.write(texto.toLatin1());
    ASSERT_TRUE(Espera(
        3000, [&] { return c.est.PedidoIntegracao; }, nullptr));
    // The text has arrived but has not been carried out; counting from here isolates what
    // ComandoTextoIntegracao sends.
    const qsizetype desde = recebidos();
    ComandoTextoIntegracao(c);
    EXPECT_EQ(comandos(desde), (std::vector<int>{1, 2}));
    const QString esperado = QStringLiteral("OK (sintaxe correta): 2 ") + ext[0] +
                             QStringLiteral("\r\nOK (sintaxe correta): 1 ") + ext[1] +
                             QStringLiteral("\r\nOK: Programacao bloqueio/liberacao enviada ao PABX\r\n");
    QByteArray chegou;
    Espera(
        3000,
        [&] {
            // TCP may deliver the reply in pieces, so they are collected until the expected length
            // is reached. On a timeout the comparison below shows what did arrive.
            chegou += cliente.readAll();
            return chegou.size() >= esperado.size();
        },
        nullptr);
    EXPECT_EQ(QString::fromLatin1(chegou), esperado);
    EXPECT_EQ(categorias(0), (std::array<int, 2>{0, 0}));
    EXPECT_EQ(categorias(1), (std::array<int, 2>{0x3F, 0x3F}));
    EXPECT_FALSE(coluna(ext[0], "rml_livre").toBool());
    EXPECT_TRUE(coluna(ext[1], "rml_livre").toBool());
    cliente.abort();
    FechaServidorTunel(c);
}

} // namespace
