// The reception state machines fed byte by byte, as the serial handler feeds them.
#include "collector/link/crc16.h"
#include "collector/link/quadro_legado.h"
#include "collector/link/quadro_novo.h"
#include "collector/link/recepcao_serial.h"
#include "collector/link/trace.h"

#include <gtest/gtest.h>
#include <QRandomGenerator>
#include <QStringList>
#include <tuple>

using namespace kolvane;

namespace {

// Builds a framed block with command 200 whose payload is one count byte plus 32 bytes per ticket;
// flags are ORed into the count byte. The framing adds 7 bytes, so two tickets give 1 + 64 + 7 =
// 72. The filler is the byte's own position, cut to eight bits.
QByteArray bilhetesNovos(int n, uint8_t flags = 0) {
    QByteArray dados(1 + 32 * n, '\0');
    dados[0] = char(n | flags);
    for (int i = 1; i < dados.size(); ++i)
        dados[i] = char(i);
    return MontaBlocoNovo(200, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(dados.constData()),
                                                        size_t(dados.size())));
}

// Lays a legacy block out by hand: command, two zero bytes, record count at offset 3, the records,
// then a closing 4. That is 5 bytes plus the records. No checksum is worked out, so these blocks
// suit tests of completion and not of integrity.
QByteArray legado(uint8_t comando, int registros, int tamanhoRegistro) {
    QByteArray q;
    q.append(char(comando));
    q.append(2, '\0');
    q.append(char(registros));
    q.append(QByteArray(registros * tamanhoRegistro, 'x'));
    q.append(char(4));
    return q;
}

struct Alimentado {
    std::vector<EventoRecepcao> eventos; // every event other than Nada, in order
    std::vector<int> posicoes;           // 1-based byte count at which each happened
};

// The reception keeps its state between calls, so a test may split one frame over several calls.
// Positions start again at 1 with each call and do not count bytes fed earlier.
Alimentado alimenta(RecepcaoAtiva& r, const QByteArray& bytes) {
    Alimentado a;
    for (int i = 0; i < bytes.size(); ++i) {
        const EventoRecepcao e = r.Alimenta(uint8_t(bytes[i]));
        if (e != EventoRecepcao::Nada) {
            a.eventos.push_back(e);
            a.posicoes.push_back(i + 1);
        }
    }
    return a;
}

RecepcaoAtiva enquadrada(int modelo) {
    RecepcaoAtiva r;
    r.contexto.ProtocoloNovo = true;
    r.contexto.ModeloPABX = modelo;
    return r;
}

RecepcaoAtiva legada(int modelo) {
    RecepcaoAtiva r;
    r.contexto.ProtocoloNovo = false;
    r.contexto.ModeloPABX = modelo;
    return r;
}

} // namespace

TEST(RecepcaoAtiva, framedTicketFrameCompletesAtItsOwnLength) {
    struct Caso {
        int tickets;
        uint8_t flags;
        int total;
    } casos[] = {{0, 0, 8}, {1, 0, 40}, {7, 0, 232}, {7, 0x80, 232}};
    for (const Caso& k : casos) {
        RecepcaoAtiva r = enquadrada(14);
        const Alimentado a = alimenta(r, bilhetesNovos(k.tickets, k.flags));
        ASSERT_EQ(a.eventos.size(), 1u) << k.tickets;
        EXPECT_EQ(a.eventos[0], EventoRecepcao::Bilhetes);
        EXPECT_EQ(a.posicoes[0], k.total);
        EXPECT_EQ(r.Quadro().size(), k.total);
        // The counter is back at zero for the next frame while Quadro() still holds the finished
        // one.
        EXPECT_EQ(r.Contagem(), 0);
    }
}

