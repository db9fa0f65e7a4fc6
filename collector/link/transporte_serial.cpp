// The serial link: the port as a transport (its writes, the legacy pause before each byte, the
// DTR line), and the serial dialogue over any transport: the active reception handler that feeds
// the reception state machine, block reads and acknowledgements, and the passive line.
#include "collector/core/modelos.h"
#include "collector/link/alerta.h"
#include "collector/link/comandos.h"
#include "collector/link/comunicador.h"
#include "collector/link/dialogo.h"
#include "collector/link/interface_transporte.h"
#include "collector/link/programacao.h"
#include "collector/link/quadro.h"
#include "collector/link/trace.h"
#include "collector/link/transporte.h"
#include "platform/espera.h"

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>
#include <sys/stat.h>
#include <unistd.h>

namespace kolvane {
namespace {

std::span<const uint8_t> bytesDe(const QByteArray& a) {
    return {reinterpret_cast<const uint8_t*>(a.constData()), size_t(a.size())};
}

// The explicit device wins, then a path written in Serial, then the digit in its fourth character:
// "COM3" gives /dev/ttyS2, because the system counts from 0. A short name or one without a digit
// there falls back to /dev/ttyS0.
QString dispositivoSerial(const Comunicador& c) {
    if (!c.cfg.DispositivoSerial.isEmpty())
        return c.cfg.DispositivoSerial;
    const QString s = c.cfg.Serial;
    if (s.startsWith(QLatin1Char('/')))
        return s;
    const int n = s.size() >= 4 ? s.at(3).digitValue() : -1;
    return QStringLiteral("/dev/ttyS%1").arg(n > 0 ? n - 1 : 0);
}

// ---- the port --------------------------------------------------------------------------------

class PortaSerial final : public Transporte {
public:
    // Keeps a reference to the Comunicador, which must outlive the port.
    explicit PortaSerial(Comunicador& c) : c_(c) {
        QObject::connect(&porta_, &QSerialPort::readyRead, &porta_, [this] {
            // The port is tested on each turn because the handler behind recebe runs waits, and
            // something may close the port in the meantime.
            while (porta_.isOpen() && porta_.bytesAvailable() > 0)
                recebe(porta_.read(2048));
        });
        QObject::connect(&porta_, &QSerialPort::errorOccurred, &porta_,
                         [this](QSerialPort::SerialPortError erro) {
                             // The device went away: closing it stops a storm of failed reads; the unanswered
                             // requests then declare the link lost and the reconnection reopens it.
                             if (erro == QSerialPort::ResourceError)
                                 porta_.close();
                         });
    }

    // The member port is destroyed after this body. Without the disconnection, a signal raised
    // while it closes would run a lambda on an object already half gone.
    ~PortaSerial() override { QObject::disconnect(&porta_, nullptr, nullptr, nullptr); }

