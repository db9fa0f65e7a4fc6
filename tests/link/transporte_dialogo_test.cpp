// The serial and the CTI dialogues over a scripted transport: what goes out, in which order, and
// what the link makes of what comes back.
#include "collector/link/comandos.h"
#include "collector/link/quadro.h"
#include "collector/link/quadro_cti.h"
#include "collector/link/quadro_novo.h"
#include "collector/link/transporte.h"
#include "platform/espera.h"
#include "support/coletor_teste.h"
#include "support/transporte_roteirizado.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// The span points into the array without copying it, so the array must outlive its use. A
// temporary is good only until the end of the full expression that makes it.
std::span<const uint8_t> sp(const QByteArray& a) {
    return {reinterpret_cast<const uint8_t*>(a.constData()), size_t(a.size())};
}

// With a null condition this serves as a plain pause of the given time.
bool ate(int ms, const std::function<bool()>& pronto) {
    return Espera(ms, pronto, nullptr);
}

// A collector whose serial and CTI links both run over scripted transports.
struct Enlaces : ColetorTeste {
    std::shared_ptr<TransporteRoteirizado> serial = std::make_shared<TransporteRoteirizado>();
    std::shared_ptr<TransporteRoteirizado> cti = std::make_shared<TransporteRoteirizado>();
    explicit Enlaces(bool viaCTI, int modelo = 14) {
        c.cfg.ModeloPABX = modelo;
        c.cfg.ProtocoloNovo = true;
        c.cfg.ViaZUNI = viaCTI;
        cti->conecta = true;
        c.enlace.serial = serial;
        c.enlace.cti = cti;
    }
    // Follows the current configuration, not the transport the link was opened with. A test that
    // changes ViaZUNI while the link is up has to name the transport itself.
    TransporteRoteirizado& usado() { return c.cfg.ViaZUNI ? *cti : *serial; }
    // Opened, and over CTI connected with the login sent.
    void abre() {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(AbreComunicacao(c));
        if (c.cfg.ViaZUNI)
            ASSERT_TRUE(ate(3000, [&] { return c.enlace.LoginEnviado; }));
    }
};

// The length counts the type and the code besides the data, low byte first: 300 data bytes give
// 302, sent as 2E 01.
QByteArray mensagemDados(uint8_t codigo, const QByteArray& dados) {
    QByteArray m;
    m.append(char(InicioMensagemCTI));
    m.append(char((dados.size() + 2) & 0xFF));
    m.append(char((dados.size() + 2) >> 8));
    m.append(char(TipoCTIDados));
    m.append(char(codigo));
    return m + dados;
}

} // namespace

TEST(Dialogo, aBlockIsReadOverEitherLinkWithTheRequestAfterTheLogin) {
    for (const bool viaCTI : {false, true}) {
        SCOPED_TRACE(viaCTI ? "CTI" : "serial");
        Enlaces k(viaCTI);
        const Variante v = VarianteDe(k.c.cfg);
        const uint8_t codigo = BlocosDe(v, Operacao::OpcoesBilhetagem).primeiro;
        const size_t n = TamanhoDados(v, codigo);
        ASSERT_GE(n, 1u);
        QByteArray dados(qsizetype(n), '\0');
        dados[0] = char(0x5A);
        const QByteArray pedido = EnviaComando(v, codigo);
        // Only the exact request is answered. The login gets an empty reply, so a wrong or missing
        // request makes the read fail.
        k.usado().responde = [&](const QByteArray& q) {
            if (q != pedido)
                return QByteArray();
            return viaCTI ? mensagemDados(codigo, dados) : MontaBlocoNovo(codigo, sp(dados));
        };
        // The reply arrives five bytes at a time, so the link has to join the pieces before it can
        // parse them.
        k.usado().pedaco = 5;
        // Over CTI the read starts at once: it must hold its request until the login is out.
        ASSERT_TRUE(AbreComunicacao(k.c));
        ASSERT_TRUE(LeBloco(k.c, codigo, TamanhoDados(v, codigo, true)));
        // The first data byte lands at index 0, which shows that the envelope was removed on both
        // links.
        EXPECT_EQ(k.c.DadosBloco[0], 0x5A);
        const std::vector<QByteArray>& enviados = k.usado().enviados;
        ASSERT_FALSE(enviados.empty());
        EXPECT_EQ(enviados.back(), pedido);
        if (viaCTI) {
            ASSERT_EQ(enviados.size(), 2u);
            // Byte 3 is the message type. With exactly two messages sent and the request last, the
            // login must have gone first.
            EXPECT_EQ(uint8_t(enviados[0][3]), TipoCTILogin);
        }
        EXPECT_TRUE((viaCTI ? k.serial : k.cti)->enviados.empty());
    }
}