TEST(RecepcaoAtiva, aTicketFrameIsAcceptedOnlyWhenWholeAndItsFcsHolds) {
    RecepcaoAtiva r = enquadrada(14);
    QByteArray q = bilhetesNovos(2, 0x80); // bit 7 says more wait; it is not part of the count
    // 71 of the 72 bytes raise nothing. The same object then gets the missing byte, which must
    // finish the frame begun by the earlier call.
    EXPECT_TRUE(alimenta(r, q.left(71)).eventos.empty());
    Alimentado a = alimenta(r, q.right(1));
    ASSERT_EQ(a.eventos.size(), 1u);
    EXPECT_TRUE(QuadroIntegro(a.eventos[0], r.Quadro()));
    // Offset 30 lies in the first ticket, so the announced length is untouched. The frame still
    // completes as Bilhetes and it is QuadroIntegro that refuses it: an event alone does not mean
    // the content is good.
    q[30] = char(q[30] ^ 1);
    a = alimenta(r, q);
    ASSERT_EQ(a.eventos.size(), 1u);
    EXPECT_EQ(a.eventos[0], EventoRecepcao::Bilhetes);
    EXPECT_FALSE(QuadroIntegro(a.eventos[0], r.Quadro()));
    // Seven tickets promised, two arrive: nothing is handed on.
    QByteArray sete = bilhetesNovos(7);
    // 72 bytes of the 232 that seven tickets need. They would make a full frame for two tickets,
    // so the promised count has to decide.
    EXPECT_TRUE(alimenta(r, sete.left(8 + 2 * 32)).eventos.empty());
}

TEST(RecepcaoAtiva, aLegacyBlockIsAcceptedOnlyWhenItsChecksumHolds) {
    // Each tuple is command, model and record size. Records are 32 bytes for command 200 and 16
    // for commands 17 and 45.
    for (auto [codigo, modelo, registro] : {std::tuple{200, 6, 32}, {17, 3, 16}, {17, 8, 16}, {45, 0, 16}}) {
        QByteArray d(1 + 2 * registro, '\x33');
        // Two records with bit 7 set. Read without masking, 0x82 would be 130 records, more than
        // the buffer takes even at 16 bytes each.
        d[0] = char(0x82);
        QByteArray q = MontaQuadroLegado(
            uint8_t(codigo),
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(d.constData()), size_t(d.size())));
        RecepcaoAtiva r = legada(modelo);
        Alimentado a = alimenta(r, q);
        ASSERT_EQ(a.eventos.size(), 1u) << codigo << "/" << modelo;
        EXPECT_TRUE(QuadroIntegro(a.eventos[0], r.Quadro())) << codigo << "/" << modelo;
        // The flipped bit is in the record data, so the block keeps its length and completes
        // again; the checksum is what must fail.
        q[10] = char(q[10] ^ 0x40);
        a = alimenta(r, q);
        ASSERT_EQ(a.eventos.size(), 1u);
        EXPECT_FALSE(QuadroIntegro(a.eventos[0], r.Quadro())) << codigo << "/" << modelo;
    }
}

TEST(RecepcaoAtiva, noTicketsFrameCompletesAtLengthPlusFive) {
    RecepcaoAtiva r = enquadrada(14);
    const Alimentado a = alimenta(r, MontaRequisicaoNova(142));
    ASSERT_EQ(a.eventos.size(), 1u);
    EXPECT_EQ(a.eventos[0], EventoRecepcao::SemBilhetes);
    // The length field of this request is 2, and 2 + 5 gives the seven bytes at which it
    // completes.
    EXPECT_EQ(a.posicoes[0], 7);
}

TEST(RecepcaoAtiva, noiseBeforeTheStartByteIsDroppedAndTheFrameStillCompletes) {
    RecepcaoAtiva r = enquadrada(14);
    // The noise includes 0xC8, the ticket command 200. Without a start byte before it, it must not
    // open a frame.
    const Alimentado a = alimenta(r, QByteArray("\x01\x02\xC8\x33", 4) + bilhetesNovos(2));
    ASSERT_EQ(a.eventos.size(), 1u);
    EXPECT_EQ(a.eventos[0], EventoRecepcao::Bilhetes);
    // A valid FCS over the whole of Quadro() shows that none of the four noise bytes were left in
    // front of the frame.
    EXPECT_TRUE(FcsValido(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(r.Quadro().constData()),
                                                   size_t(r.Quadro().size()))));
}