    bool Abre() override {
        if (porta_.isOpen())
            porta_.close();
        porta_.setPortName(dispositivoSerial(c_));
        if (!porta_.open(QIODevice::ReadWrite)) {
            // The reason is taken right after the failed open, before another call on the port can
            // replace it.
            falha_ = MotivoFalhaSerial(porta_.portName(), int(porta_.error()), porta_.errorString());
            return false;
        }
        // The speed follows the protocol in use at the moment of opening, so changing
        // ProtocoloNovo takes effect only when the port is opened again.
        porta_.setBaudRate(c_.cfg.ProtocoloNovo ? 9600 : 4800);
        porta_.setDataBits(QSerialPort::Data8);
        porta_.setParity(QSerialPort::NoParity);
        porta_.setStopBits(QSerialPort::OneStop);
        porta_.setFlowControl(QSerialPort::NoFlowControl);
        // An error left by the settings above is dropped: once the device opened, the link counts
        // as open.
        porta_.clearError();
        falha_.clear();
        return true;
    }
    void Fecha() override {
        if (porta_.isOpen())
            porta_.close();
    }
    bool Aberto() const override { return porta_.isOpen(); }
    bool Envia(const QByteArray& bytes) override {
        if (!porta_.isOpen())
            return false;
        if (c_.cfg.ProtocoloNovo) {
            porta_.write(bytes);
            porta_.flush();
            return true;
        }
        // The legacy exchanges need a pause before every byte.
        for (char b : bytes) {
            // A stop request can cut the frame in the middle: false does not mean that nothing was
            // sent.
            if (c_.est.PedidoEncerrar)
                return false;
            // The pause comes before the first byte too: with TATRBytes at 10, a five-byte frame
            // takes at least 50 ms. The flush then pushes each byte out by itself.
            if (c_.cfg.TATRBytes > 0)
                Espera(c_.cfg.TATRBytes, nullptr, &c_.est.PedidoEncerrar);
            porta_.write(&b, 1);
            porta_.flush();
        }
        return true;
    }
    void DefineDTR(bool alto) override {
        if (!porta_.isOpen())
            return;
        // A pseudo-terminal has no modem lines: the refusal is not an error of the link.
        if (!porta_.setDataTerminalReady(alto))
            porta_.clearError();
    }
    QString Falha() const override { return falha_; }

private:
    Comunicador& c_;
    QSerialPort porta_;
    QString falha_;
};

// ---- active serial reception ----------------------------------------------------------------

void quadroBilhetes(Comunicador& c, const QByteArray& quadro) {
    // A frame that fails its check still proves that the exchange is answering, so the failure
    // count is cleared before the check.
    c.est.FalhasResposta = 0;
    c.enlace.RespostaRecebida = true;
    TraceRecebido(c, quadro, int(quadro.size()));
    const bool fcs = QuadroIntegro(EventoRecepcao::Bilhetes, quadro);
    bool processado = false;
    if (fcs) {
        // The count byte is at index 5 and lands in DadosBloco[0], where copiaBilhetes limits it
        // to the records that really came.
        copiaBilhetes(c, quadro.constData() + 5, quadro.size() - 5);
        // The high bit of the count byte says that more tickets wait; the low seven are the count.
        c.enlace.MaisBilhetes = (uint8_t(quadro[5]) & 0x80) != 0;
        if (ModeloComTunel(c.cfg.ModeloPABX))
            RespondeClienteTunel(c, quadro);
        processado = entregaBloco(c);
    }
    // Confirmed only after the pipeline took the block. A bad check or a refusal by the pipeline
    // gets the negative answer, so the exchange is never told that tickets were accepted when they
    // were not.
    Confirma(c, fcs && processado, fcs && processado);
}

void quadroSemBilhetes(Comunicador& c, const QByteArray& quadro) {
    c.est.ContagemResposta = 0;
    c.est.FalhasResposta = 0;
    c.enlace.RespostaRecebida = true;
    TraceRecebido(c, quadro, int(quadro.size()));
    // Confirmed as accepted although there is nothing to store, and without asking for an
    // extension reprogramming.
    Confirma(c, true, false);
}

void blocoLegado(Comunicador& c, const QByteArray& quadro) {
    c.est.FalhasResposta = 0;
    c.enlace.RespostaRecebida = true;
    TraceRecebido(c, quadro, int(quadro.size()));
    // The legacy header is two bytes shorter, so here the count byte is at index 3.
    copiaBilhetes(c, quadro.constData() + 3, quadro.size() - 3);
    const bool somaCerta = QuadroIntegro(EventoRecepcao::BlocoLegado, quadro);
    c.enlace.MaisBilhetes = (uint8_t(quadro[3]) & 0x80) != 0;
    // The pipeline is not called when the checksum fails, though the bytes are already in
    // DadosBloco.
    const bool processado = somaCerta && entregaBloco(c);
    Confirma(c, processado, processado);
}

// One serial handler at a time: bytes arriving while a handler runs (its waits let events in) are
// kept and taken by that handler's loop, chunk by chunk through `porPedaco`, while the transport
// stays open.
template <typename PorPedaco>
void drenaSerial(Comunicador& c, const QByteArray& chegados, PorPedaco porPedaco) {
    Enlace& e = c.enlace;
    e.EntradaSerial.append(chegados);
    // A nested call only leaves its bytes in the queue; the loop already running below takes them
    // in order of arrival.
    if (e.SerialOcupada)
        return;
    e.SerialOcupada = true;
    while (!e.EntradaSerial.isEmpty() && e.serial && e.serial->Aberto()) {
        const QByteArray pedaco = e.EntradaSerial.left(2048);
        // Removed before the handler runs, because the handler's waits may append to this same
        // queue.
        e.EntradaSerial.remove(0, pedaco.size());
        porPedaco(pedaco);
    }
    // Bytes left when the transport closed belong to the old opening and are dropped. The flag is
    // released only here, so `porPedaco` must not leave by an exception, or reception would stay
    // blocked.
    e.EntradaSerial.clear();
    e.SerialOcupada = false;
}

void recebeAtiva(Comunicador& c, const QByteArray& chegados) {
    Enlace& e = c.enlace;
    drenaSerial(c, chegados, [&](const QByteArray& pedaco) {
        TraceBRX(c, pedaco, e.Rx.Contagem());
        for (char ch : pedaco) {
            ContextoRecepcao& k = e.Rx.contexto;
            // Refreshed for every byte: a frame handled in the middle of the chunk runs waits,
            // during which the configuration may change.
            k.ProtocoloNovo = c.cfg.ProtocoloNovo;
            k.ModeloPABX = c.cfg.ModeloPABX;
            k.Sincroniza = c.cfg.Sincroniza;
            // A chunk may hold the end of one frame and the start of the next; each frame is
            // handled as soon as its last byte arrives, before the following byte is fed.
            const EventoRecepcao ev = e.Rx.Alimenta(uint8_t(ch));
            // Two records, the buffer before the resynchronisation and what was kept of it.
            if (e.Rx.Ressincronizou()) {
                TraceSYN(c, e.Rx.AntesRessincronia());
                TraceSYN(c, e.Rx.Conteudo());
            }
            switch (ev) {
            case EventoRecepcao::Bilhetes:
                quadroBilhetes(c, e.Rx.Quadro());
                break;
            case EventoRecepcao::SemBilhetes:
                quadroSemBilhetes(c, e.Rx.Quadro());
                break;
            case EventoRecepcao::Tunel:
                // Traced before the expected length is reset below, so that the record shows the
                // length this answer was awaited with.
                TraceRecebido(c, e.Rx.Quadro(), e.Rx.contexto.TamanhoTunel);
                RespondeClienteTunel(c, e.Rx.Quadro());
                // The wait ends with this one answer; the next request through EncaminhaTunel sets
                // both fields again.
                e.Rx.contexto.TunelEsperando = false;
                e.Rx.contexto.TamanhoTunel = 8192;
                break;
            case EventoRecepcao::BlocoLegado:
                blocoLegado(c, e.Rx.Quadro());
                break;
            case EventoRecepcao::Nada:
            case EventoRecepcao::Descartado:
                break;
            }
        }
    });
}

// ---- passive line --------------------------------------------------------------------------

void recebePassiva(Comunicador& c, const QByteArray& chegados) {
    Enlace& e = c.enlace;
    drenaSerial(c, chegados, [&](const QByteArray& pedaco) {
        c.est.ContagemDTR = 300;
        TraceBRX(c, pedaco, e.RxPassiva.Contagem());
        for (char ch : pedaco) {
            // False until a byte completes a line; a chunk may carry several lines, and each gets
            // its own DTR pulse.
            if (!e.RxPassiva.Alimenta(uint8_t(ch)))
                continue;
            if (c.cfg.AtrasoDTR > 0)
                Espera(c.cfg.AtrasoDTR, nullptr, &c.est.PedidoEncerrar);
            // The exchange holds its output while DTR is low; no timer task may run meanwhile.
            const bool geral = c.est.TimerGeralAtivo, rapido = c.est.TemporizadorAtivo;
            c.est.TimerGeralAtivo = false;
            c.est.TemporizadorAtivo = false;
            e.serial->DefineDTR(false);
            QElapsedTimer t;
            t.start();
            if (c.ganchos.LinhaDeTexto)
                c.ganchos.LinhaDeTexto(e.RxPassiva.Linha());
            // The time spent on the line counts as part of the low period: with DuracaoDTR at 300
            // and 120 ms of work 180 ms remain, and after 400 ms of work there is no wait. A stop
            // request ends the wait early, but DTR is still raised.
            const int resta = c.cfg.DuracaoDTR - int(t.elapsed());
            if (resta > 0)
                Espera(resta, nullptr, &c.est.PedidoEncerrar);
            e.serial->DefineDTR(true);
            c.est.TimerGeralAtivo = geral;
            c.est.TemporizadorAtivo = rapido;
        }
    });
}

// ---- the serial dialogue -----------------------------------------------------------------------

class Serial final : public Dialogo {
public:
    bool Abre(Comunicador& c) const override {
        Enlace& e = c.enlace;
        Transporte& t = *e.serial;
        // Nothing of an earlier opening may survive: an awaited bridge answer, half a frame or
        // queued bytes would be mixed with the new traffic.
        e.Rx.contexto.TunelEsperando = false;
        e.Rx.contexto.TamanhoTunel = 8192;
        e.Rx.Esvazia();
        e.RxPassiva.Esvazia();
        e.EntradaSerial.clear();
        t.Fecha();
        Comunicador* pc = &c;
        // An Arvo exchange talks on its own: its line is passive and held by DTR.
        const bool passiva = !c.cfg.ColetaAtiva;
        // The handler is set before the port opens, so the first bytes already find the right one.
        if (passiva)
            t.Recebidos = [pc](const QByteArray& b) { recebePassiva(*pc, b); };
        else
            t.Recebidos = [pc](const QByteArray& b) { recebeAtiva(*pc, b); };
        if (t.Abre()) {
            if (passiva)
                t.DefineDTR(true);
            e.MotivoSerial.clear();
            return true;
        }
        e.MotivoSerial = t.Falha();
        // A failure during shutdown raises no alert.
        if (!c.est.PedidoEncerrar)
            AlertaComunicacao(c, TipoAlerta::PortaSerial);
        return false;
    }

