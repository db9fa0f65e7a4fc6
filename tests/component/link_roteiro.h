/*
 * Plays the far end of the link on the test's own event loop. Arriving bytes go from le() into a
 * buffer, a loop cuts whole messages out of it, and atende() records them and writes the replies,
 * so nothing is answered until something runs the loop, as roda() and ate() do. The serial side
 * builds its frames with the collector's own functions, and both sides take their block sizes from
 * it, so the two ends agree by construction. On the serial side a ticket stays queued until its
 * block is acknowledged.
 */
#pragma once
// Small scripted exchanges for the link's component tests: a pseudo-terminal pair whose master
// side answers block requests and ticket requests, and a loopback CTI server. They answer what
// the tests need and record what the collector sent.
#include "collector/link/comandos.h"
#include "collector/link/crc16.h"
#include "collector/link/quadro_cti.h"
#include "collector/link/quadro_legado.h"
#include "collector/link/quadro_novo.h"
#include "collector/link/transporte.h"
#include "collector/records/pipeline.h"
#include "collector/shell/coletor.h"
#include "platform/espera.h"
#include "platform/relogio.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace kolvane::teste {

inline std::span<const uint8_t> sp(const QByteArray& a) {
    return {reinterpret_cast<const uint8_t*>(a.constData()), size_t(a.size())};
}

// Two decimal digits in one byte, for 0 to 99: 45 becomes 0x45.
inline uint8_t bcd(int v) {
    return uint8_t((v / 10) << 4 | (v % 10));
}

// Calendar data of the exchange: model identifier and the time given.
inline QByteArray calendario(int identificador, const QDateTime& t, size_t tamanho) {
    // `tamanho` must be at least 7, because the first seven bytes are written without a check.
    QByteArray d(int(tamanho), '\0');
    d[0] = char(identificador);
    d[1] = char(bcd(t.time().second()));
    d[2] = char(bcd(t.time().minute()));
    d[3] = char(bcd(t.time().hour()));
    d[4] = char(bcd(t.date().day()));
    d[5] = char(bcd(t.date().month()));
    d[6] = char(bcd(t.date().year() % 100));
    // Qt counts Monday as 1 and Sunday as 7, while this byte has Sunday as 1: Friday gives 5 % 7 +
    // 1 = 6 and Sunday 7 % 7 + 1 = 1.
    if (tamanho > 7)
        d[7] = char(t.date().dayOfWeek() % 7 + 1);
    return d;
}

// One ticket record of `tamanho` bytes whose bytes tell it apart.
inline QByteArray bilhete(int n, int tamanho) {
    // The filler repeats every ten tickets, so the number in the first two bytes, low byte first,
    // is what separates ticket 1 from ticket 11.
    QByteArray b(tamanho, char(0x30 + n % 10));
    b[0] = char(n & 0xFF);
    b[1] = char(n >> 8);
    return b;
}

// The exchange side of a pseudo-terminal pair.
class PabxSerial {
public:
    PabxSerial() {
        char nome[128] = {};
        if (openpty(&mestre_, &escravo_, nome, nullptr, nullptr) != 0)
            return;
        termios t{};
        tcgetattr(escravo_, &t);
        // Raw mode, because a terminal's defaults would echo the bytes, change line ends and hold
        // input back until a line is complete.
        cfmakeraw(&t);
        tcsetattr(escravo_, TCSANOW, &t);
        // le() reads until nothing is left; on a blocking descriptor its last read would hang the
        // event loop.
        fcntl(mestre_, F_SETFL, fcntl(mestre_, F_GETFL) | O_NONBLOCK);
        caminho = QString::fromLocal8Bit(nome);
        notificador_ = std::make_unique<QSocketNotifier>(mestre_, QSocketNotifier::Read);
        QObject::connect(notificador_.get(), &QSocketNotifier::activated, [this] { le(); });
    }
    ~PabxSerial() {
        notificador_.reset();
        if (mestre_ >= 0)
            ::close(mestre_);
        if (escravo_ >= 0)
            ::close(escravo_);
    }

