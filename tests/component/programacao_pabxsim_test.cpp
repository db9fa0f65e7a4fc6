// Writes into the exchange's programming, checked in the blocks the simulator holds.
#include "collector/core/carrega_configuracao.h"
#include "collector/link/coleta.h"
#include "collector/link/programacao.h"
#include "collector/link/ramal_codigo.h"
#include "collector/shell/ciclo.h"
#include "programacao_pabxsim.h"

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// A block whose every position holds a different category byte, so that a stray write shows.
QByteArray categoriasVariadas(int tamanho, int deslocamento) {
    // Values run from 1 to 63 and then start again, so none is 0 and a 0 written by a test always
    // shows as a change. Position 4 holds 5 with a shift of 0 and 12 with a shift of 7.
    QByteArray b(tamanho, '\0');
    for (int i = 0; i < tamanho; ++i)
        b[i] = char(1 + (i + deslocamento) % 63);
    return b;
}

// Offsets where two blocks differ.
std::vector<int> diferencas(const QByteArray& a, const QByteArray& b) {
    std::vector<int> r;
    // Offsets past the end of the shorter block count as differences, so a change of size is
    // reported too. The length tests come before the indexing to keep it in range.
    for (int i = 0; i < qMax(a.size(), b.size()); ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i])
            r.push_back(i);
    return r;
}

// The selector runs before its follow-up code is read (argument order is unspecified).
bool escreve(Coletor& c, uint8_t (*seletor)(Comunicador&)) {
    const uint8_t primeiro = seletor(c);
    return EscreveOperacao(c, primeiro, c.enlace.CodigoSeguinte);
}

bool contem(const QString& texto, const QString& parte) {
    return texto.contains(parte);
}

} // namespace

using Programacao = ProgramacaoPabxsim;

TEST_F(Programacao, f0CategoriesWriteBlock1ThenBlock2AndAFailedBlock1StopsBeforeBlock2) {
    serial(0, false);
    sim->defineBloco(1, categoriasVariadas(192, 0));
    sim->defineBloco(2, categoriasVariadas(192, 7));
    ASSERT_TRUE(conecta());
    // Taken after connecting, so the comparison covers the category write alone. At position 4 the
    // blocks go from 5 and 12 to 0, and the single offset in each list shows that the neighbours
    // were sent back as they were.
    const QByteArray antes1 = sim->bloco(1), antes2 = sim->bloco(2);
    c.imagem.NovasCategorias[0][4] = 0;
    c.imagem.NovasCategorias[1][4] = 0;
    c.imagem.RamalAlterado[4] = RamalBloqueado;
    qsizetype desde = recebidos();
    ASSERT_TRUE(escreve(c, BlocoCategorias));
    EXPECT_EQ(comandos(desde), (std::vector<int>{1, 2}));
    EXPECT_EQ(diferencas(antes1, sim->bloco(1)), std::vector<int>{4});
    EXPECT_EQ(diferencas(antes2, sim->bloco(2)), std::vector<int>{4});
    EXPECT_EQ(sim->bloco(1)[4], 0);

    sim->falhas().recusaEscritasDoBloco = 1;
    c.imagem.NovasCategorias[0][4] = c.imagem.NovasCategorias[1][4] = 0x3F;
    c.imagem.RamalAlterado[4] = RamalLiberado;
    desde = recebidos();
    EXPECT_FALSE(escreve(c, BlocoCategorias));
    EXPECT_EQ(comandos(desde), (std::vector<int>{1, 1})); // two attempts, never block 2
    // Still the 0 of the first write, although 0x3F was asked for: the refusal of block 1 ended
    // the operation.
    EXPECT_EQ(sim->bloco(2)[4], 0);
}

TEST_F(Programacao, framedModel4AccountCodesWrite17Then139ThenTheCommit) {
    serial(4, true);
    ASSERT_TRUE(conecta());
    // Entry 3 takes one byte in block 17, at offset 3, and two bytes in block 139, at offsets 6
    // and 7. The low byte goes first, so 0x1234 is stored as 0x34, 0x12. Entry 2 is checked as an
    // untouched neighbour that must still read as free.
    c.imagem.EstadoCodigos[3] = 0;
    c.imagem.SenhasCodigos[3] = 0x1234;
    const qsizetype desde = recebidos();
    ASSERT_TRUE(escreve(c, BlocoCodigos));
    EXPECT_EQ(comandos(desde), (std::vector<int>{17, 139, 208}));
    EXPECT_EQ(sim->contadores().commits, 1);
    const QByteArray estados = sim->bloco(17), senhas = sim->bloco(139);
    ASSERT_EQ(estados.size(), 40);
    ASSERT_EQ(senhas.size(), 80);
    EXPECT_EQ(uint8_t(estados[3]), 0);
    EXPECT_EQ(uint8_t(estados[2]), CodigoLivre);
    EXPECT_EQ(uint8_t(senhas[6]), 0x34);
    EXPECT_EQ(uint8_t(senhas[7]), 0x12);
}