TEST(RecepcaoAtiva, blockAnswersStayInTheBufferForTheWaitingRead) {
    RecepcaoAtiva r = enquadrada(14);
    // Code 0 is a real command here, the one the answer below carries. While that code is awaited,
    // the complete 7-byte answer raises no event and the waiting read takes it from Conteudo().
    r.contexto.CodigoEsperado = 0;
    const QByteArray calendario = MontaBlocoNovo(0, std::span<const uint8_t>());
    EXPECT_TRUE(alimenta(r, calendario).eventos.empty());
    EXPECT_EQ(r.Conteudo(), calendario);
}

TEST(RecepcaoAtiva, legacyTicketBlocksCompleteByFirstByteAndModel) {
    struct Caso {
        uint8_t comando;
        int modelo;
        int registros;
        int tamanho;
        bool completa;
    } casos[] = {
        {200, 6, 2, 32, true}, // 69 bytes
        {200, 9, 0, 32, true}, // empty block, 5 bytes
        {17, 4, 3, 16, true},  // F3
        {17, 8, 1, 16, true},  // model 8 asks with 17 too
        {45, 1, 15, 16, true}, // F0
        {45, 4, 1, 16, false}, // 45 is no ticket block for F3
        {17, 1, 1, 16, false}, // nor 17 for F0
    };
    // A new reception per case keeps an uncompleted block from running into the next one. For the
    // refused pairs the list must be empty, so they are not reported as Descartado either.
    for (const Caso& k : casos) {
        RecepcaoAtiva r = legada(k.modelo);
        const QByteArray q = legado(k.comando, k.registros, k.tamanho);
        const Alimentado a = alimenta(r, q);
        if (!k.completa) {
            EXPECT_TRUE(a.eventos.empty()) << int(k.comando) << "/" << k.modelo;
            continue;
        }
        ASSERT_EQ(a.eventos.size(), 1u) << int(k.comando) << "/" << k.modelo;
        EXPECT_EQ(a.eventos[0], EventoRecepcao::BlocoLegado);
        // Completion falls on the last byte, 5 plus the records: 15 records of 16 bytes give 245.
        EXPECT_EQ(a.posicoes[0], q.size());
    }
    EXPECT_EQ(legado(200, 2, 32).size(), 69);
}

TEST(RecepcaoAtiva, aFrameAnnouncingMoreThanTheBufferIsDiscardedAndTheNextOneCompletes) {
    RecepcaoAtiva r = enquadrada(15);
    QByteArray enorme = MontaRequisicaoNova(205);
    enorme[1] = char(0x00); // 0x0800 + 5 bytes
    enorme[2] = char(0x08);
    // The announced 0x0800 + 5 is 2053 bytes, past the 2040 at which the counter stops. The
    // discard comes within the first six bytes, without waiting for the rest, and leaves the
    // reception ready for a new start byte.
    Alimentado a = alimenta(r, enorme.left(6));
    ASSERT_EQ(a.eventos.size(), 1u);
    EXPECT_EQ(a.eventos[0], EventoRecepcao::Descartado);
    a = alimenta(r, bilhetesNovos(3));
    ASSERT_EQ(a.eventos.size(), 1u);
    EXPECT_EQ(a.eventos[0], EventoRecepcao::Bilhetes);

    RecepcaoAtiva l = legada(6);
    // 127 * 32 + 5 is 4069 bytes, so the legacy count byte has to be checked against the buffer as
    // well.
    a = alimenta(l, QByteArray("\xC8\x00\x00\x7F\x00", 5)); // 127 records of 32 bytes
    ASSERT_EQ(a.eventos.size(), 1u);
    EXPECT_EQ(a.eventos[0], EventoRecepcao::Descartado);
}

TEST(RecepcaoAtiva, model15ResynchronisesOnTheCommandByteWhenNoReadWaits) {
    RecepcaoAtiva r = enquadrada(15);
    r.contexto.Sincroniza = true;
    // A stray start byte and garbage before the frame: dropped until offset 4 is a ticket command.
    const QByteArray lixo("\xFF\x10\x20\x30\x40\x50\x60", 7);
    // Taken as a header, FF 10 20 would announce 0x2010 + 5 bytes. The single event expected here
    // means the false start is dropped silently, with no Descartado, and costs nothing of the real
    // frame behind it.
    const Alimentado a = alimenta(r, lixo + bilhetesNovos(1));
    ASSERT_EQ(a.eventos.size(), 1u);
    EXPECT_EQ(a.eventos[0], EventoRecepcao::Bilhetes);
    EXPECT_EQ(r.Quadro(), bilhetesNovos(1));
}