    // The answer reaches e.Rx through recebeAtiva while the wait below runs events. Called from
    // inside a reception handler it would run its full time, because drenaSerial then only queues
    // the bytes.
    bool LeBloco(Comunicador& c, uint8_t codigo, const QByteArray& pedido, size_t esperado) const override {
        Enlace& e = c.enlace;
        // A bridge answer that never came must not take this answer for itself.
        e.Rx.contexto.TunelEsperando = false;
        e.Rx.Esvazia();
        EnviaBytes(c, pedido);
        TraceEnviado(c, pedido);
        // Waits for a length, not for a frame: it ends as soon as `esperado` bytes are there,
        // after 2 seconds or on a stop request.
        EsperaEvento(
            2000, [&] { return size_t(e.Rx.Contagem()) >= esperado; }, &c.est.PedidoEncerrar);
        const QByteArray resposta = e.Rx.Conteudo();
        // Traced before it is judged, so a short or damaged answer also shows in the file.
        TraceRecebido(c, resposta, int(esperado));
        if (size_t(resposta.size()) < esperado)
            return false;
        const ResultadoQuadro r = AnalisaResposta(VarianteDe(c.cfg), codigo, bytesDe(resposta), esperado);
        if (!r.completo())
            return false;
        // Only the data between the envelope bytes is copied, and copiaParaDadosBloco cuts it to
        // the size of DadosBloco.
        copiaParaDadosBloco(c, resposta.constData() + r.inicioDados, qsizetype(r.tamanhoDados));
        return true;
    }