TEST_F(Programacao, model15StopsTheTicketStreamBeforeProgrammingAndAsksForTicketsAfter) {
    serial(15, true);
    ASSERT_TRUE(conecta());
    qsizetype desde = recebidos();
    ASSERT_TRUE(ParaTransmissao(c));
    c.imagem.NovasCategorias[0][1] = 0x01;
    c.imagem.RamalAlterado[1] = RamalBloqueado;
    ASSERT_TRUE(escreve(c, BlocoCategorias));
    // 211 is the stop and 208 the commit that closes a framed write. The second category block is
    // 39 here, where model 0 on the legacy line used 2.
    EXPECT_EQ(comandos(desde), (std::vector<int>{211, 1, 39, 208}));

    // The extension control names an extension it has no row for: the stream is stopped and
    // asked for again, nothing is written, and the request is spent.
    c.enlace.RamalLimite = StRamal(c, 2);
    ASSERT_FALSE(c.enlace.RamalLimite.isEmpty());
    ASSERT_TRUE(RamalAguardaProgramacao(c));
    desde = recebidos();
    ProgramaRamalPendente(c);
    Espera(
        1000, [&] { return comandos(desde).size() >= 2; }, nullptr);
    EXPECT_EQ(comandos(desde), (std::vector<int>{211, 200}));
    EXPECT_FALSE(RamalAguardaProgramacao(c));
    // The positions were cleared for the extension control to mark.
    EXPECT_EQ(c.imagem.RamalAlterado[1], 0);
}

// The stop before closing is the programming's stop: sent where the protocol has the command, not
// on a legacy line, which would only wait for an answer.
TEST_F(Programacao, model15StopBeforeClosingGoesOnlyWhereTheProtocolHasIt) {
    for (bool enquadrado : {true, false}) {
        // The link is closed before serial() replaces the simulator at its other end. On the first
        // round there is nothing open yet.
        FechaComunicacao(c);
        serial(15, enquadrado);
        ASSERT_TRUE(conecta()) << enquadrado;
        const qsizetype desde = recebidos();
        ParaTransmissao(c);
        // The result is ignored because on the legacy line the wait is expected to run its full
        // 300 ms; only then does an empty command list mean that nothing was sent.
        Espera(
            300, [&] { return recebidos() > desde; }, nullptr);
        EXPECT_EQ(comandos(desde), enquadrado ? std::vector<int>{211} : std::vector<int>{}) << enquadrado;
    }
}

TEST_F(Programacao, ticketingOptionsAreWrittenLoggedAndOnFailureOriginatedIsDroppedWithAlert7) {
    serial(14, true);
    ASSERT_TRUE(conecta());
    c.cfg.OpcoesBilhetagem = {true, true, false, false, false};
    GravaOpcoesBilhetagem(c);
    c.enlace.ReprogramarBilhetagem = true;
    ASSERT_TRUE(ProgramaOpcoesBilhetagem(c));
    EXPECT_FALSE(c.enlace.ReprogramarBilhetagem);
    // The mask looks at four bits: 0x40 and 0x01 must be set, 0x20 and 0x10 clear. Other bits of
    // the byte are left out of the check.
    EXPECT_EQ(uint8_t(sim->bloco(22)[0]) & 0x71, 0x41);
    const QString log = QString::fromUtf8(pasta.le(QStringLiteral("DADOS/LOG-122026.DAT")));
    EXPECT_TRUE(contem(log, QStringLiteral("Bilhetagem=ORI REC  CAL: 18/12/2026 10:00:00")))
        << log.toStdString();

    sim->falhas().recusaEscritasDoBloco = 22;
    c.enlace.ReprogramarBilhetagem = true;
    EXPECT_FALSE(ProgramaOpcoesBilhetagem(c));
    EXPECT_FALSE(c.cfg.OpcoesBilhetagem.Originada);
    // A second collector reads the options from storage, which shows that the dropped option was
    // saved and not just changed in memory. The received option has to survive the failure.
    Coletor relido;
    LeOpcoesBilhetagem(relido);
    EXPECT_FALSE(relido.cfg.OpcoesBilhetagem.Originada);
    EXPECT_TRUE(relido.cfg.OpcoesBilhetagem.Recebida);
    ASSERT_FALSE(avisos.perguntas.isEmpty());
    EXPECT_TRUE(
        avisos.perguntas.back().texto.startsWith(QStringLiteral("Não está sendo possível programar o PABX")));
}