TEST(RecepcaoAtiva, model15ResynchronisesOnlyWhileATicketAnswerIsAwaited) {
    // An acknowledgement and a bridged answer both start with a command byte the ticket hunt
    // would drop; while either is awaited the bytes stay as the exchange sent them.
    const QByteArray ack = MontaConfirmacaoNova(true);
    RecepcaoAtiva r = enquadrada(15);
    r.contexto.Sincroniza = true;
    // An awaited acknowledgement takes precedence over Sincroniza: the bytes stay unchanged in the
    // buffer and no resynchronisation is recorded.
    r.contexto.ConfirmacaoEsperada = true;
    EXPECT_TRUE(alimenta(r, ack).eventos.empty());
    EXPECT_EQ(r.Conteudo(), ack);
    EXPECT_FALSE(r.Ressincronizou());

    RecepcaoAtiva t = enquadrada(15);
    t.contexto.Sincroniza = true;
    t.contexto.TunelEsperando = true;
    const QByteArray numeracao(192, '\x21');
    const QByteArray resposta = MontaBlocoNovo(
        4, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(numeracao.constData()), 192));
    // TamanhoRespostaTunel counts data bytes alone, while TamanhoTunel is compared with the whole
    // frame, hence the 7 bytes of framing.
    t.contexto.TamanhoTunel = TamanhoRespostaTunel(15, 4, 0) + 7;
    const Alimentado a = alimenta(t, resposta);
    ASSERT_EQ(a.eventos.size(), 1u);
    EXPECT_EQ(a.eventos[0], EventoRecepcao::Tunel);
    EXPECT_EQ(t.Quadro(), resposta);

    // With nothing else awaited the same acknowledgement is hunted through as noise.
    RecepcaoAtiva n = enquadrada(15);
    n.contexto.Sincroniza = true;
    alimenta(n, ack);
    // The acknowledgement no longer stands whole in the buffer. This is the loss the two awaited
    // states above prevent.
    EXPECT_NE(n.Conteudo(), ack);
}

TEST(RecepcaoAtiva, bridgeAnswersCompleteAtTheExpectedLengthOrTheirOwnLength) {
    RecepcaoAtiva r = enquadrada(9);
    r.contexto.TunelEsperando = true;
    r.contexto.TamanhoTunel = 8;
    // Eight bytes, as TamanhoTunel says; the length field agrees, 3 + 5. Offset 4 holds FF here
    // and not a command code.
    Alimentado a = alimenta(r, QByteArray::fromHex("FF030009FF068111"));
    ASSERT_EQ(a.eventos.size(), 1u);
    EXPECT_EQ(a.eventos[0], EventoRecepcao::Tunel);

    // TamanhoTunel keeps its old 8. The block is 3 + 7 = 10 bytes and must complete at 10, so the
    // expected length may count only while TunelEsperando is set.
    r.contexto.TunelEsperando = false;
    const QByteArray bloco =
        MontaBlocoNovo(205, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("abc"), 3));
    a = alimenta(r, bloco);
    ASSERT_EQ(a.eventos.size(), 1u);
    EXPECT_EQ(a.eventos[0], EventoRecepcao::Tunel);
    EXPECT_EQ(a.posicoes[0], bloco.size());

    // The same answer for a model without bridge stays in the buffer.
    RecepcaoAtiva s = enquadrada(14);
    EXPECT_TRUE(alimenta(s, bloco).eventos.empty());
}