    QString caminho;
    int modelo = 14;         // model reported in the calendar (identifier 20 for 14, 21 for 15)
    bool novo = true;        // framed (true) or legacy protocol
    bool silencioso = false; // answers nothing
    QDateTime relogio = QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0));
    std::deque<QByteArray> bilhetes; // tickets waiting in the exchange's buffer
    int corrompeBloco = -1;          // 0-based index of the ticket block sent once with a bad FCS

    std::vector<int> pedidosBloco; // codes of the block requests received
    int pedidosBilhetes = 0;
    std::vector<bool> confirmacoes;      // ACK (true) / NAK (false) of the ticket blocks, in order
    std::vector<qint64> instantesPedido; // ms of each ticket request since the first
    QByteArray recebidoBruto;            // every byte the collector wrote

    void escreve(const QByteArray& b) {
        if (!b.isEmpty())
            (void)::write(mestre_, b.constData(), size_t(b.size()));
    }
    void escreveLinha(const QByteArray& linha) { escreve(linha); }

    Variante variante() const { return Variante{modelo, novo, false}; }
    int tamanhoRegistro() const {
        Configuracao k;
        k.ModeloPABX = modelo;
        k.ProtocoloNovo = novo;
        return TamanhoBilhete(k);
    }
    int porBloco() const { return tamanhoRegistro() == 32 ? 7 : 15; }

private:
    void le() {
        char b[4096];
        for (;;) {
            const ssize_t n = ::read(mestre_, b, sizeof b);
            if (n <= 0)
                break;
            recebidoBruto.append(b, int(n));
            buffer_.append(b, int(n));
        }
        trata();
    }

    void trata() {
        for (;;) {
            if (buffer_.isEmpty())
                return;
            const auto* q = reinterpret_cast<const uint8_t*>(buffer_.constData());
            if (novo) {
                if (q[0] != 0xFF) {
                    buffer_.remove(0, 1);
                    continue;
                }
                if (buffer_.size() < 3)
                    return;
                // The length counts type, code and data; the start byte, the length itself and the
                // FCS add 5. FF 02 00 08 C8 DF 87 has length 2, so it is 7 bytes long and carries
                // no data.
                const int total = int(q[1] | (q[2] << 8)) + 5;
                if (buffer_.size() < total)
                    return;
                const QByteArray quadro = buffer_.left(total);
                buffer_.remove(0, total);
                // A damaged frame is already out of the buffer and gets no reply, so the collector
                // sees only silence.
                if (!FcsValido(sp(quadro)))
                    continue;
                atende(uint8_t(quadro[3]), uint8_t(quadro[4]), quadro.mid(5, total - 7));
            } else {
                if (q[0] == 0xFE || q[0] == 0xFF) {
                    if (buffer_.size() < 5)
                        return;
                    const QByteArray quadro = buffer_.left(5);
                    buffer_.remove(0, 5);
                    if (q[0] == 0xFE)
                        atende(8, uint8_t(quadro[3]), {});
                    else
                        atende(9, 255, quadro.mid(3, 1));
                } else {
                    buffer_.remove(0, 1);
                }
            }
        }
    }

    void atende(uint8_t tipo, uint8_t codigo, const QByteArray& dados) {
        if (silencioso)
            return;
        const Variante v = variante();
        if (codigo == 255 && tipo == 9 && dados.size() == 1) {
            const bool ack = dados[0] == char(6);
            // An answer counts only while a block is outstanding. An ACK removes the tickets of
            // that block; a NAK leaves them at the front, so the next request sends them again.
            // Clearing the count keeps a second ACK from removing tickets that were not sent.
            if (enviado_ > 0) {
                confirmacoes.push_back(ack);
                if (ack)
                    for (int i = 0; i < enviado_ && !bilhetes.empty(); ++i)
                        bilhetes.pop_front();
                enviado_ = 0;
            }
            return;
        }
        if (codigo == CodigoPedidoBilhetes(v) && tipo == 8) {
            if (pedidosBilhetes == 0)
                cronometro_.start();
            instantesPedido.push_back(cronometro_.elapsed());
            ++pedidosBilhetes;
            enviaBilhetes();
            return;
        }
        if (tipo != 8)
            return;
        pedidosBloco.push_back(codigo);
        QByteArray d(int(TamanhoDados(v, codigo)), '\0');
        if (codigo == 0) {
            const int id = modelo == 14 ? 20 : modelo == 15 ? 21 : modelo;
            d = calendario(id, relogio, size_t(d.size()));
        }
        if (codigo == 22 || codigo == 21 || codigo == 14)
            d.fill(char(0x41)); // originated and received ticketing on
        escreve(novo ? MontaBlocoNovo(codigo, sp(d)) : MontaQuadroLegado(codigo, sp(d)));
    }

    void enviaBilhetes() {
        const int n = int(qMin<size_t>(bilhetes.size(), size_t(porBloco())));
        // An empty buffer is answered with a bare control frame in the framed protocol, but with a
        // block of count 0 in the legacy one.
        if (novo && n == 0) {
            escreve(MontaRequisicaoNova(142));
            return;
        }
        QByteArray d;
        // The low bits carry the count and 0x80 says that more are waiting: ten tickets at seven a
        // block give 0x87 and then, after the ACK, 0x03.
        d.append(char(n | (int(bilhetes.size()) > n ? 0x80 : 0)));
        for (int i = 0; i < n; ++i)
            d.append(bilhetes[size_t(i)]);
        const uint8_t c = CodigoPedidoBilhetes(variante());
        QByteArray q = novo ? MontaBlocoNovo(c, sp(d)) : MontaQuadroLegado(c, sp(d));
        // The index grows with each block sent, so a resend has a new one and goes out intact; -1
        // matches none.
        if (blocosEnviados_++ == corrompeBloco)
            q[q.size() - 1] = char(q[q.size() - 1] ^ 0x5A);
        enviado_ = n;
        escreve(q);
    }

    // The slave end stays open here too, so the master sees no hang-up when the collector closes
    // its own descriptor.
    int mestre_ = -1, escravo_ = -1;
    std::unique_ptr<QSocketNotifier> notificador_;
    QByteArray buffer_;
    int enviado_ = 0;
    int blocosEnviados_ = 0;
    QElapsedTimer cronometro_;
};

