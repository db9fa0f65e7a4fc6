// The exchange simulator on a pseudo-terminal pair, answered by a scripted collector side
// that speaks raw bytes.
#include "tools/pabxsim/quadros.h"
#include "tools/pabxsim/simulador.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace pabxsim;

namespace {

QByteArray hex(const char* h) {
    // fromHex skips the spaces, so a frame can be written with its bytes apart.
    return QByteArray::fromHex(h);
}

// The collector's end of the line: the master of a pseudo-terminal whose slave the simulator opens.
class Coletor {
public:
    Coletor() {
        char nome[256] = {0};
        // EXPECT is used because a gtest ASSERT returns from the function, which a constructor
        // does not allow.
        EXPECT_EQ(openpty(&mestre_, &escravo_, nome, nullptr, nullptr), 0);
        termios t{};
        tcgetattr(mestre_, &t);
        // Raw mode turns off echo, line editing and carriage return translation. Otherwise the 04
        // that ends a legacy frame could be taken as end of input and a 0D byte could be changed.
        cfmakeraw(&t);
        tcsetattr(mestre_, TCSANOW, &t);
        // The simulator runs in this same thread, so a blocking read would stop the event loop
        // that has to produce the answer.
        fcntl(mestre_, F_SETFL, fcntl(mestre_, F_GETFL) | O_NONBLOCK);
        dispositivo = QString::fromLocal8Bit(nome);
    }
    // The slave end is held open as well until here, so the master keeps a peer even while the
    // simulator has its own handle closed.
    ~Coletor() {
        ::close(mestre_);
        ::close(escravo_);
    }
    void envia(const QByteArray& b) {
        // The master does not block, so a partial write is possible and counts as a failure. The
        // ASSERT leaves this method but not the calling test.
        ASSERT_EQ(::write(mestre_, b.constData(), size_t(b.size())), b.size());
    }
    // Runs the event loop until `n` bytes arrived or `ms` passed; returns what arrived.
    QByteArray recebe(int n, int ms = 2000) {
        QElapsedTimer t;
        t.start();
        while (buf_.size() < n && t.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            char c[4096];
            const ssize_t k = ::read(mestre_, c, sizeof c);
            // Nothing to read gives -1 at once; the short sleep keeps the loop from taking the
            // whole processor.
            if (k > 0)
                buf_.append(c, int(k));
            else
                QThread::msleep(2);
        }
        // A read may bring more than was asked for. The surplus stays in buf_ for the next call,
        // so two frames that arrive together can still be taken one by one.
        const QByteArray r = buf_.left(n);
        buf_.remove(0, r.size());
        return r;
    }
    // Waits for a whole framed frame, using its length field.
    QByteArray quadro(int ms = 2000) {
        const QByteArray cab = recebe(3, ms);
        // On a timeout the short piece is returned as it is, and the caller's size check reports
        // it.
        if (cab.size() < 3)
            return cab;
        // The length is sent low byte first and covers type, code and data. The casts matter
        // because char may be signed. For kAck it is 3, so 3 + 2 FCS bytes follow the three header
        // bytes.
        const int len = uint8_t(cab[1]) | (uint8_t(cab[2]) << 8);
        return cab + recebe(len + 2, ms);
    }
    QString dispositivo;

private:
    int mestre_ = -1, escravo_ = -1;
    QByteArray buf_;
};

const QByteArray kPedidoBilhetes = hex("FF020008C8DF87");
// Acknowledgement and rejection have the same type 09 and code FF; they differ in the data byte,
// 06 or 0F, and so in the FCS.
const QByteArray kAck = hex("FF030009FF068111");
const QByteArray kNak = hex("FF030009FF0F408C");

Config enquadrado(int modelo = 14) {
    Config c;
    c.modelo = modelo;
    c.protocolo = Protocolo::Enquadrado;
    return c;
}

} // namespace

