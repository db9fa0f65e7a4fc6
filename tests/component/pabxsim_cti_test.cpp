// The simulator as the CTI server on loopback, driven by a scripted client in raw bytes.
#include "tools/pabxsim/simulador.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

using namespace pabxsim;

namespace {

QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}

class Cliente {
public:
    explicit Cliente(quint16 porta) {
        s.connectToHost(QHostAddress::LocalHost, porta);
        EXPECT_TRUE(s.waitForConnected(2000));
    }
    void envia(const QByteArray& b) {
        s.write(b);
        s.flush();
    }
    QByteArray recebe(int n, int ms = 2000) {
        QElapsedTimer t;
        t.start();
        while (buf_.size() < n && t.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            buf_ += s.readAll();
        }
        const QByteArray r = buf_.left(n);
        buf_.remove(0, r.size());
        return r;
    }
    // One whole message by its length field.
    QByteArray mensagem(int ms = 2000) {
        const QByteArray cab = recebe(3, ms);
        if (cab.size() < 3)
            return cab;
        return cab + recebe(uint8_t(cab[1]) | (uint8_t(cab[2]) << 8), ms);
    }
    QTcpSocket s;

private:
    QByteArray buf_;
};

const QByteArray kLogin = hex("55 05 00 71 03 31 32 33");
const QByteArray kKeepAlive = hex("55 01 00 72");
const QByteArray kPedidoBilhetes = hex("55 02 00 60 C8");

Config cti(int modelo = 14) {
    Config c;
    c.modelo = modelo;
    c.senhaCti = "123";
    return c;
}

} // namespace

TEST(PabxsimCti, answersOnlyAfterTheLoginAndCountsKeepAlives) {
    Simulador sim(cti());
    sim.geraBilhetes(9);
    ASSERT_TRUE(sim.escutaTcp(0));
    Cliente c(sim.portaTcp());
    c.envia(kPedidoBilhetes);
    EXPECT_TRUE(c.recebe(1, 300).isEmpty());

    c.envia(kLogin);
    c.envia(kKeepAlive);
    c.envia(kKeepAlive);
    c.envia(kPedidoBilhetes);
    QByteArray m = c.mensagem();
    // Type 9, command 200, count 0x87, 7 tickets, then three bytes past the last record so that
    // the length field minus 5 covers exactly the count byte and the records.
    ASSERT_EQ(m.size(), 3 + 3 + 7 * 32 + 3);
    EXPECT_EQ(m.left(6), hex("55 E6 00 09 C8 87"));
    EXPECT_TRUE(sim.contadores().loginVisto);
    EXPECT_EQ(sim.contadores().senhaRecebida, "123");
    EXPECT_EQ(sim.contadores().keepAlives, 2);

    // Tickets over the CTI server are not acknowledged: the next request gets the rest.
    c.envia(kPedidoBilhetes);
    m = c.mensagem();
    EXPECT_EQ(uint8_t(m[5]), 2);
    c.envia(kPedidoBilhetes);
    EXPECT_EQ(c.mensagem(), hex("55 04 00 09 8E 00 00"));
    EXPECT_EQ(sim.bilhetesPendentes(), 0);
}