    bool EnviaQuadro(Comunicador& c, bool esperaConfirmacao, const QByteArray& quadro) const override {
        Enlace& e = c.enlace;
        e.Rx.contexto.TunelEsperando = false;
        e.Rx.Esvazia();
        // Set before sending, so that even an immediate answer is taken as a confirmation; each
        // way out after a wait or a failed send clears it.
        e.Rx.contexto.ConfirmacaoEsperada = esperaConfirmacao;
        if (!EnviaBytes(c, quadro)) {
            e.Rx.contexto.ConfirmacaoEsperada = false;
            return false;
        }
        TraceEnviado(c, quadro);
        // Without a confirmation, true says only that the bytes were written.
        if (!esperaConfirmacao)
            return true;
        // Length of a whole confirmation: 8 bytes in the new protocol, 5 in the legacy one.
        const int n = c.cfg.ProtocoloNovo ? 8 : 5;
        EsperaEvento(
            2000, [&] { return e.Rx.Contagem() >= n; }, &c.est.PedidoEncerrar);
        e.Rx.contexto.ConfirmacaoEsperada = false;
        if (c.est.PedidoEncerrar || e.Rx.Contagem() < n)
            return false;
        const QByteArray resposta = e.Rx.Conteudo();
        TraceRecebido(c, resposta, n);
        return ConfirmacaoPositiva(VarianteDe(c.cfg), bytesDe(resposta));
    }