TEST(RecepcaoAtiva, randomBytesNeverOverrunAndAGoodFrameAfterwardsCompletes) {
    // A fixed seed makes a failure repeatable.
    QRandomGenerator g(1234);
    for (bool novo : {true, false}) {
        for (int modelo : {0, 4, 6, 9, 14, 15}) {
            RecepcaoAtiva r = novo ? enquadrada(modelo) : legada(modelo);
            r.contexto.Sincroniza = true;
            for (int i = 0; i < 50000; ++i) {
                r.Alimenta(uint8_t(g.bounded(256)));
                // Checked after every byte, because a later discard would hide a counter that had
                // passed the limit for a moment.
                ASSERT_LE(r.Contagem(), RecepcaoAtiva::Limite);
            }
            r.Esvazia(); // what the next request does
            const QByteArray bom = novo ? bilhetesNovos(4) : legado(200, 4, 32);
            const Alimentado a = alimenta(r, bom);
            ASSERT_FALSE(a.eventos.empty());
            // The last event must fall on the last byte of the good frame: 136 bytes framed, 133
            // legacy.
            EXPECT_EQ(a.posicoes.back(), bom.size());
        }
    }
}

TEST(RecepcaoAtiva, theCounterStopsAt2040AndLaterBytesOverwriteTheLast) {
    RecepcaoAtiva r = enquadrada(14);
    r.contexto.CodigoEsperado = 39; // a long block read
    // The filler also fills the length field, 0x1111 + 5 = 4374 bytes. With code 39 awaited, that
    // length must not cause a discard, or the counter would not reach 2040.
    QByteArray q(2100, '\x11');
    q[0] = char(0xFF);
    q[4] = char(39);
    q[2099] = char(0x77);
    alimenta(r, q);
    EXPECT_EQ(r.Contagem(), 2040);
    // The 2100th byte ends up at index 2039: once the counter stands at 2040, each further byte
    // goes into the last place.
    EXPECT_EQ(uint8_t(r.Dados()[2039]), 0x77);
}

TEST(RecepcaoPassiva, aLineEndsAtACarriageReturnAfterMoreThanSixtyBytes) {
    RecepcaoPassiva p;
    const QByteArray sessenta(60, 'a');
    for (char ch : sessenta)
        EXPECT_FALSE(p.Alimenta(uint8_t(ch)));
    // With exactly 60 bytes held, a carriage return does not end the line but becomes byte 61. The
    // next one finds more than 60 and ends it, giving 62 bytes.
    EXPECT_FALSE(p.Alimenta(13)); // stays in the line as an ordinary byte
    EXPECT_TRUE(p.Alimenta(13));
    EXPECT_EQ(p.Linha().size(), 62);
    EXPECT_EQ(p.Contagem(), 0);

    // The shortest line that ends at its first carriage return. It also shows that nothing of the
    // previous line is left in the buffer.
    for (int i = 0; i < 61; ++i)
        p.Alimenta('b');
    EXPECT_TRUE(p.Alimenta(13));
    EXPECT_EQ(p.Linha(), QByteArray(61, 'b') + '\r');
}

TEST(Tunel, aRequestIsRaisedOnlyWhenWholeAndOfABridgeType) {
    BufferTunel t;
    const QByteArray pedido = QByteArray::fromHex("5502006001");
    // Cut inside the header: the three bytes hold the start byte and the length, but no type yet.
    // The buffer must report itself incomplete and go on with the next two bytes.
    EXPECT_FALSE(TunelRecebe(t, reinterpret_cast<const uint8_t*>(pedido.constData()), 3));
    EXPECT_TRUE(TunelIncompleto(t));
    EXPECT_TRUE(TunelRecebe(t, reinterpret_cast<const uint8_t*>(pedido.constData()) + 3, 2));
    PedidoTunel p = TunelPedido(t);
    EXPECT_TRUE(p.valido);
    EXPECT_EQ(p.tipo, 0x60);
    EXPECT_EQ(p.comando, 1);

    // Type 0x61 carries data: 55, 03 00, the type, command 4, 03 00, then the three data bytes
    // from offset 7 on. The same buffer is used again without clearing it by hand.
    const QByteArray bloco = QByteArray::fromHex("550300610403000A0B0C");
    EXPECT_TRUE(TunelRecebe(t, reinterpret_cast<const uint8_t*>(bloco.constData()), size_t(bloco.size())));
    p = TunelPedido(t);
    EXPECT_EQ(p.comando, 4);
    EXPECT_EQ(p.dados, QByteArray::fromHex("0A0B0C"));

    // Three ways to fail: no 0x55 at the start, 0x72 as the type, and a length of 0xFFFF with five
    // bytes behind it.
    const QByteArray lixos[] = {QByteArray("PSI 01 123"), QByteArray::fromHex("5501007201"),
                                QByteArray::fromHex("55FFFF6104")};
    for (const QByteArray& b : lixos) {
        BufferTunel u;
        EXPECT_FALSE(TunelRecebe(u, reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size())))
            << b.toHex().constData();
        EXPECT_FALSE(TunelPedido(u).valido);
    }
}