TEST(Dialogo, aSerialTicketFrameIsAnsweredByWhatArrivedWholeAndSound) {
    QByteArray semBilhetes = MontaRequisicaoNova(cmd::SemBilhetes);
    // One leading byte with the value 1, then a single 32-byte record, the size used by framed
    // models.
    QByteArray dados(1 + 32, '\x31');
    dados[0] = char(1);
    QByteArray estragado = MontaBlocoNovo(cmd::Bilhetes, sp(dados));
    // Changing the last byte damages the FCS alone, so the frame arrives with its full length and
    // is refused by the check.
    estragado[estragado.size() - 1] = char(estragado[estragado.size() - 1] ^ 0x01);
    struct Caso {
        const char* nome;
        QByteArray chega;
        bool aceito;
    } casos[] = {{"no tickets", semBilhetes, true}, {"a ticket frame failing its check", estragado, false}};
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        Enlaces k(false);
        k.abre();
        k.serial->pedaco = 3;
        k.serial->Chega(caso.chega);
        ASSERT_TRUE(ate(2000, [&] { return !k.serial->enviados.empty(); }));
        // The extra wait gives a second, unwanted answer time to appear before the count is
        // checked.
        ate(50, nullptr);
        ASSERT_EQ(k.serial->enviados.size(), 1u);
        EXPECT_EQ(k.serial->enviados[0], MontaConfirmacao(VarianteDe(k.c.cfg), caso.aceito));
        // The response counts as received even when the frame was rejected; acceptance shows only
        // in the confirmation sent back.
        EXPECT_TRUE(k.c.enlace.RespostaRecebida);
    }
}

TEST(Dialogo, theLinkKeepsTheTransportItOpenedWithUntilItOpensAgain) {
    Enlaces k(false);
    k.abre();
    k.c.cfg.ViaZUNI = true; // changed by the configuration while the serial link is up
    EXPECT_TRUE(EnviaBytes(k.c, QByteArray("\x01", 1)));
    EXPECT_EQ(k.serial->enviados.size(), 1u);
    EXPECT_TRUE(k.cti->enviados.empty());
    // No ticket frame is acknowledged over CTI; this link is still serial.
    Confirma(k.c, true, false);
    // The second message on the serial transport is the confirmation. Had the link looked at the
    // changed setting, nothing would have been sent.
    EXPECT_EQ(k.serial->enviados.size(), 2u);

    FechaComunicacao(k.c);
    EXPECT_FALSE(k.serial->Aberto());
    ASSERT_FALSE(k.serial->dtr.empty());
    // The last DTR change on closing must be to low.
    EXPECT_FALSE(k.serial->dtr.back());
    EXPECT_EQ(k.cti->aberturas, 0);

    ASSERT_TRUE(AbreComunicacao(k.c));
    // Opening is the point where the new setting takes effect, so the CTI transport is opened once
    // and the serial one is not opened again.
    EXPECT_EQ(k.cti->aberturas, 1);
    EXPECT_EQ(k.serial->aberturas, 1);
    EXPECT_FALSE(EnviaBytes(k.c, QByteArray("\x02", 1))); // the socket is not connected yet
    EXPECT_EQ(k.serial->enviados.size(), 2u);
}