    void Confirma(Comunicador& c, bool aceito, bool agenda) const override {
        const QByteArray q = MontaConfirmacao(VarianteDe(c.cfg), aceito);
        EnviaBytes(c, q);
        TraceEnviado(c, q);
        // The reprogramming is only flagged: this runs inside a reception handler, where an
        // exchange of blocks could not receive its answers.
        if (agenda && RamalAguardaProgramacao(c))
            c.est.PedidoProgramacaoRamal = true;
    }

    // Returns without waiting; the tickets come later through recebeAtiva, which confirms them.
    void PedeBilhetes(Comunicador& c, const QByteArray& pedido) const override {
        c.enlace.Rx.Esvazia();
        EnviaBytes(c, pedido);
    }

    void Estabelecido(Comunicador&) const override {}

    bool TrocaProtocolo(Comunicador& c) const override {
        // A legacy exchange configured as framed, or the reverse: try the other protocol.
        FechaComunicacao(c);
        // Changed between closing and opening because the port takes its speed from it. The new
        // value stays even when the opening fails, and another call goes back to the first
        // protocol.
        c.cfg.ProtocoloNovo = !c.cfg.ProtocoloNovo;
        return AbreComunicacao(c);
    }

    // A serial line has no connection that can report its own end; its loss shows as requests
    // without an answer.
    bool ConexaoPerdida(const Comunicador&) const override { return false; }
};

} // namespace

QString MotivoFalhaSerial(const QString& dispositivo, int erroPorta, const QString& textoPorta) {
    const QByteArray p = QFile::encodeName(dispositivo);
    struct stat s {};
    // Asked of the file system first, which tells a missing device from a folder the user may not
    // search.
    if (::stat(p.constData(), &s) != 0)
        return errno == EACCES ? QStringLiteral("permissão negada ao procurar o dispositivo")
                               : QStringLiteral("o dispositivo não existe");
    if (erroPorta == QSerialPort::PermissionError) {
        // Qt gives the same error for missing rights and for a port held by another program. If
        // the file itself can be read and written, only the second is left.
        if (::access(p.constData(), R_OK | W_OK) != 0) {
            // Either lookup may find no entry; the number then stands in for the name.
            const group* g = ::getgrgid(s.st_gid);
            const passwd* u = ::getpwuid(::geteuid());
            const QString grupo = g ? QString::fromLocal8Bit(g->gr_name) : QString::number(s.st_gid);
            const QString usuario = u ? QString::fromLocal8Bit(u->pw_name) : QString::number(::geteuid());
            return QStringLiteral(
                       "permissão negada: o usuário %1 precisa pertencer ao grupo %2 do dispositivo")
                .arg(usuario, grupo);
        }
        return QStringLiteral("o dispositivo está em uso por outro programa");
    }
    if (erroPorta == QSerialPort::DeviceNotFoundError)
        return QStringLiteral("o dispositivo não existe");
    return textoPorta.isEmpty() ? QStringLiteral("erro desconhecido") : textoPorta;
}

const Dialogo& DialogoSerial() {
    // The dialogue has no fields, its state being in the Comunicador, so one constant object
    // serves every caller.
    static const Serial d;
    return d;
}

std::shared_ptr<Transporte> CriaTransporteSerial(Comunicador& c) {
    return std::make_shared<PortaSerial>(c);
}

void PulsoDTR(Comunicador& c) {
    Transporte* t = c.enlace.serial.get();
    if (!t || !t->Aberto())
        return;
    t->DefineDTR(false);
    Espera(500, nullptr, &c.est.PedidoEncerrar);
    // Runs even when a stop request cuts the wait, so the line is not left low; if the port closed
    // meanwhile, DefineDTR does nothing.
    t->DefineDTR(true);
}

} // namespace kolvane