TEST(PabxsimFrames, fcsMatchesTheKnownVectorsOfTheLine) {
    // 906E is the published check value of CRC-16/X-25 for these nine digits, so it ties fcs16 to
    // the standard and not just to itself.
    EXPECT_EQ(fcs16("123456789"), 0x906E);
    EXPECT_EQ(quadroEnquadrado(8, 0, {}), hex("FF020008009BCD"));
    EXPECT_EQ(quadroEnquadrado(8, 200, {}), kPedidoBilhetes);
    EXPECT_EQ(quadroEnquadrado(9, 0xFF, hex("06")), kAck);
    EXPECT_EQ(quadroEnquadrado(9, 0xFF, hex("0F")), kNak);
    // Running the register over a whole good frame, FCS included, ends in a fixed value. The other
    // tests use this to check a frame without taking the FCS apart.
    EXPECT_EQ(registroFcs(kAck), kResiduoFcs);
    // A legacy frame is the command, the sum of the data with its high byte first, the data and a
    // closing 04; here the sum of the single byte 06 is 00 06.
    EXPECT_EQ(quadroLegado(0xFE, hex("06")), hex("FE00060604"));
}

TEST(PabxsimFrames, dataLengthsAndExtensionNumbersFollowTheFamilyTables) {
    // The length depends on family, model and code together: code 1 gives 672 for framed model 15
    // but 144 for framed model 3. The last row expects -1 for a code that the family does not
    // have.
    struct Caso {
        Familia f;
        int modelo, codigo, tamanho;
    } casos[] = {
        {Familia::Enquadrada, 15, 1, 672},
        {Familia::Enquadrada, 3, 1, 144},
        {Familia::Enquadrada, 9, 27, 53},
        {Familia::Enquadrada, 14, 202, 17},
        {Familia::Enquadrada, 4, 139, 80},
        {Familia::Enquadrada, 15, 39, 1344},
        {Familia::Enquadrada, 15, 205, 512},
        {Familia::Enquadrada, 9, 36, 2},
        {Familia::Enquadrada, 14, 29, 66},
        {Familia::F9, 9, 6, 29},
        {Familia::F9, 12, 30, 81},
        {Familia::F6, 6, 31, 129},
        {Familia::F3, 5, 1, 200},
        {Familia::F3, 14, 1, 192},
        {Familia::F0, 1, 20, 200},
        {Familia::F0, 0, 14, 4},
        {Familia::F3, 3, 28, -1},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(tamanhoDados(c.f, c.modelo, c.codigo), c.tamanho)
            << nomeFamilia(c.f) << " model " << c.modelo << " code " << c.codigo;
    EXPECT_EQ(codificaNumeroRamal(1234, Familia::Enquadrada), hex("1234"));
    // Digits go one to a half byte, with zero written as A and the unused half left at 0, so 201
    // becomes 2A 10. The F0 form below drops the first digit: 213 becomes 13 00.
    EXPECT_EQ(codificaNumeroRamal(201, Familia::Enquadrada), hex("2A10"));
    EXPECT_EQ(codificaNumeroRamal(213, Familia::F0), hex("1300"));
}

TEST(PabxsimSerial, framedCalendarReportsTheChosenModelInBcd) {
    Coletor col;
    Config c = enquadrado(15);
    // A fixed clock makes the calendar bytes predictable.
    c.relogio = [] { return QDateTime(QDate(2026, 12, 18), QTime(10, 5, 59)); };
    Simulador sim(c);
    ASSERT_TRUE(sim.abreSerial(col.dispositivo));
    col.envia(hex("FF020008009BCD"));
    const QByteArray q = col.quadro();
    // Eight data bytes, from the model to the weekday, plus start byte, two length bytes, type,
    // code and two FCS bytes.
    ASSERT_EQ(q.size(), 8 + 7);
    EXPECT_EQ(registroFcs(q), kResiduoFcs);
    // model byte 21 for code 15, 10:05:59 on 18/12/26, a Friday (6)
    EXPECT_EQ(q.mid(3, 10), hex("09 00 15 59 05 10 18 12 26 06"));
}

namespace {

// One row for each kind of ticket answer; the name becomes part of the test name, and the request
// is kept as hex text ready to send.
struct CasoFamilia {
    const char* nome;
    Protocolo protocolo;
    int modelo;
    const char* pedido;
    int comando; // command byte of the ticket answer
    int tamanho; // ticket size
    int maximo;  // tickets in a full block
};

// Reads one ticket answer: framed by its length field, legacy by its count byte.
QByteArray leBloco(Coletor& col, const CasoFamilia& f) {
    if (f.protocolo == Protocolo::Enquadrado)
        return col.quadro();
    // Four bytes are enough to size a legacy block: command, two sum bytes and the count.
    const QByteArray cab = col.recebe(4);
    if (cab.size() < 4)
        return cab;
    // The top bit of the count says that more tickets wait, so it is removed before multiplying.
    // With 87 and 32-byte tickets, 7 * 32 + 1 more bytes are read, the last being the closing 04.
    return cab + col.recebe((uint8_t(cab[3]) & 0x7F) * f.tamanho + 1);
}

bool checado(const QByteArray& q, const CasoFamilia& f) {
    if (f.protocolo == Protocolo::Enquadrado)
        return registroFcs(q) == kResiduoFcs;
    // The legacy sum covers the count byte and the records. They lie between the three leading
    // bytes and the closing 04, hence size minus 4.
    const QByteArray dados = q.mid(3, q.size() - 4);
    return q.endsWith('\x04') && ((uint8_t(q[1]) << 8) | uint8_t(q[2])) == somaLegado(dados);
}

} // namespace

class PabxsimFamilias : public ::testing::TestWithParam<CasoFamilia> {};

TEST_P(PabxsimFamilias, fullBlockCarriesTheMoreBitThenTheRestFollowsAfterAck) {
    const CasoFamilia f = GetParam();
    Coletor col;
    Config c;
    c.protocolo = f.protocolo;
    c.modelo = f.modelo;
    Simulador sim(c);
    // Three tickets beyond a full block give two answers, the first full with the more bit set and
    // the second with a count of 3.
    sim.geraBilhetes(f.maximo + 3, 7);
    ASSERT_TRUE(sim.abreSerial(col.dispositivo));
    const int cabeca = f.protocolo == Protocolo::Enquadrado ? 5 : 3; // offset of the count byte
    // Bytes of an answer that are not tickets, count byte included: framed 3 + 1 + 1 + 1 + 2 = 8,
    // legacy 1 + 2 + 1 + 1 = 5.
    const int envelope = f.protocolo == Protocolo::Enquadrado ? 8 : 5;
    const QByteArray ack = f.protocolo == Protocolo::Enquadrado ? kAck : hex("FF00060604");

    col.envia(hex(f.pedido));
    QByteArray q = leBloco(col, f);
    ASSERT_EQ(q.size(), f.maximo * f.tamanho + envelope) << sim.diario().join('\n').toStdString();
    EXPECT_TRUE(checado(q, f));
    // The command stands at offset 4 in a framed answer, after start, length and type, but is the
    // first byte of a legacy one.
    EXPECT_EQ(uint8_t(q[f.protocolo == Protocolo::Enquadrado ? 4 : 0]), f.comando);
    // A full block of 7 gives 87 and one of 15 gives 8F.
    EXPECT_EQ(uint8_t(q[cabeca]), 0x80 | f.maximo);

    col.envia(ack);
    col.envia(hex(f.pedido));
    q = leBloco(col, f);
    ASSERT_EQ(q.size(), 3 * f.tamanho + envelope);
    EXPECT_TRUE(checado(q, f));
    EXPECT_EQ(uint8_t(q[cabeca]), 3);
    col.envia(ack);
    // No answer is expected. The call just runs the event loop, so that the simulator reads the
    // last ACK before its counters are checked.
    col.recebe(1, 200);
    EXPECT_EQ(sim.bilhetesPendentes(), 0);
    EXPECT_EQ(sim.contadores().acks, 2);
}

// Model 14 appears twice because the protocol changes its family, and F3 itself has 16-byte
// tickets for model 3 but 32-byte ones for model 14. Gtest needs the names from the last argument
// to be unique.
INSTANTIATE_TEST_SUITE_P(
    Todas, PabxsimFamilias,
    ::testing::Values(CasoFamilia{"framed", Protocolo::Enquadrado, 14, "FF020008C8DF87", 200, 32, 7},
                      CasoFamilia{"framedCimo", Protocolo::Enquadrado, 3, "FF020008C8DF87", 200, 32, 7},
                      CasoFamilia{"F0", Protocolo::Legado, 1, "FE002D2D04", 45, 16, 15},
                      CasoFamilia{"F3", Protocolo::Legado, 3, "FE00111104", 17, 16, 15},
                      CasoFamilia{"F3LegacyJalde", Protocolo::Legado, 14, "FE00C8C804", 200, 32, 7},
                      CasoFamilia{"F6", Protocolo::Legado, 6, "FE00C8C804", 200, 32, 7},
                      CasoFamilia{"F9", Protocolo::Legado, 9, "FE00C8C804", 200, 32, 7}),
    [](const auto& i) { return std::string(i.param.nome); });

TEST(PabxsimSerial, blockIsSentAgainAfterNakAndWhenLeftUnacknowledged) {
    Coletor col;
    Simulador sim(enquadrado());
    sim.geraBilhetes(10);
    ASSERT_TRUE(sim.abreSerial(col.dispositivo));
    col.envia(kPedidoBilhetes);
    const QByteArray primeiro = col.quadro();
    ASSERT_EQ(primeiro.size(), 7 * 32 + 8);

    // The rejection alone brings nothing back; the same block goes out with the request that
    // follows it.
    col.envia(kNak);
    col.envia(kPedidoBilhetes);
    EXPECT_EQ(col.quadro(), primeiro);

    col.envia(kPedidoBilhetes); // no acknowledgement at all
    EXPECT_EQ(col.quadro(), primeiro);
    // Both repeats count as resends, but just one of them was caused by a NAK.
    EXPECT_EQ(sim.contadores().reenvios, 2);
    EXPECT_EQ(sim.contadores().naks, 1);

    col.envia(kAck);
    col.envia(kPedidoBilhetes);
    const QByteArray segundo = col.quadro();
    EXPECT_EQ(uint8_t(segundo[5]), 3);
    // Tickets count as delivered when the ACK arrives, not when the block is sent. The second
    // block has gone out with 3 tickets, yet the counter still says 7.
    EXPECT_EQ(sim.contadores().bilhetesEntregues, 7);
}

TEST(PabxsimSerial, badFcsFaultSpoilsOnlyTheChosenBlockAndItsResendIsGood) {
    Coletor col;
    Config c = enquadrado();
    // Blocks are numbered from 1 here, so this spoils the first one sent.
    c.falhas.fcsRuimNoBloco = 1;
    Simulador sim(c);
    sim.geraBilhetes(3);
    ASSERT_TRUE(sim.abreSerial(col.dispositivo));
    col.envia(kPedidoBilhetes);
    const QByteArray ruim = col.quadro();
    EXPECT_NE(registroFcs(ruim), kResiduoFcs);
    col.envia(kNak);
    col.envia(kPedidoBilhetes);
    const QByteArray bom = col.quadro();
    EXPECT_EQ(registroFcs(bom), kResiduoFcs);
    // Apart from the last two bytes both sendings are equal, so the fault touches the FCS and
    // leaves the tickets alone.
    EXPECT_EQ(bom.chopped(2), ruim.chopped(2));
}

TEST(PabxsimSerial, blockThatLostBytesArrivesShortAndGoesWholeOnTheNextRequest) {
    Coletor col;
    Config c = enquadrado();
    c.falhas.perdeBytesNoBloco = 1;
    c.falhas.bytesPerdidos = 5;
    Simulador sim(c);
    sim.geraBilhetes(2);
    ASSERT_TRUE(sim.abreSerial(col.dispositivo));
    col.envia(kPedidoBilhetes);
    // Asks for the full 72 bytes on purpose: the call waits out its 300 ms and returns the 67 that
    // came, which shows that the other five are not just late.
    EXPECT_EQ(col.recebe(2 * 32 + 8, 300).size(), 2 * 32 + 8 - 5);
    // No NAK is sent; a new request without an ACK is enough to get the pending block again.
    col.envia(kPedidoBilhetes);
    const QByteArray inteiro = col.quadro();
    EXPECT_EQ(inteiro.size(), 2 * 32 + 8);
    EXPECT_EQ(registroFcs(inteiro), kResiduoFcs);
    EXPECT_EQ(sim.contadores().reenvios, 1);
}

TEST(PabxsimSerial, silenceAfterNRequestsAndNoTicketsAnswer) {
    Coletor col;
    Config c = enquadrado();
    // The first request is answered, the next one is swallowed and the third is answered again,
    // since the silence lasts one request.
    c.falhas.silencioAposPedidos = 1;
    c.falhas.duracaoSilencio = 1;
    Simulador sim(c);
    ASSERT_TRUE(sim.abreSerial(col.dispositivo));
    col.envia(kPedidoBilhetes);
    const QByteArray vazio = col.quadro();
    ASSERT_EQ(vazio.size(), 8);
    // Code 142 is the answer when there are no tickets; it has one data byte, so the frame is 7 +
    // 1 = 8 bytes.
    EXPECT_EQ(uint8_t(vazio[4]), 142);
    col.envia(kPedidoBilhetes);
    EXPECT_TRUE(col.recebe(1, 300).isEmpty());
    col.envia(kPedidoBilhetes);
    EXPECT_EQ(col.quadro().size(), 8);
}

TEST(PabxsimSerial, writesAreAcknowledgedAndKeptForTheNextRead) {
    Coletor col;
    Simulador sim(enquadrado());
    ASSERT_TRUE(sim.abreSerial(col.dispositivo));
    // Type 9 with data writes a block and type 8 reads it. The frame returned by the read below is
    // therefore the same as the one written here.
    col.envia(quadroEnquadrado(9, 22, hex("51")));
    EXPECT_EQ(col.quadro(), kAck);
    col.envia(quadroEnquadrado(8, 22, {}));
    EXPECT_EQ(col.quadro(), quadroEnquadrado(9, 22, hex("51")));
    // Code 208 is acknowledged like a write but is counted as a commit.
    col.envia(quadroEnquadrado(8, 208, {}));
    EXPECT_EQ(col.quadro(), kAck);
    EXPECT_EQ(sim.contadores().commits, 1);

    // Legacy F9: options block 21 (2 bytes), acknowledged with the 5-byte legacy ACK.
    Coletor legado;
    Config c;
    c.protocolo = Protocolo::Legado;
    c.modelo = 9;
    Simulador sim9(c);
    ASSERT_TRUE(sim9.abreSerial(legado.dispositivo));
    // The sum of 51 and 00 is 00 51. The write is acknowledged with FF 00 06 06 04, which has no
    // length field, so a fixed five bytes are read.
    legado.envia(quadroLegado(21, hex("5100")));
    EXPECT_EQ(legado.recebe(5), hex("FF00060604"));
    EXPECT_EQ(sim9.bloco(21), hex("5100"));
}

TEST(PabxsimTickets, scriptLineEncodesTheTicketLayouts) {
    Bilhete b;
    bool vazia = false;
    QString erro;
    ASSERT_TRUE(leLinhaRoteiro("kind=originated ext=202 trunk=3 number=4830 start=2026-12-18T10:15:07 "
                               "duration=125 category=2 # comment",
                               &b, &vazia, &erro))
        << erro.toStdString();
    const QByteArray t = codificaBilhete32(b, 1);
    EXPECT_EQ(t.left(4), hex("03 01 48 3A"));
    // Second, minute, hour, day, month and year as plain binary, not BCD: 15 is 0F, 18 is 12 and
    // 26 is 1A.
    EXPECT_EQ(t.mid(18, 6), hex("07 0F 0A 12 0C 1A"));
    const int inicio = uint8_t(t[16]) | (uint8_t(t[17]) << 8);
    const int fim = uint8_t(t[24]) | (uint8_t(t[25]) << 8);
    // Start and end are 16-bit values with the low byte first. Their difference is the duration in
    // seconds, and the test does not depend on where they count from.
    EXPECT_EQ(fim - inicio, 125);
    EXPECT_EQ(uint8_t(t[26]), 2);

    b.tipo = TipoBilhete::Recebida;
    const QByteArray u = codificaBilhete16(b, 1);
    // A received call sets the top bit of the first byte, so trunk 3 becomes 83.
    EXPECT_EQ(u.left(4), hex("83 01 48 3A"));
    // The short layout runs from month to second and then gives the end time: 10:15:07 plus 125 s
    // is 10:17:12, or 0A 11 0C.
    EXPECT_EQ(u.mid(8, 8), hex("0C 12 0A 0F 07 0A 11 0C"));

    EXPECT_FALSE(leLinhaRoteiro("kind=sideways", &b, &vazia, &erro));
    // A line of plain hex is taken as a raw ticket, and its bytes go unchanged to the front of the
    // record.
    ASSERT_TRUE(leLinhaRoteiro("8301 4830", &b, &vazia, &erro));
    EXPECT_EQ(b.tipo, TipoBilhete::Bruto);
    EXPECT_EQ(codificaBilhete32(b, 0).left(4), hex("83014830"));
}

TEST(PabxsimPassive, printsOneLinePerIntervalLongEnoughToEndAtItsCarriageReturn) {
    Coletor col;
    Config c;
    c.protocolo = Protocolo::Passivo;
    c.intervaloLinhasMs = 30;
    Simulador sim(c);
    Bilhete saida;
    saida.tronco = 5;
    saida.ramal = 201;
    saida.numero = "4832221234";
    saida.inicio = QDateTime(QDate(2026, 12, 18), QTime(9, 8, 7));
    saida.duracao = 65;
    // The copy differs in its type alone, so the E in the first column below can come from nothing
    // else.
    Bilhete entrada = saida;
    entrada.tipo = TipoBilhete::Recebida;
    sim.adicionaBilhete(saida);
    sim.adicionaBilhete(entrada);
    ASSERT_TRUE(sim.abreSerial(col.dispositivo));
    // Each line is 70 bytes with its line feed, and they come without a request because the
    // simulator is in passive mode.
    const QByteArray tudo = col.recebe(2 * 70, 2000);
    const QList<QByteArray> linhas = tudo.split('\n');
    ASSERT_GE(linhas.size(), 2);
    for (const QByteArray& l : linhas.mid(0, 2)) {
        const int cr = int(l.indexOf('\r'));
        EXPECT_GT(cr, 60);
        // simplified() reduces the padding to single spaces, so the check covers order and content
        // but not column widths. The 65 seconds show as 00:01:05.
        const QByteArray campos = l.left(62).simplified();
        EXPECT_TRUE(campos.endsWith("4832221234 09:08:07 00:01:05 18/12/26")) << campos.toStdString();
    }
    EXPECT_EQ(linhas[0].left(7), " 05  20");
    EXPECT_EQ(linhas[1].left(7), "E05  20");
    EXPECT_EQ(sim.contadores().linhasImpressas, 2);
}

TEST(PabxsimSerial, ownPseudoTerminalServesASerialPortOpenedThroughItsLink) {
    QTemporaryDir dir;
    const QString ligacao = dir.filePath("pabx");
    Simulador sim(enquadrado(15));
    sim.geraBilhetes(2);
    ASSERT_FALSE(sim.abrePtyPropria(ligacao).isEmpty());
    ASSERT_TRUE(QFileInfo(ligacao).isSymLink());

    QSerialPort porta(ligacao);
    porta.setBaudRate(9600);
    ASSERT_TRUE(porta.open(QIODevice::ReadWrite)) << porta.errorString().toStdString();
    porta.write(kPedidoBilhetes);
    QByteArray r;
    QElapsedTimer t;
    t.start();
    // QSerialPort fills its buffer from the event loop, which here also drives the simulator, so
    // both ends move forward in this loop.
    while (r.size() < 2 * 32 + 8 && t.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
        r += porta.readAll();
    }
    ASSERT_EQ(r.size(), 2 * 32 + 8);
    EXPECT_EQ(uint8_t(r[5]), 2);

    // Model 15 keeps sending on its own once asked: after the ACK a new ticket goes unasked.
    porta.write(kAck);
    // Lets the ACK leave before the new ticket is added, so that the next block should hold that
    // ticket alone.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    Bilhete b;
    b.numero = "30001234";
    sim.adicionaBilhete(b);
    r.clear();
    t.restart();
    while (r.size() < 32 + 8 && t.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
        r += porta.readAll();
    }
    // 40 bytes is one ticket. A resend of the two earlier ones would have given 72.
    EXPECT_EQ(r.size(), 32 + 8);
    porta.close();
    sim.fecha();
    // Closing the simulator also removes the link it made, so no name is left pointing at a dead
    // terminal.
    EXPECT_FALSE(QFileInfo::exists(ligacao));
}

namespace {

// The ticket blocks of a drain that ACKs every good block and NAKs every bad one, until the
// exchange says it has no tickets (or `maximo` blocks came): '.' for a good check, 'x' for a bad.
QString drenaComChecagensSorteadas(int porCento, quint32 semente, int maximo, Contadores* k) {
    Coletor col;
    Config c = enquadrado();
    c.falhas.fcsRuimPorCento = porCento;
    c.falhas.semente = semente;
    Simulador sim(c);
    // 140 tickets at 7 a block need 20 good blocks, however many bad ones come between them.
    sim.geraBilhetes(140);
    EXPECT_TRUE(sim.abreSerial(col.dispositivo));
    QString blocos;
    // With a bad check on each block the queue would never empty, so the cap is what ends that
    // run.
    for (int i = 0; i < maximo; ++i) {
        col.envia(kPedidoBilhetes);
        const QByteArray q = col.quadro();
        // Ends on the answer that says there are no tickets, and also on a timeout, where the
        // frame is too short to hold a code.
        if (q.size() < 5 || uint8_t(q[4]) == 142)
            break;
        const bool bom = registroFcs(q) == kResiduoFcs;
        blocos += bom ? '.' : 'x';
        col.envia(bom ? kAck : kNak);
    }
    *k = sim.contadores();
    return blocos;
}

} // namespace

// Each block's check is drawn afresh (a resend may come bad again), the same seed draws the same
// run, and the counter says what the line carried.
TEST(PabxsimSerial, drawnBadChecksRepeatWithTheSeedAndAreCounted) {
    Contadores k, outra;
    const QString blocos = drenaComChecagensSorteadas(30, 7, 200, &k);
    EXPECT_EQ(drenaComChecagensSorteadas(30, 7, 200, &outra), blocos);
    // A different seed has to give a different sequence; otherwise the equality above could hold
    // for draws that ignore the seed.
    EXPECT_NE(drenaComChecagensSorteadas(30, 8, 200, &outra), blocos);
    EXPECT_EQ(blocos.count('.'), 20); // 140 tickets, 7 a block
    EXPECT_GT(blocos.count('x'), 0);
    EXPECT_EQ(k.verificacoesRuins, blocos.count('x'));
    EXPECT_EQ(k.naks, blocos.count('x'));
    EXPECT_EQ(k.bilhetesEntregues, 140);

    EXPECT_EQ(drenaComChecagensSorteadas(0, 7, 200, &k), QString(20, '.'));
    // Each block is bad, so the same first block is rejected five times until the cap, and no
    // ticket counts as delivered.
    EXPECT_EQ(drenaComChecagensSorteadas(100, 7, 5, &k), QString(5, 'x'));
    EXPECT_EQ(k.bilhetesEntregues, 0);
}

TEST(PabxsimSerial, periodicDropKillsTheLineForAWhileAndThePendingBlockComesBack) {
    Coletor col;
    Config c = enquadrado();
    // The line drops after one second and stays dead for 300 ms, long enough to send a request
    // into it.
    c.falhas.derrubaACadaS = 1;
    c.falhas.linhaMortaMs = 300;
    Simulador sim(c);
    sim.geraBilhetes(3);
    ASSERT_TRUE(sim.abreSerial(col.dispositivo));
    col.envia(kPedidoBilhetes);
    const QByteArray bloco = col.quadro();
    ASSERT_EQ(bloco.size(), 3 * 32 + 8);
    // Left unacknowledged when the line dies.
    QElapsedTimer t;
    t.start();
    // recebe is called for its event loop: short slices let the timed drop happen and be noticed
    // soon.
    while (sim.contadores().quedas == 0 && t.elapsed() < 3000)
        col.recebe(1, 20);
    ASSERT_EQ(sim.contadores().quedas, 1);
    // Sent into the dead line, so it is lost. The wait of 100 ms is shorter than the outage, so
    // silence here cannot be mistaken for a slow answer.
    col.envia(kPedidoBilhetes);
    EXPECT_TRUE(col.recebe(1, 100).isEmpty());
    // The timer is not restarted, so the same 3 s cover both the drop and the return of the line.
    while (!sim.diario().last().endsWith("the serial line is back") && t.elapsed() < 3000)
        col.recebe(1, 20);
    col.envia(kPedidoBilhetes);
    EXPECT_EQ(col.quadro(), bloco);
    // The request lost in the outage did not count as a resend; just the one after the line came
    // back did.
    EXPECT_EQ(sim.contadores().reenvios, 1);
    EXPECT_EQ(sim.bilhetesPendentes(), 3);
}

TEST(PabxsimPassive, drawnByteLossShortensTheLinesItCounts) {
    Coletor col;
    Config c;
    c.protocolo = Protocolo::Passivo;
    c.intervaloLinhasMs = 1;
    c.falhas.perdeBytesPorCento = 40;
    c.falhas.bytesPerdidos = 4;
    c.falhas.semente = 3;
    Simulador sim(c);
    sim.geraBilhetes(40, 3);
    ASSERT_TRUE(sim.abreSerial(col.dispositivo));
    QByteArray tudo;
    QElapsedTimer t;
    t.start();
    // recebe may return part of a line after its 50 ms, so the pieces are joined and progress is
    // measured by line feeds.
    while (tudo.count('\n') < 40 && t.elapsed() < 5000)
        tudo += col.recebe(70, 50);
    // split leaves one more piece after the last line feed; keeping 40 removes it.
    const QList<QByteArray> linhas = tudo.split('\n').mid(0, 40);
    ASSERT_EQ(linhas.size(), 40);
    int curtas = 0;
    for (const QByteArray& l : linhas) {
        // A whole line is 69 characters without its line feed, and one that lost 4 bytes is 65.
        // The line feed survives the loss, or two lines would run together.
        EXPECT_TRUE(l.size() == 69 || l.size() == 65) << l.size();
        curtas += l.size() == 65;
    }
    EXPECT_GT(curtas, 0);
    EXPECT_LT(curtas, 40);
    // The simulator's own count has to match the short lines seen at this end.
    EXPECT_EQ(sim.contadores().blocosComPerda, curtas);
}