TEST(PabxsimCti, wrongPasswordGetsErrorFiveAndTheConnectionCloses) {
    Simulador sim(cti());
    ASSERT_TRUE(sim.escutaTcp(0));
    Cliente c(sim.portaTcp());
    c.envia(hex("55 05 00 71 03 39 39 39"));
    EXPECT_EQ(c.mensagem(), hex("55 02 00 0B 05"));
    QElapsedTimer t;
    t.start();
    while (c.s.state() == QAbstractSocket::ConnectedState && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_NE(c.s.state(), QAbstractSocket::ConnectedState);
}

TEST(PabxsimCti, blockReadsWritesAndLineEvents) {
    Simulador sim(cti(15));
    ASSERT_TRUE(sim.escutaTcp(0));
    Cliente c(sim.portaTcp());
    c.envia(kLogin);
    c.envia(hex("55 02 00 60 00"));
    const QByteArray cal = c.mensagem();
    ASSERT_EQ(cal.size(), 5 + 8);
    EXPECT_EQ(cal.left(6), hex("55 0A 00 09 00 15"));

    c.envia(hex("55 05 00 61 16 01 00 51")); // options block 22, one byte
    EXPECT_EQ(c.mensagem(), hex("55 02 00 18 06"));
    EXPECT_EQ(sim.bloco(22), hex("51"));
    c.envia(hex("55 02 00 60 16"));
    EXPECT_EQ(c.mensagem(), hex("55 03 00 09 16 51"));

    sim.enviaEstadoRamal(4, true);
    EXPECT_EQ(c.mensagem(), hex("55 03 00 11 04 01"));
    sim.enviaEstadoLinha(2, 7, false);
    EXPECT_EQ(c.mensagem(), hex("55 06 00 0C 02 07 00 00 00"));
}

TEST(PabxsimCti, droppedConnectionAfterNRequests) {
    Config k = cti();
    k.falhas.derrubaAposPedidos = 1;
    Simulador sim(k);
    ASSERT_TRUE(sim.escutaTcp(0));
    Cliente c(sim.portaTcp());
    c.envia(kLogin);
    c.envia(kPedidoBilhetes);
    EXPECT_EQ(uint8_t(c.mensagem()[4]), 142);
    c.envia(kPedidoBilhetes);
    QElapsedTimer t;
    t.start();
    while (c.s.state() == QAbstractSocket::ConnectedState && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_NE(c.s.state(), QAbstractSocket::ConnectedState);
}

// A late answer holds back the ones after it, so they arrive in the order asked; every answer
// drawn late is counted.
TEST(PabxsimCti, lateAnswersKeepTheOrderTheyWereAskedIn) {
    Config k = cti();
    k.falhas.atrasoPorCento = 50;
    k.falhas.atrasoSorteadoMs = 40;
    k.falhas.semente = 5;
    Simulador sim(k);
    sim.geraBilhetes(70);
    ASSERT_TRUE(sim.escutaTcp(0));
    Cliente c(sim.portaTcp());
    c.envia(kLogin);
    for (int i = 0; i < 10; ++i) {
        c.envia(kPedidoBilhetes);
        c.envia(hex("55 02 00 60 16")); // a block read between the ticket requests
    }
    QList<int> codigos;
    for (int i = 0; i < 20; ++i)
        codigos << int(uint8_t(c.mensagem().leftJustified(5, char(0)).at(4)));
    QList<int> esperados;
    for (int i = 0; i < 10; ++i)
        esperados << 200 << 22;
    EXPECT_EQ(codigos, esperados);
    EXPECT_GT(sim.contadores().respostasAtrasadas, 0);
    EXPECT_LT(sim.contadores().respostasAtrasadas, 20);
    EXPECT_EQ(sim.contadores().bilhetesEntregues, 70);
    EXPECT_EQ(sim.bilhetesPendentes(), 0);
}

// The CTI server counts a block as delivered once written: a late block whose connection went
// first is never written, and its tickets go to the next client.
TEST(PabxsimCti, lateBlockForAClosedConnectionStaysPending) {
    Config k = cti();
    k.falhas.atrasoPorCento = 100;
    k.falhas.atrasoSorteadoMs = 150;
    Simulador sim(k);
    sim.geraBilhetes(7);
    ASSERT_TRUE(sim.escutaTcp(0));
    {
        Cliente c(sim.portaTcp());
        c.envia(kLogin);
        c.envia(kPedidoBilhetes);
        QElapsedTimer t;
        t.start();
        while (sim.contadores().pedidosBilhetes == 0 && t.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(sim.contadores().pedidosBilhetes, 1);
        c.s.abort();
    }
    QElapsedTimer t;
    t.start();
    while (!sim.diario().join('\n').contains("late block for a closed connection") && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(sim.bilhetesPendentes(), 7);
    EXPECT_EQ(sim.contadores().bilhetesEntregues, 0);

    Cliente d(sim.portaTcp());
    d.envia(kLogin);
    d.envia(kPedidoBilhetes);
    const QByteArray m = d.mensagem();
    ASSERT_GE(m.size(), 6);
    EXPECT_EQ(uint8_t(m[5]), 7);
    EXPECT_EQ(sim.contadores().bilhetesEntregues, 7);
    EXPECT_EQ(sim.bilhetesPendentes(), 0);
}
