/*
 * Plays the exchange's side of a serial line or CTI connection: it answers block reads and writes,
 * hands over queued tickets and injects the configured faults. Serial bytes gather in entrada, are
 * cut into frames and lead to a read, a write, a ticket block or an acknowledgement. Answers pass
 * through envia, which may hold them back, and then enviaAgora, which prefers a CTI client to the
 * serial line. Tickets wait in fila: polled serial lines drop them after the block went out, CTI
 * moves them out with the block, and the Arvo family prints one per timer tick. Timers and
 * notifiers drive it, so it needs a running event loop.
 */
#include "tools/pabxsim/simulador.h"

#include "platform/bytes.h"
#include "tools/pabxsim/blocos.h"
#include "tools/pabxsim/quadros.h"
#include "tools/pabxsim/simulador_estado.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <random>
#include <termios.h>
#include <unistd.h>

namespace pabxsim {

namespace {

// Packs the last two decimal digits, tens in the high nibble: 47 becomes 0x47, and 2024 would
// become 0x24. Expects a value that is not negative.
uint8_t bcd(int v) {
    return uint8_t(((v / 10) % 10) << 4 | (v % 10));
}
// 0x47 gives back 47. Nothing is rejected here; aceitaEscrita leaves it to QDateTime::isValid to
// turn down an impossible date or time.
int deBcd(uint8_t b) {
    return (b >> 4) * 10 + (b & 0x0F);
}

} // namespace

Simulador::Simulador(Config config, QObject* parent)
    : QObject(parent), e_(std::make_unique<Estado>()), config_(std::move(config)) {
    // The rest of the class calls relogio without testing it, so an empty one has to be filled in
    // here.
    if (!config_.relogio)
        config_.relogio = [] { return QDateTime::currentDateTime(); };
    // This tests whether the option was set at all: an explicit false stays false, and only an
    // unset one follows the model and protocol.
    if (!config_.envioContinuo)
        config_.envioContinuo = config_.modelo == 15 && config_.protocolo == Protocolo::Enquadrado;
    e_->continuo = new QTimer(this);
    e_->continuo->setSingleShot(true);
    connect(e_->continuo, &QTimer::timeout, this, &Simulador::empurraContinuo);
    e_->impressao = new QTimer(this);
    connect(e_->impressao, &QTimer::timeout, this, &Simulador::imprimeLinha);
    e_->taxa = new QTimer(this);
    // Qt's default coarse timers may be off by some 5 percent, which would distort the simulated
    // line rate.
    e_->taxa->setTimerType(Qt::PreciseTimer);
    connect(e_->taxa, &QTimer::timeout, this, &Simulador::escreveSerial);
    // The fault draws have their own seeded generator, so the same seed and the same order of
    // draws bring the same faults.
    e_->sorteio.seed(config_.falhas.semente);
    e_->liberacao = new QTimer(this);
    e_->liberacao->setSingleShot(true);
    e_->liberacao->setTimerType(Qt::PreciseTimer);
    connect(e_->liberacao, &QTimer::timeout, this, &Simulador::liberaAtrasadas);
    e_->relogioSaida.start();
    e_->queda = new QTimer(this);
    connect(e_->queda, &QTimer::timeout, this, &Simulador::quedaPeriodica);
    e_->volta = new QTimer(this);
    e_->volta->setSingleShot(true);
    connect(e_->volta, &QTimer::timeout, this, [this] {
        // Lowering the flag is all it takes: the descriptor stayed open and was still read during
        // the outage.
        e_->linhaCaida = false;
        registra("the serial line is back");
    });
}

Simulador::~Simulador() {
    // The QObject parent frees the timers, but the descriptors and the link on disk need fecha.
    fecha();
}

Familia Simulador::familia() const {
    return familiaDe(config_.protocolo, config_.modelo);
}

int Simulador::tamanhoBilhete() const {
    // Only 16 and 32 override the size; with any other value the family and model decide.
    if (config_.tamanhoBilhete == 16 || config_.tamanhoBilhete == 32)
        return config_.tamanhoBilhete;
    return tamanhoBilheteDe(familia(), config_.modelo);
}

void Simulador::registra(const QString& texto) {
    // Log times come from the real clock, not from config_.relogio, so they stay usable when the
    // exchange's clock is set elsewhere. The diary drops its oldest line when full, while evento
    // still carries each one.
    const QString l = QDateTime::currentDateTime().toString("hh:mm:ss.zzz ") + texto;
    diario_.append(l);
    if (diario_.size() > kMaxQuadrosGuardados)
        diario_.removeFirst();
    emit evento(l);
}

// ---------------------------------------------------------------- serial line

static bool preparaFd(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        // Raw mode is essential for binary frames: a terminal in its usual mode echoes, translates
        // line ends and treats 0x04, the last byte of a legacy frame, as end of file. CLOCAL
        // ignores the modem lines and CREAD enables the receiver.
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        tcsetattr(fd, TCSANOW, &t);
    }
    // recebeSerial reads until the descriptor has nothing left; on a blocking one that last read
    // would freeze the event loop.
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool Simulador::abreSerial(const QString& dispositivo) {
    fecha();
    // O_NOCTTY keeps the device from becoming the process's controlling terminal, and O_NONBLOCK
    // keeps open from waiting for a carrier.
    const int fd = ::open(QFile::encodeName(dispositivo).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        registra("cannot open " + dispositivo + ": " + QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    usaDescritor(fd, dispositivo);
    return true;
}

// Takes ownership of fd, which fecha closes later. Any earlier line must be closed before the
// call, because the descriptor and both notifiers are overwritten without being released; both
// callers run fecha first.
void Simulador::usaDescritor(int fd, const QString& nome) {
    preparaFd(fd);
    e_->fd = fd;
    e_->leitura = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(e_->leitura, &QSocketNotifier::activated, this, &Simulador::recebeSerial);
    e_->escrita = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    // An idle descriptor is nearly always writable, so the notifier would fire without pause;
    // escreveSerial enables it only while bytes are left over.
    e_->escrita->setEnabled(false);
    connect(e_->escrita, &QSocketNotifier::activated, this, &Simulador::escreveSerial);
    // With a rate limit this timer does the writing: 100 ticks a second, each sending a hundredth
    // of the rate.
    if (config_.bytesPorSegundo > 0)
        e_->taxa->start(10);
    e_->linhaCaida = false;
    if (config_.falhas.derrubaACadaS > 0)
        e_->queda->start(config_.falhas.derrubaACadaS * 1000);
    registra(QString("serial line open on %1, family %2, model %3")
                 .arg(nome, nomeFamilia(familia()))
                 .arg(config_.modelo));
    // This family prints without being asked, one ticket per interval. The minimum of 1 ms avoids
    // a zero timer, which would fire on each pass of the event loop.
    if (familia() == Familia::Arvo)
        e_->impressao->start(qMax(1, config_.intervaloLinhasMs));
}

// Returns the slave's path, which the collector opens, while the simulator works on the master.
QString Simulador::abrePtyPropria(const QString& ligacao) {
    fecha();
    int mestre = -1, escravo = -1;
    char nome[256] = {0};
    if (openpty(&mestre, &escravo, nome, nullptr, nullptr) != 0) {
        registra("openpty failed");
        return {};
    }
    preparaFd(escravo);
    const QString caminho = QString::fromLocal8Bit(nome);
    usaDescritor(mestre, "the master of " + caminho);
    // Keeping the slave open here means the master does not report EIO whenever the collector
    // closes its own end. fecha closes both.
    e_->fdPar = escravo;
    if (!ligacao.isEmpty()) {
        QDir().mkpath(QFileInfo(ligacao).absolutePath());
        // QFile::link does not replace an existing name, so a link left by an earlier run has to
        // go first.
        QFile::remove(ligacao);
        if (!QFile::link(caminho, ligacao)) {
            registra("cannot make the link " + ligacao);
            return {};
        }
        // Remembered only once the link exists, so fecha removes nothing it did not create.
        e_->ligacao = ligacao;
    }
    registra("pseudo-terminal for the collector: " + caminho);
    return caminho;
}

// May be called repeatedly: each handle goes back to its empty value once released. Timers stop
// first so that none fires on a line being taken down.
void Simulador::fecha() {
    e_->impressao->stop();
    e_->continuo->stop();
    e_->taxa->stop();
    e_->queda->stop();
    e_->volta->stop();
    e_->liberacao->stop();
    // Answers still held back were never sent: their tickets stay in the buffer.
    while (!e_->atrasadas.empty()) {
        // Going from the newest answer to the oldest keeps the ticket order: with t1 and t2 in the
        // first answer, t3 in the second and t4 still queued, the queue ends as t1, t2, t3, t4.
        devolveBilhetes(e_->atrasadas.back().bilhetes);
        e_->atrasadas.pop_back();
    }
    // The notifiers go before the descriptors are closed, since they must not watch a closed
    // number that the system may hand out again.
    delete e_->leitura;
    e_->leitura = nullptr;
    delete e_->escrita;
    e_->escrita = nullptr;
    if (e_->fd >= 0)
        ::close(e_->fd);
    if (e_->fdPar >= 0)
        ::close(e_->fdPar);
    e_->fd = e_->fdPar = -1;
    if (!e_->ligacao.isEmpty())
        QFile::remove(e_->ligacao);
    e_->ligacao.clear();
    if (e_->cliente)
        e_->cliente->abort();
    delete e_->servidor;
    e_->servidor = nullptr;
}

// Drains the descriptor and then parses once, so a frame split over several reads joins up in
// entrada. The 1500 ms limit is checked only when new bytes arrive: a stale half frame stays in
// the buffer until then.
void Simulador::recebeSerial() {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(e_->fd, buf, sizeof buf);
        if (n > 0) {
            // A frame left half-sent for long is abandoned, as the exchange's own receiver does.
            if (e_->ultimoByte.isValid() && e_->ultimoByte.elapsed() > 1500 && !e_->entrada.isEmpty()) {
                registra(QString("dropped %1 stale bytes").arg(e_->entrada.size()));
                e_->entrada.clear();
            }
            e_->ultimoByte.start();
            e_->entrada.append(buf, int(n));
            continue;
        }
        // Running out of data is the normal way out. A return of 0 and any other error both count
        // as a closed line.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            break;
        // The other side closed (EIO on a pseudo-terminal): stop listening until reopened.
        if (e_->leitura)
            e_->leitura->setEnabled(false);
        registra("serial line closed by the other side");
        // A hung-up descriptor keeps reporting itself readable, so the notifier rests for 200 ms
        // to avoid a busy loop. The pointer is tested again because fecha may have deleted the
        // notifier meanwhile.
        QTimer::singleShot(200, this, [this] {
            if (e_->leitura)
                e_->leitura->setEnabled(true);
        });
        break;
    }
    trataBufferSerial();
}

// Called by enviaAgora, by the write notifier and by the rate timer; which of them drives it
// depends on bytesPorSegundo.
void Simulador::escreveSerial() {
    if (e_->fd < 0 || e_->saida.isEmpty()) {
        if (e_->escrita)
            e_->escrita->setEnabled(false);
        return;
    }
    int quanto = int(e_->saida.size());
    // At 960 bytes a second each 10 ms tick sends 9 bytes. The minimum of 1 keeps rates below 100
    // moving.
    if (config_.bytesPorSegundo > 0)
        quanto = qMin(quanto, qMax(1, config_.bytesPorSegundo / 100));
    const ssize_t n = ::write(e_->fd, e_->saida.constData(), size_t(quanto));
    // A partial or refused write leaves the rest in saida for the next call.
    if (n > 0)
        e_->saida.remove(0, int(n));
    if (e_->escrita)
        e_->escrita->setEnabled(!e_->saida.isEmpty() && config_.bytesPorSegundo <= 0);
}

void Simulador::enviaAgora(const QByteArray& bytes) {
    if (e_->cliente) {
        e_->cliente->write(bytes);
        return;
    }
    // Bytes for a dead line are discarded, not queued, so old answers do not turn up when it comes
    // back.
    if (e_->fd < 0 || e_->linhaCaida)
        return;
    e_->saida += bytes;
    if (config_.bytesPorSegundo <= 0)
        escreveSerial();
}

bool Simulador::sorteia(int porCento) {
    // Percentages of 0 or less and of 100 or more are settled without a draw, so they do not
    // advance the generator. With 30, the draws 0 to 29 succeed.
    if (porCento <= 0)
        return false;
    return porCento >= 100 || std::uniform_int_distribution<int>(0, 99)(e_->sorteio) < porCento;
}

// Sends at once or queues the answer with a due time. Tickets passed along travel with the bytes:
// they count as delivered when the answer goes out, and can return to the queue if it never does.
void Simulador::envia(const QByteArray& bytes, std::vector<Bilhete> bilhetes) {
    const Falhas& f = config_.falhas;
    int atraso = 0;
    if (f.atrasoRespostaMs > 0 && e_->pedidosVistos >= f.atrasoAPartirDoPedido)
        atraso = f.atrasoRespostaMs;
    if (f.atrasoSorteadoMs > 0 && sorteia(f.atrasoPorCento)) {
        // A drawn delay can lengthen the fixed one but not shorten it.
        atraso = qMax(atraso, f.atrasoSorteadoMs);
        registra(QString("answer held back %1 ms (fault)").arg(atraso));
    }
    if (atraso > 0)
        ++contadores_.respostasAtrasadas;
    if (atraso == 0 && e_->atrasadas.empty()) {
        enviaAgora(bytes);
        contadores_.bilhetesEntregues += int(bilhetes.size());
        return;
    }
    // An answer never overtakes one held back before it, as on a real line.
    qint64 quando = e_->relogioSaida.elapsed() + atraso;
    // If A is due at 1500 and B arrives at 1100 with no delay of its own, B also gets 1500. Due
    // times therefore never decrease along the queue.
    if (!e_->atrasadas.empty())
        quando = qMax(quando, e_->atrasadas.back().quando);
    // These tickets have already left fila; this count keeps them visible in bilhetesPendentes.
    e_->bilhetesEmVoo += int(bilhetes.size());
    e_->atrasadas.push_back({quando, bytes, e_->geracao, std::move(bilhetes)});
    // A running timer is already set for the front answer, which is due no later than this one.
    if (!e_->liberacao->isActive())
        e_->liberacao->start(int(qMax<qint64>(0, e_->atrasadas.front().quando - e_->relogioSaida.elapsed())));
}

void Simulador::liberaAtrasadas() {
    // Due times never decrease, so the front is the only one to look at; the loop ends at the
    // first answer not yet due, and the timer is set again for it.
    while (!e_->atrasadas.empty() && e_->atrasadas.front().quando <= e_->relogioSaida.elapsed()) {
        Estado::Atrasada a = std::move(e_->atrasadas.front());
        e_->atrasadas.pop_front();
        e_->bilhetesEmVoo -= int(a.bilhetes.size());
        if (a.geracao != e_->geracao) {
            // Its connection is gone: what it carried was never delivered.
            if (!a.bilhetes.empty())
                registra(QString("a late block for a closed connection: its %1 tickets stay pending")
                             .arg(a.bilhetes.size()));
            devolveBilhetes(a.bilhetes);
            // Skipping the send keeps an answer meant for one connection from reaching the next.
            continue;
        }
        enviaAgora(a.bytes);
        contadores_.bilhetesEntregues += int(a.bilhetes.size());
    }
    if (!e_->atrasadas.empty())
        e_->liberacao->start(int(qMax<qint64>(0, e_->atrasadas.front().quando - e_->relogioSaida.elapsed())));
}

void Simulador::devolveBilhetes(std::vector<Bilhete>& bilhetes) {
    // push_front reverses the order, so the walk goes backwards: t2 and then t1 leaves t1 in
    // front.
    for (auto it = bilhetes.rbegin(); it != bilhetes.rend(); ++it)
        e_->fila.push_front(*it);
    bilhetes.clear();
}

// Handles as many whole frames as the buffer holds and leaves an unfinished tail for the next
// read. Each pass removes at least one byte or returns, so the loop ends.
void Simulador::trataBufferSerial() {
    const Familia f = familia();
    while (!e_->entrada.isEmpty()) {
        Resultado r;
        if (f == Familia::Enquadrada)
            r = analisaEnquadrado(e_->entrada);
        else if (f == Familia::Arvo) {
            registra("passive line ignores " + e_->entrada.toHex(' '));
            e_->entrada.clear();
            return;
        } else
            r = analisaLegado(e_->entrada, [&](int c) { return tamanhoDados(f, config_.modelo, c); });
        if (r.estado == Analise::Incompleto)
            return;
        const QByteArray q = e_->entrada.left(r.consumidos);
        // The frame is copied out and removed before handling, so handlers and slots see a buffer
        // that already starts at the next one.
        e_->entrada.remove(0, r.consumidos);
        if (r.estado == Analise::Lixo) {
            registra("junk " + q.toHex(' '));
            continue;
        }
        recebidos_.append({q, r.valido});
        if (recebidos_.size() > kMaxQuadrosGuardados)
            recebidos_.removeFirst();
        emit quadroRecebido(q);
        if (!r.valido)
            ++contadores_.quadrosInvalidos;
        if (f == Familia::Enquadrada)
            trataQuadroEnquadrado(q, r.valido);
        else
            trataQuadroLegado(q, r.valido);
    }
}

// ---------------------------------------------------------------- frames

QByteArray Simulador::envelope(int codigo, const QByteArray& dados) const {
    // A CTI client takes precedence over the family: while one is present, the block code becomes
    // the first payload byte of a type 0x09 message.
    if (e_->cliente)
        return mensagemCti(0x09, QByteArray(1, char(codigo)) + dados);
    if (familia() == Familia::Enquadrada)
        return quadroEnquadrado(9, uint8_t(codigo), dados);
    return quadroLegado(uint8_t(codigo), dados);
}

QByteArray Simulador::confirmacao(bool aceito) const {
    const char v = aceito ? 0x06 : 0x0F;
    // Acceptance is 0x06 everywhere, but a refusal is 0x15 over CTI and 0x0F on the serial line.
    if (e_->cliente)
        return mensagemCti(0x18, QByteArray(1, aceito ? char(0x06) : char(0x15)));
    if (familia() == Familia::Enquadrada)
        return quadroEnquadrado(9, 0xFF, QByteArray(1, v));
    return quadroLegado(0xFF, QByteArray(1, v));
}

// Sorts a framed frame into acknowledgement, request or write. analisaEnquadrado requires a length
// of at least 2, so the type and command bytes are present.
void Simulador::trataQuadroEnquadrado(const QByteArray& q, bool valido) {
    const uint8_t tipo = uint8_t(q[3]);
    const int codigo = uint8_t(q[4]);
    // Five bytes precede the data and two FCS bytes follow it: an 8-byte frame has one data byte.
    const QByteArray dados = q.mid(5, q.size() - 7);
    if (!valido) {
        registra("frame with a bad FCS: " + q.toHex(' '));
        // Only a damaged write is refused. A damaged request stays unanswered, and a damaged
        // acknowledgement must not set off another one.
        if (tipo == 9 && codigo != 0xFF)
            envia(confirmacao(false));
        return;
    }
    if (codigo == 0xFF && tipo == 9) {
        // An acknowledgement without data counts as a refusal.
        confirmacaoBloco(!dados.isEmpty() && uint8_t(dados[0]) == 0x06);
        return;
    }
    ++contadores_.comandos[codigo];
    if (tipo == 8) {
        // These two are acknowledged before contaPedido, so they do not advance the request count
        // and its drop and silence faults do not affect them.
        if (codigo == 208 || codigo == 211) {
            if (codigo == 208)
                ++contadores_.commits;
            else {
                ++contadores_.paradas;
                // Continuous sending stays off until the next ticket request turns it on again.
                e_->continuoAtivo = false;
                e_->continuo->stop();
            }
            registra(QString("command %1 acknowledged").arg(codigo));
            envia(confirmacao(true));
            return;
        }
        if (!contaPedido())
            return;
        if (codigo == codigoBilhetes(familia(), config_.modelo))
            respondePedidoBilhetes();
        else
            respondeLeitura(codigo);
        return;
    }
    // What is left, whatever its type, is taken as a write of block codigo.
    aceitaEscrita(codigo, dados);
}

void Simulador::trataQuadroLegado(const QByteArray& q, bool valido) {
    const int comando = uint8_t(q[0]);
    // Command and two sum bytes come before the data, the closing 0x04 after it.
    const QByteArray dados = q.mid(3, q.size() - 4);
    if (!valido) {
        registra("frame with a bad checksum: " + q.toHex(' '));
        if (comando != 0xFE && comando != 0xFF)
            envia(confirmacao(false));
        return;
    }
    if (comando == 0xFF) {
        // dados[0] exists because analisaLegado gives commands 0xFE and 0xFF exactly one data
        // byte.
        confirmacaoBloco(uint8_t(dados[0]) == 0x06);
        return;
    }
    if (comando == 0xFE) {
        // 0xFE is the read request, and its single data byte names the block wanted.
        const int codigo = uint8_t(dados[0]);
        ++contadores_.comandos[codigo];
        if (!contaPedido())
            return;
        if (codigo == codigoBilhetes(familia(), config_.modelo))
            respondePedidoBilhetes();
        else
            respondeLeitura(codigo);
        return;
    }
    ++contadores_.comandos[comando];
    aceitaEscrita(comando, dados);
}

// Counts a request and tells the caller whether to answer it. The count goes up even when the
// answer is withheld, and the fault limits depend on that.
bool Simulador::contaPedido() {
    ++contadores_.pedidos;
    const int n = ++e_->pedidosVistos;
    const Falhas& f = config_.falhas;
    if (e_->linhaCaida && !e_->cliente)
        return false;
    // With a limit of 3, requests 1 to 3 are answered and the fourth brings the connection down.
    if (f.derrubaAposPedidos > 0 && n > f.derrubaAposPedidos) {
        derruba();
        return false;
    }
    // With silencioAposPedidos 5 and duracaoSilencio 2, requests 6 and 7 get no answer and request
    // 8 does. A duration of 0 has no end.
    if (f.silencioAposPedidos > 0 && n > f.silencioAposPedidos &&
        (f.duracaoSilencio == 0 || n <= f.silencioAposPedidos + f.duracaoSilencio)) {
        registra(QString("request %1 left unanswered (silence)").arg(n));
        return false;
    }
    return true;
}

void Simulador::derruba() {
    if (e_->cliente) {
        registra("dropping the CTI connection");
        ++contadores_.quedas;
        // What was answered before the drop reaches the client; only the connection goes.
        e_->cliente->flush();
        e_->cliente->abort();
        return;
    }
    // An outage is counted once, however many calls arrive while it lasts.
    if (!e_->linhaCaida) {
        registra("the serial line goes dead");
        ++contadores_.quedas;
    }
    // Nothing here brings the line back: quedaPeriodica starts the timer that does, while a drop
    // from contaPedido starts none. Bytes not yet written are lost with the line.
    e_->linhaCaida = true;
    e_->saida.clear();
}

void Simulador::quedaPeriodica() {
    if (e_->cliente) {
        // Written bytes still in the socket's buffer would be lost with the connection, and the
        // CTI server counts a block as delivered once written: wait until they are out.
        e_->cliente->flush();
        if (e_->cliente->bytesToWrite() > 0) {
            QTimer::singleShot(20, this, &Simulador::quedaPeriodica);
            return;
        }
        derruba();
        return;
    }
    // A line already down is left alone, so its outage is not counted again or prolonged.
    if (e_->fd < 0 || e_->linhaCaida)
        return;
    derruba();
    e_->volta->start(qMax(1, config_.falhas.linhaMortaMs));
}

// ---------------------------------------------------------------- programming

QByteArray Simulador::bloco(int codigo) const {
    // Block 0 is built afresh on each read and never taken from the stored blocks; the clock is
    // the configured one plus the offset kept by aceitaEscrita.
    if (codigo == 0) {
        // The calendar is the exchange's running clock.
        const QDateTime agora = config_.relogio().addSecs(config_.desvioRelogioS);
        // Indexes 0 to 7 are filled below, so the array has at least 8 bytes even where the
        // family's block is shorter; respondeLeitura cuts it to size.
        const int t = qMax(8, tamanhoDados(familia(), config_.modelo, 0));
        QByteArray d(t, '\0');
        d[0] =
            char(config_.modeloReportado >= 0 ? config_.modeloReportado : modeloNoCalendario(config_.modelo));
        d[1] = char(bcd(agora.time().second()));
        d[2] = char(bcd(agora.time().minute()));
        d[3] = char(bcd(agora.time().hour()));
        d[4] = char(bcd(agora.date().day()));
        // 0x13 reads as month 13, which no valid date has.
        d[5] = char(config_.calendarioInvalido ? 0x13 : bcd(agora.date().month()));
        d[6] = char(bcd(agora.date().year() % 100));
        // Qt counts Monday as 1 and Sunday as 7; this turns Sunday into 1, Monday into 2 and
        // Saturday into 7.
        d[7] = char(agora.date().dayOfWeek() % 7 + 1);
        return d;
    }
    // A block that was written or set wins over the factory default.
    auto it = e_->blocos.constFind(codigo);
    if (it != e_->blocos.constEnd())
        return *it;
    return blocoPadrao(familia(), config_.modelo, codigo, config_.possuiE1);
}

void Simulador::defineBloco(int codigo, const QByteArray& dados) {
    e_->blocos[codigo] = dados;
    // The cached numbering is dropped whichever block changes, which saves checking whether this
    // one holds it.
    e_->numeracaoValida = false;
}

// The numbering as the exchange reports it, decoded once per change of its block.
const QVector<int>& Simulador::numeracao() const {
    // Fills the cache although the method is const, since the state sits behind a pointer. The
    // reference returned points at that cache, and its contents change when a later call rebuilds
    // it.
    if (e_->numeracaoValida)
        return e_->numeracao;
    const Familia f = familia();
    const int pos = qMin(96, posicoesRamais(f, config_.modelo));
    const QByteArray d = bloco(codigoNumeracao(f));
    e_->numeracao.clear();
    for (int indice = 0; indice < pos; ++indice) {
        // Each position takes two bytes, so position 3 starts 6 bytes after the start of the
        // numbering.
        const int i = inicioNumeracao(f, pos) + 2 * indice;
        // A block too short to hold the position keeps the factory numbering.
        e_->numeracao.append(i + 1 >= d.size() ? 201 + indice
                                               : decodificaNumeroRamal(uint8_t(d[i]), uint8_t(d[i + 1]), f));
    }
    e_->numeracaoValida = true;
    return e_->numeracao;
}

int Simulador::numeroRamal(int indice) const {
    // Gives 0 for an index outside the numbering.
    return numeracao().value(indice, 0);
}

int Simulador::indiceRamal(int numero) const {
    // Gives -1 for an unknown extension, which adicionaBilhete tests for, and the first position
    // if a number occurs twice.
    return int(numeracao().indexOf(numero));
}

void Simulador::responde(const QByteArray& dados, int codigo) {
    envia(envelope(codigo, dados));
}

void Simulador::respondeLeitura(int codigo) {
    const int t = tamanhoDados(familia(), config_.modelo, codigo);
    // An unknown block gets silence, not a refusal, so the collector has to run into its own
    // timeout.
    if (t < 0) {
        registra(QString("no block %1 in this family; no answer").arg(codigo));
        return;
    }
    QByteArray d = bloco(codigo);
    if (codigo != 0)
        d = d.leftJustified(t, '\0', true);
    else
        d.truncate(t);
    ++contadores_.leituras;
    registra(QString("block %1 read (%2 bytes)").arg(codigo).arg(d.size()));
    const Falhas& f = config_.falhas;
    if (f.cortaLeituras <= 0 && !f.verificacaoRuimNasLeituras) {
        responde(d, codigo);
        return;
    }
    QByteArray quadro = envelope(codigo, d);
    if (f.verificacaoRuimNasLeituras && !e_->cliente) {
        // The damage comes after the envelope is complete, so the check really disagrees with the
        // data. It hits the last FCS byte of a framed frame or the low sum byte of a legacy one;
        // XOR with a nonzero value always changes it.
        const int i = familia() == Familia::Enquadrada ? int(quadro.size()) - 1 : 2;
        quadro[i] = char(quadro[i] ^ 0x5A);
        registra("  ... with a bad check (fault)");
    }
    if (f.cortaLeituras > 0) {
        // The cut stops at the frame's own size, so a large setting removes all of it.
        quadro.chop(qMin(f.cortaLeituras, int(quadro.size())));
        registra(QString("  ... losing its last %1 bytes (fault)").arg(f.cortaLeituras));
    }
    envia(quadro);
}

// Refuses a write by its running number or by its block, otherwise stores it and acknowledges. The
// number counts refused writes too, and a refused one leaves the stored block as it was.
void Simulador::aceitaEscrita(int codigo, const QByteArray& dados) {
    const int n = ++e_->escritasVistas;
    if ((config_.falhas.recusaEscritaNumero > 0 && n == config_.falhas.recusaEscritaNumero) ||
        (codigo != 208 && codigo == config_.falhas.recusaEscritasDoBloco)) {
        ++contadores_.escritasRecusadas;
        registra(QString("write of block %1 refused (fault)").arg(codigo));
        envia(confirmacao(false));
        return;
    }
    if (codigo == 0 && dados.size() >= 7) {
        // Setting the calendar moves the exchange's clock.
        const QDate data(2000 + deBcd(uint8_t(dados[6])), deBcd(uint8_t(dados[5])), deBcd(uint8_t(dados[4])));
        const QTime hora(deBcd(uint8_t(dados[3])), deBcd(uint8_t(dados[2])), deBcd(uint8_t(dados[1])));
        const QDateTime novo(data, hora);
        if (novo.isValid()) {
            // Only the difference is kept, so the clock goes on running: setting 10:05:00 when
            // relogio says 10:00:00 stores 300.
            config_.desvioRelogioS = config_.relogio().secsTo(novo);
            config_.calendarioInvalido = false;
        }
    } else if (codigo != 208) {
        e_->blocos[codigo] = dados;
        e_->numeracaoValida = false;
    }
    ++contadores_.escritas;
    registra(QString("block %1 written (%2 bytes)").arg(codigo).arg(dados.size()));
    envia(confirmacao(true));
}

// ---------------------------------------------------------------- tickets

void Simulador::adicionaBilhete(const Bilhete& bilhete) {
    Bilhete b = bilhete;
    // A relative start is fixed now, when the ticket joins the queue, so a later delivery does not
    // shift it.
    if (!b.inicio.isValid())
        b.inicio = config_.relogio().addSecs(b.inicioRelativo);
    // This only warns; the ticket is queued all the same. Tickets with an explicit party skip the
    // check.
    if (b.tipo != TipoBilhete::Bruto && b.parte < 0 &&
        (b.tipo == TipoBilhete::Originada || b.tipo == TipoBilhete::Recebida) && familia() != Familia::Arvo &&
        indiceRamal(b.ramal) < 0)
        registra(QString("extension %1 is not in the numbering; the ticket names position 0").arg(b.ramal));
    e_->fila.push_back(b);
    // A timer already running is not restarted, so a burst of tickets collects into the next block
    // without postponing it each time. While a block awaits its acknowledgement, confirmacaoBloco
    // restarts the sending.
    if (config_.envioContinuo.value_or(false) && e_->continuoAtivo && !e_->aguardaConfirmacao &&
        !e_->continuo->isActive())
        e_->continuo->start(config_.intervaloContinuoMs);
}

// Returns the number of tickets queued, or -1 on failure; erro may be null.
int Simulador::carregaRoteiro(const QString& arquivo, QString* erro) {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (erro)
            *erro = "cannot open " + arquivo;
        return -1;
    }
    QTextStream in(&f);
    // Tickets are queued only after the whole file has been read, so a bad line anywhere leaves
    // the queue untouched.
    QList<Bilhete> lidos;
    int numero = 0;
    while (!in.atEnd()) {
        const QString linha = in.readLine();
        ++numero;
        Bilhete b;
        bool vazia = false;
        QString motivo;
        if (!leLinhaRoteiro(linha, &b, &vazia, &motivo)) {
            if (erro)
                *erro = QString("%1:%2: %3").arg(arquivo).arg(numero).arg(motivo);
            return -1;
        }
        if (!vazia)
            lidos.append(b);
    }
    for (const Bilhete& b : lidos)
        adicionaBilhete(b);
    return int(lidos.size());
}

void Simulador::geraBilhetes(int quantos, quint32 semente) {
    // A generator of its own keeps these draws apart from the fault draws in e_->sorteio.
    std::mt19937 g(semente);
    auto sorteia = [&](int de, int ate) { return std::uniform_int_distribution<int>(de, ate)(g); };
    auto digitos = [&](int n) {
        QString s;
        for (int i = 0; i < n; ++i)
            s += QChar('0' + sorteia(0, 9));
        return s;
    };
    const int posicoes =
        familia() == Familia::Arvo ? 8 : qMax(1, qMin(8, posicoesRamais(familia(), config_.modelo)));
    const int digitosMax = tamanhoBilhete() == 16 ? 13 : 20;
    const QDateTime base = config_.relogio();
    for (int i = 0; i < quantos; ++i) {
        Bilhete b;
        const int sorte = sorteia(0, 99);
        // Draws 0 to 59 are originated, 60 to 84 received, 85 to 94 unanswered and 95 to 99
        // identification: 60, 25, 10 and 5 percent.
        b.tipo = sorte < 60   ? TipoBilhete::Originada
                 : sorte < 85 ? TipoBilhete::Recebida
                 : sorte < 95 ? TipoBilhete::NaoAtendida
                              : TipoBilhete::Identificacao;
        if (familia() == Familia::Arvo && b.tipo != TipoBilhete::Originada)
            b.tipo = TipoBilhete::Recebida;
        b.tronco = sorteia(1, 8);
        const int indice = sorteia(0, posicoes - 1);
        b.ramal = familia() == Familia::Arvo ? 201 + indice : numeroRamal(indice);
        if (b.tipo == TipoBilhete::Originada) {
            switch (sorteia(0, 3)) {
            case 0:
                b.numero = "3" + digitos(7);
                break; // local
            case 1:
                b.numero = "0" + QString::number(sorteia(11, 99)) + digitos(8);
                break; // long distance
            case 2:
                b.numero = "011" + QString("9") + digitos(8);
                break; // mobile
            default:
                b.numero = "00" + QString::number(sorteia(1, 59)) + digitos(8);
                break; // international
            }
        } else if (sorteia(0, 4) > 0) {
            // One draw in five skips this and leaves the caller's number empty.
            b.numero = QString::number(sorteia(11, 99)) + digitos(8);
        }
        b.numero = b.numero.left(digitosMax);
        // Tickets lie 90 seconds apart, oldest first: with three of them the starts are 270, 180
        // and 90 seconds before the clock's time.
        b.inicio = base.addSecs(-qint64(quantos - i) * 90);
        b.duracao =
            b.tipo == TipoBilhete::NaoAtendida || b.tipo == TipoBilhete::Identificacao ? 0 : sorteia(5, 900);
        b.categoria = sorteia(0, 3);
        adicionaBilhete(b);
    }
}

int Simulador::bilhetesPendentes() const {
    return int(e_->fila.size()) + e_->bilhetesEmVoo;
}

// Copies tickets from the front of the queue without removing them, so that they survive a refused
// block.
QByteArray Simulador::montaBlocoBilhetes(int* quantos, bool* mais) const {
    const int tamanho = tamanhoBilhete();
    const int n = qMin<int>(maximoPorBloco(tamanho), int(e_->fila.size()));
    QByteArray bloco(1, '\0');
    for (int i = 0; i < n; ++i) {
        const Bilhete& b = e_->fila[size_t(i)];
        const int indice = indiceRamal(b.ramal);
        bloco += tamanho == 16 ? codificaBilhete16(b, indice) : codificaBilhete32(b, indice);
    }
    *quantos = n;
    *mais = int(e_->fila.size()) > n;
    // The count shares its byte with the flag 0x80 for more tickets waiting, so it must stay below
    // 128: 5 tickets with others behind them give 0x85.
    bloco[0] = char(n | (*mais && config_.bitMaisEspera ? 0x80 : 0));
    return bloco;
}

void Simulador::respondePedidoBilhetes() {
    ++contadores_.pedidosBilhetes;
    // The collector's first ticket request is what starts continuous sending; command 211 stops
    // it.
    if (config_.envioContinuo.value_or(false))
        e_->continuoAtivo = true;
    enviaBlocoBilhetes(true);
}

// Sends a new ticket block or repeats the pending one. pedido is true when the collector asked and
// false when the continuous timer did.
void Simulador::enviaBlocoBilhetes(bool pedido) {
    // A pending block goes again after a NAK, or without one if so configured; a pending block
    // with no tickets is never repeated.
    const bool reenvio = e_->aguardaConfirmacao && e_->bilhetesNoPendente > 0 &&
                         (e_->nakRecebido || config_.reenviaSemConfirmacao);
    if (e_->aguardaConfirmacao && !reenvio) {
        // Taken as delivered: the collector asked again without acknowledging.
        for (int i = 0; i < e_->bilhetesNoPendente && !e_->fila.empty(); ++i)
            e_->fila.pop_front();
        contadores_.bilhetesEntregues += e_->bilhetesNoPendente;
        e_->aguardaConfirmacao = false;
    }
    int quantos = e_->bilhetesNoPendente;
    // A repeat uses the stored bytes, so it is identical even if tickets joined the queue since.
    if (!reenvio) {
        bool mais = false;
        e_->blocoPendente = montaBlocoBilhetes(&quantos, &mais);
        e_->bilhetesNoPendente = quantos;
    }
    const int codigo = codigoBilhetes(familia(), config_.modelo);
    // Only the framed family has a "no tickets" answer; the others send a block with count 0. The
    // continuous timer stays silent when there is nothing to send.
    if (quantos == 0 && familia() == Familia::Enquadrada) {
        if (!pedido)
            return;
        ++contadores_.semBilhetes;
        registra("no tickets (142)");
        // Over the CTI server the collector takes a 142 with more than a count byte.
        envia(envelope(142, e_->cliente ? QByteArray(2, '\0') : QByteArray(1, '\0')));
        return;
    }
    QByteArray quadro;
    if (e_->cliente)
        quadro = envelope(codigo, e_->blocoPendente + QByteArray(qMax(0, config_.bytesFinaisCti), '\0'));
    else
        quadro = envelope(codigo, e_->blocoPendente);
    // Repeats get a number of their own, so a fault aimed at block 3 does not strike again when
    // that block is resent as number 4.
    const int numero = ++contadores_.blocosEnviados;
    if (reenvio)
        ++contadores_.reenvios;
    const Falhas& f = config_.falhas;
    QString nota;
    // CTI carries no check and no resend: the drawn faults stay on the serial line.
    if (!e_->cliente && (f.fcsRuimNoBloco == numero || sorteia(f.fcsRuimPorCento))) {
        // Corrupt the check field: the FCS of a framed frame, the low sum byte of a legacy one.
        const int i = familia() == Familia::Enquadrada ? int(quadro.size()) - 1 : 2;
        quadro[i] = char(quadro[i] ^ 0x5A);
        nota = " with a bad check (fault)";
        ++contadores_.verificacoesRuins;
    }
    // The numbered loss also applies to CTI; the drawn one does not.
    if ((f.perdeBytesNoBloco == numero || (!e_->cliente && sorteia(f.perdeBytesPorCento))) &&
        quadro.size() > 8) {
        // The bytes go from index 6 on. A 20-byte frame can lose at most 14, and the size test
        // above keeps this upper limit from falling below 1.
        const int perdidos = qBound(1, f.bytesPerdidos, int(quadro.size()) - 6);
        quadro.remove(6, perdidos);
        nota += QString(" losing %1 bytes (fault)").arg(perdidos);
        ++contadores_.blocosComPerda;
    }
    registra(QString("ticket block %1: %2 tickets%3%4")
                 .arg(numero)
                 .arg(quantos)
                 .arg(reenvio ? " (resent)" : "", nota));
    if (e_->cliente) {
        // The CTI server gets no acknowledgement of tickets: written is delivered.
        std::vector<Bilhete> levados;
        for (int i = 0; i < quantos && !e_->fila.empty(); ++i) {
            levados.push_back(e_->fila.front());
            e_->fila.pop_front();
        }
        // The tickets travel with the bytes, so a block held back until its connection is gone can
        // return them to the queue.
        envia(quadro, std::move(levados));
        emit blocoEnviado(numero, quantos);
        e_->aguardaConfirmacao = false;
        e_->bilhetesNoPendente = 0;
        if (e_->continuoAtivo && !e_->fila.empty())
            e_->continuo->start(config_.intervaloContinuoMs);
        return;
    }
    envia(quadro);
    emit blocoEnviado(numero, quantos);
    // Reaching this point with 0 tickets happens only outside the framed family, where the empty
    // block awaits an acknowledgement too.
    e_->aguardaConfirmacao = quantos > 0 || familia() != Familia::Enquadrada;
    // The NAK is used up by this send; another repeat needs a new one or reenviaSemConfirmacao.
    e_->nakRecebido = false;
}

void Simulador::confirmacaoBloco(bool aceito) {
    aceito ? ++contadores_.acks : ++contadores_.naks;
    // A stray acknowledgement is counted but removes no tickets.
    if (!e_->aguardaConfirmacao) {
        registra(aceito ? "ACK with no block pending" : "NAK with no block pending");
        return;
    }
    if (!aceito) {
        // Nothing is sent here: the repeat waits for the next ticket request or, in continuous
        // mode, for the timer.
        e_->nakRecebido = true;
        registra("NAK: the block goes again");
        if (e_->continuoAtivo)
            e_->continuo->start(config_.intervaloContinuoMs);
        return;
    }
    // The block was copied from the front and new tickets join at the back, so the first
    // bilhetesNoPendente entries are the ones just acknowledged.
    for (int i = 0; i < e_->bilhetesNoPendente && !e_->fila.empty(); ++i)
        e_->fila.pop_front();
    contadores_.bilhetesEntregues += e_->bilhetesNoPendente;
    e_->bilhetesNoPendente = 0;
    e_->aguardaConfirmacao = false;
    e_->nakRecebido = false;
    if (e_->continuoAtivo && !e_->fila.empty())
        e_->continuo->start(config_.intervaloContinuoMs);
}

void Simulador::empurraContinuo() {
    if (!e_->continuoAtivo)
        return;
    // Sending now would make enviaBlocoBilhetes take the unacknowledged block as delivered and
    // drop its tickets, so the timer waits for the answer.
    if (e_->aguardaConfirmacao && !e_->nakRecebido)
        return;
    // An empty queue ends the round, unless a refused block is still pending.
    if (e_->fila.empty() && !e_->aguardaConfirmacao)
        return;
    enviaBlocoBilhetes(false);
}

void Simulador::imprimeLinha() {
    // During an outage tickets stay in the queue and are printed once the line is back.
    if (e_->fila.empty() || e_->fd < 0 || e_->linhaCaida)
        return;
    const Bilhete b = e_->fila.front();
    // Printing has no acknowledgement, so the ticket is gone from here on, even if the line loses
    // bytes below.
    e_->fila.pop_front();
    QByteArray linha = linhaArvo(b);
    const int numero = ++contadores_.linhasImpressas;
    const Falhas& f = config_.falhas;
    if ((f.perdeBytesNoBloco == numero || sorteia(f.perdeBytesPorCento)) && linha.size() > 20) {
        // The first 10 bytes and at least the last 2 survive: a 30-byte line can lose up to 18.
        linha.remove(10, qBound(1, f.bytesPerdidos, int(linha.size()) - 12));
        ++contadores_.blocosComPerda;
    }
    registra("printed line " + QString::number(numero) + ": " + QString::fromLatin1(linha).trimmed());
    enviaAgora(linha);
    emit linhaImpressa(linha);
}

} // namespace pabxsim