TEST(Dialogo, onlyACtiConnectionLostWhileUpAsksForTheReconnection) {
    struct Caso {
        const char* nome;
        bool perdidaPeloServidor;
        bool reabre;
    } casos[] = {{"dropped by the server", true, true}, {"closed by the collector", false, false}};
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        Enlaces k(true);
        k.abre();
        // The flag is set by hand in both cases, so the only difference between them is who ended
        // the connection.
        k.c.est.EnlaceAtivo = true;
        if (caso.perdidaPeloServidor)
            k.cti->Cai();
        else
            FechaComunicacao(k.c);
        EXPECT_FALSE(k.c.enlace.SocketZUNIAtivo);
        EXPECT_EQ(k.c.est.PedidoReabrir, caso.reabre);
    }
}

TEST(Dialogo, whatTheCtiServerWroteBeforeDroppingTheConnectionIsStillTaken) {
    Enlaces k(true);
    k.abre();
    k.c.est.EnlaceAtivo = true;
    k.c.enlace.RespostaRecebida = false;
    k.cti->Chega(QByteArray::fromHex("550400098e0000"));
    // The drop follows the arrival with no wait between them, so the message is still unprocessed
    // when the connection goes. Discarding the buffer on a drop would lose it.
    k.cti->Cai();
    ASSERT_TRUE(ate(1000, [&] { return k.c.enlace.RespostaRecebida; }));
    EXPECT_TRUE(k.c.est.PedidoReabrir);
}

TEST(Dialogo, aCtiAcknowledgementSplitAcrossArrivalsEndsTheWaitOnce) {
    for (const uint8_t estado : {uint8_t(6), uint8_t(0x15)}) {
        SCOPED_TRACE(int(estado));
        Enlaces k(true);
        k.abre();
        const QByteArray confirmacao = QByteArray::fromHex("55020018") + QByteArray(1, char(estado));
        k.cti->pedaco = 1;
        // Set only after opening, so the login does not receive this acknowledgement.
        k.cti->responde = [&](const QByteArray&) { return confirmacao; };
        const QByteArray quadro = MontaBlocoCTI(3, sp(QByteArray(4, '\0')));
        // True means that an answer arrived, not that it was favourable: it is returned for status
        // 6 and for 0x15 alike. Callers find the status in EstadoCTI.
        EXPECT_TRUE(EnviaQuadro(k.c, true, quadro));
        EXPECT_EQ(k.c.enlace.EstadoCTI, estado);
        // Nothing may stay in the buffer, or leftover bytes would be taken as the start of the
        // next message.
        EXPECT_TRUE(k.c.enlace.RxCTI.isEmpty());
    }
}

TEST(Dialogo, aPassiveLineHoldsDtrLowWhileItsLineIsTaken) {
    Enlaces k(false);
    k.c.cfg.ColetaAtiva = false;
    k.c.cfg.DuracaoDTR = 0;
    k.abre();
    EXPECT_EQ(k.serial->dtr, std::vector<bool>({true}));
    k.serial->pedaco = 16;
    // The carriage return is byte 62 of 72, inside the fourth piece of 16, which also brings the
    // first two B's. They must survive the taking of the line.
    k.serial->Chega(QByteArray(61, 'A') + '\r' + QByteArray(10, 'B'));
    ASSERT_TRUE(ate(2000, [&] { return k.c.reg.Linhas.Quantidade() == 1; }));
    // High from the opening, low while the line is taken, then high again.
    EXPECT_EQ(k.serial->dtr, std::vector<bool>({true, false, true}));
    // The ten B's have no carriage return yet, so they stay buffered as the beginning of the next
    // line.
    EXPECT_EQ(k.c.enlace.RxPassiva.Contagem(), 10);
    EXPECT_TRUE(k.serial->enviados.empty());
}