// A CTI server on 127.0.0.1: checks the login, answers 0x60 requests with 0x09 data messages.
class ServidorCTI {
public:
    ServidorCTI() {
        // Port 0 takes a free port, which the tests read back from `servidor`.
        servidor.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&servidor, &QTcpServer::newConnection, [this] {
            // A new connection replaces the previous one here; the server object owns the sockets.
            cliente = servidor.nextPendingConnection();
            QObject::connect(cliente, &QTcpSocket::readyRead, [this] { le(); });
            if (fechaAoConectar)
                QTimer::singleShot(300, cliente, [this] { cliente->abort(); });
        });
    }
    QTcpServer servidor;
    QTcpSocket* cliente = nullptr;
    int modelo = 15;
    QByteArray login; // the login message received
    int keepAlives = 0;
    std::vector<int> pedidosBloco;
    int pedidosBilhetes = 0;
    bool antesDoLogin = false;    // a request arrived before the login
    bool fechaAoConectar = false; // drops each connection 300 ms after accepting it

    void envia(const QByteArray& m) {
        if (cliente)
            cliente->write(m);
    }
    static QByteArray dados(uint8_t codigo, const QByteArray& d) {
        QByteArray m;
        // The length covers type, code and data: 65 data bytes give 67, sent as 43 00.
        const int l = int(d.size()) + 2;
        m.append(char(0x55));
        m.append(char(l & 0xFF));
        m.append(char(l >> 8));
        m.append(char(0x09));
        m.append(char(codigo));
        m.append(d);
        return m;
    }

private:
    void le() {
        buffer_.append(cliente->readAll());
        while (buffer_.size() >= 3) {
            // The length leaves out the start byte and its own two bytes, so a login of length 5
            // is 8 bytes long. There is no checksum and no search for 0x55: messages must follow
            // each other without stray bytes.
            const int total = int(uint8_t(buffer_[1]) | (uint8_t(buffer_[2]) << 8)) + 3;
            if (buffer_.size() < total)
                return;
            const QByteArray m = buffer_.left(total);
            buffer_.remove(0, total);
            atende(m);
        }
    }
    void atende(const QByteArray& m) {
        const uint8_t tipo = uint8_t(m[3]);
        if (tipo == 0x71) {
            login = m;
            return;
        }
        if (tipo == 0x72) {
            ++keepAlives;
            return;
        }
        if (tipo != 0x60)
            return;
        if (login.isEmpty())
            antesDoLogin = true;
        const uint8_t codigo = uint8_t(m[4]);
        const Variante v{modelo, false, true};
        // Only counted: the test decides when tickets arrive and sends them itself with envia().
        if (codigo == CodigoPedidoBilhetes(v)) {
            ++pedidosBilhetes;
            return;
        }
        pedidosBloco.push_back(codigo);
        QByteArray d(int(TamanhoDados(v, codigo)), '\0');
        // Reads the process clock, while PabxSerial has a `relogio` of its own that a test can
        // set.
        if (codigo == 0)
            d = calendario(modelo == 15 ? 21 : modelo, Agora(), size_t(d.size()));
        if (codigo == 22)
            d.fill(char(0x41));
        envia(dados(codigo, d));
    }
    QByteArray buffer_;
};

// Runs the event loop for `ms` milliseconds.
inline void roda(int ms) {
    Espera(ms, nullptr, nullptr);
}
// Ends early once `f` holds, so `ms` is a limit and not a fixed delay.
inline bool ate(int ms, const std::function<bool()>& f) {
    return Espera(ms, f, nullptr);
}

} // namespace kolvane::teste