TEST(Tunel, randomClientBytesNeverRaiseAnInvalidRequest) {
    QRandomGenerator g(99);
    // One buffer serves all rounds, so leftovers of one chunk meet the next, as on a real
    // connection.
    BufferTunel t;
    for (int i = 0; i < 20000; ++i) {
        QByteArray b(int(g.bounded(1, 300)), '\0');
        for (auto& ch : b)
            ch = char(g.bounded(256));
        // About one chunk in three gets the start byte, otherwise few would get past the first
        // check.
        if (g.bounded(3) == 0)
            b[0] = char(0x55);
        if (TunelRecebe(t, reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size()))) {
            const PedidoTunel p = TunelPedido(t);
            ASSERT_TRUE(p.valido);
            // Data begins after 7 header bytes, so data plus header must lie within what was
            // received.
            ASSERT_LE(p.dados.size() + 7, t.contagem);
        }
        ASSERT_LE(t.contagem, int(t.dados.size()));
    }
}

TEST(Tunel, answerLengthsFollowTheModelTables) {
    struct Caso {
        int modelo, comando;
        uint8_t info;
        int dados;
    } casos[] = {
        {3, 1, 0, 144},  {15, 1, 0, 672},  {15, 129, 0, 96}, {15, 39, 0, 1344}, {15, 99, 0, 0},
        {9, 1, 0, 117},  {9, 16, 0, 1430}, {9, 141, 0, 121}, {9, 141, 6, 445},  {9, 45, 0, 660},
        {4, 2, 0, 8},    {3, 2, 0, 6},     {3, 3, 0, 48},    {4, 16, 0, 1320},  {3, 42, 0, 6},
        {4, 42, 0, 7},   {4, 141, 0, 159}, {4, 141, 9, 456}, {4, 18, 0, 25},    {4, 21, 0, 49},
        {9, 21, 0, 49},  {9, 20, 0, 25},   {4, 29, 0, 43},   {9, 29, 0, 39},    {4, 128, 0, 24},
        {9, 128, 0, 13}, {4, 34, 0, 32},   {9, 34, 0, 17},   {9, 36, 0, 2},     {15, 36, 0, 12},
    };
    // The info byte lengthens the answer to command 141: for model 9, 121 + 6 * 54 = 445; for
    // model 4, 159 + 9 * 33 = 456. These are data lengths without framing.
    for (const Caso& k : casos)
        EXPECT_EQ(TamanhoRespostaTunel(k.modelo, k.comando, k.info), k.dados) << k.modelo << "/" << k.comando;
    EXPECT_EQ(TamanhoRespostaTunel(3, 1, 0) + 7, 151);
}

TEST(Trace, hexLinesWrapAtTwentyBytesWithTheirIndent) {
    QByteArray b;
    for (int i = 0; i < 22; ++i)
        b.append(char(i * 11));
    const QString s = HexTrace(b, 20, 15);
    const QStringList linhas = s.split(QStringLiteral("\r\n"));
    // Each byte takes three characters, so 20 bytes make a line of 60. The indent of 15 applies to
    // the continuation line; the first starts at column 0. Bytes 20 and 21 are 220 and 231, DC and
    // E7.
    ASSERT_EQ(linhas.size(), 2);
    EXPECT_TRUE(linhas[0].startsWith(QStringLiteral("00 0B 16 21 ")));
    EXPECT_EQ(linhas[0].size(), 60);
    EXPECT_EQ(linhas[1], QString(15, QLatin1Char(' ')) + QStringLiteral("DC E7 "));
}