TEST_F(Programacao, alert8AnsweredYesProgramsOriginatedTicketingRightAfterConnecting) {
    serial(14, true);
    // The block starts without bit 0x40, which is what raises the question. The answer has to be
    // queued before conecta(), since the question is asked during the connection sequence.
    sim->defineBloco(22, QByteArray(1, char(0x01)));
    c.cfg.AlertaOriginada = true;
    avisos.respostas.enqueue(Resposta::Sim);
    ASSERT_TRUE(conecta());
    ASSERT_EQ(avisos.perguntas.size(), 1);
    EXPECT_TRUE(avisos.perguntas[0].texto.contains(QStringLiteral("bilhetar as ligações originadas")));
    EXPECT_EQ(uint8_t(sim->bloco(22)[0]) & 0x41, 0x41);
    EXPECT_FALSE(c.enlace.ReprogramarBilhetagem);
    EXPECT_TRUE(c.cfg.OpcoesBilhetagem.Originada);
}

TEST_F(Programacao, alert3AnsweredYesSetsTheExchangeClockToTheComputers) {
    // The exchange starts one hour away from the computer's clock. Setting it must bring the
    // offset back to 0, and command 0 is counted twice because reading and writing the clock share
    // that code.
    serial(9, false, [](pabxsim::Config& k) { k.desvioRelogioS = 3600; });
    avisos.respostas.enqueue(Resposta::Sim);
    ASSERT_TRUE(conecta());
    ASSERT_FALSE(avisos.perguntas.isEmpty());
    EXPECT_TRUE(avisos.perguntas[0].texto.startsWith(QStringLiteral("Calendário do PABX")));
    EXPECT_EQ(sim->config().desvioRelogioS, 0);
    EXPECT_EQ(sim->contadores().comandos.value(0), 2); // read, then written
}

TEST_F(Programacao, aCtiTicketBlockNamingAnExtensionReprogramsItOnceTheReadHandlerReturns) {
    cti(15);
    ASSERT_TRUE(conecta());
    c.enlace.RamalLimite = StRamal(c, 2);
    pabxsim::Bilhete b;
    b.numero = QStringLiteral("4832221234");
    sim->adicionaBilhete(b);
    const qsizetype desde = recebidos();
    SolicitaBilhetes(c);
    // The request is spent before its last message has reached the simulator, hence the second
    // wait, on the commands themselves.
    ASSERT_TRUE(Espera(
        3000, [&] { return !RamalAguardaProgramacao(c); }, nullptr));
    Espera(
        300, [&] { return comandos(desde).size() >= 3; }, nullptr);
    // The ticket request, the stop before programming, the request that re-arms the stream.
    EXPECT_EQ(comandos(desde), (std::vector<int>{200, 211, 200}));
    // The task flag must be free again, or later timer work would find the link held.
    EXPECT_FALSE(c.est.TarefaEmCurso);
}

TEST_F(Programacao, aSerialTicketBlockNamingAnExtensionIsReprogrammedAfterThePauseCountedInTicks) {
    serial(15, true);
    ASSERT_TRUE(conecta());
    c.enlace.RamalLimite = StRamal(c, 0);
    pabxsim::Bilhete b;
    b.numero = QStringLiteral("4832221234");
    sim->adicionaBilhete(b);
    SolicitaBilhetes(c);
    ASSERT_TRUE(Espera(
        3000, [&] { return c.est.PedidoProgramacaoRamal; }, nullptr));
    // Marked once the ticket answer has raised the request, so the 200 that fetched the ticket is
    // not counted below.
    const qsizetype desde = recebidos();
    // This first tick only takes the request and starts the pause; it is not part of the count
    // that follows.
    TickGeral(c);
    EXPECT_FALSE(RamalAguardaProgramacao(c));
    EXPECT_FALSE(c.est.PedidoProgramacaoRamal);
    // The pause runs on the general timer's ticks: nothing reaches the exchange before it ends.
    int ticks = 0;
    // The limit of 10 keeps a pause that does not end from looping forever; the count below then
    // fails instead. The 20 ms wait on each round gives a message sent too early time to arrive
    // and be seen.
    while (!c.enlace.RamaisEmPausa.isEmpty() && ticks < 10) {
        Espera(20, nullptr, nullptr);
        EXPECT_TRUE(comandos(desde).empty());
        TickGeral(c);
        ++ticks;
    }
    EXPECT_EQ(ticks, TicksPausaProgramacaoRamal);
    Espera(
        300, [&] { return comandos(desde).size() >= 2; }, nullptr);
    EXPECT_EQ(comandos(desde), (std::vector<int>{211, 200}));
}
