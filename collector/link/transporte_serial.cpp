// Serial transport: the port's writes, the active reception handler that feeds the reception
// state machine, the passive line and the DTR line.
#include "collector/core/modelos.h"
#include "collector/link/trace.h"
#include "collector/link/transporte.h"
#include "collector/link/transporte_interno.h"
#include "collector/records/pipeline.h"
#include "collector/shell/coletor.h"
#include "platform/espera.h"

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <QElapsedTimer>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace kolvane {
namespace enlace_interno {
namespace {

// ---- active serial reception ----------------------------------------------------------------

void quadroBilhetes(Coletor& c, const QByteArray& quadro) {
    c.est.FalhasResposta = 0;
    c.enlace.RespostaRecebida = true;
    TraceRecebido(c, quadro, int(quadro.size()));
    const bool fcs = QuadroIntegro(EventoRecepcao::Bilhetes, quadro);
    bool processado = false;
    if (fcs) {
        copiaBilhetes(c, quadro.constData() + 5, quadro.size() - 5);
        c.enlace.MaisBilhetes = (uint8_t(quadro[5]) & 0x80) != 0;
        if (ModeloComTunel(c.cfg.ModeloPABX))
            RespondeClienteTunel(c, quadro);
        processado = entregaBloco(c);
    }
    Confirma(c, fcs && processado, fcs && processado);
}

void quadroSemBilhetes(Coletor& c, const QByteArray& quadro) {
    c.est.ContagemResposta = 0;
    c.est.FalhasResposta = 0;
    c.enlace.RespostaRecebida = true;
    TraceRecebido(c, quadro, int(quadro.size()));
    Confirma(c, true, false);
}

void blocoLegado(Coletor& c, const QByteArray& quadro) {
    c.est.FalhasResposta = 0;
    c.enlace.RespostaRecebida = true;
    TraceRecebido(c, quadro, int(quadro.size()));
    copiaBilhetes(c, quadro.constData() + 3, quadro.size() - 3);
    const bool somaCerta = QuadroIntegro(EventoRecepcao::BlocoLegado, quadro);
    c.enlace.MaisBilhetes = (uint8_t(quadro[3]) & 0x80) != 0;
    const bool processado = somaCerta && entregaBloco(c);
    Confirma(c, processado, processado);
}

// One serial handler at a time: bytes arriving while a handler runs (its waits let events in) are
// taken by that handler's loop, which drains the port chunk by chunk through `porPedaco`.
void drenaSerial(Coletor& c, const std::function<void(QSerialPort&)>& porPedaco) {
    Enlace& e = c.enlace;
    QSerialPort& porta = dispositivos(c).porta;
    if (e.SerialOcupada)
        return;
    e.SerialOcupada = true;
    while (porta.isOpen() && porta.bytesAvailable() > 0)
        porPedaco(porta);
    e.SerialOcupada = false;
}

} // namespace

QString dispositivoSerial(const Coletor& c) {
    if (!c.cfg.DispositivoSerial.isEmpty())
        return c.cfg.DispositivoSerial;
    const QString s = c.cfg.Serial;
    if (s.startsWith(QLatin1Char('/')))
        return s;
    const int n = s.size() >= 4 ? s.at(3).digitValue() : -1;
    return QStringLiteral("/dev/ttyS%1").arg(n > 0 ? n - 1 : 0);
}

} // namespace enlace_interno

QString MotivoFalhaSerial(const QString& dispositivo, int erroPorta, const QString& textoPorta) {
    const QByteArray p = QFile::encodeName(dispositivo);
    struct stat s {};
    if (::stat(p.constData(), &s) != 0)
        return errno == EACCES ? QStringLiteral("permissão negada ao procurar o dispositivo")
                               : QStringLiteral("o dispositivo não existe");
    if (erroPorta == QSerialPort::PermissionError) {
        if (::access(p.constData(), R_OK | W_OK) != 0) {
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

namespace enlace_interno {

void defineDTR(DispositivosEnlace& d, bool alto) {
    if (!d.porta.isOpen())
        return;
    // A pseudo-terminal has no modem lines: the refusal is not an error of the link.
    if (!d.porta.setDataTerminalReady(alto))
        d.porta.clearError();
}

// ---- serial writes -------------------------------------------------------------------------

bool enviaSerial(Coletor& c, const QByteArray& bytes) {
    DispositivosEnlace& d = dispositivos(c);
    if (!d.porta.isOpen())
        return false;
    if (c.cfg.ProtocoloNovo) {
        d.porta.write(bytes);
        d.porta.flush();
        return true;
    }
    // The legacy exchanges need a pause before every byte.
    for (char b : bytes) {
        if (c.est.PedidoEncerrar)
            return false;
        if (c.cfg.TATRBytes > 0)
            Espera(c.cfg.TATRBytes, nullptr, &c.est.PedidoEncerrar);
        d.porta.write(&b, 1);
        d.porta.flush();
    }
    return true;
}
void VaComm1RxChar(Coletor& c) {
    Enlace& e = c.enlace;
    drenaSerial(c, [&](QSerialPort& porta) {
        const QByteArray pedaco = porta.read(2048);
        TraceBRX(c, pedaco, e.Rx.Contagem());
        for (char ch : pedaco) {
            ContextoRecepcao& k = e.Rx.contexto;
            k.ProtocoloNovo = c.cfg.ProtocoloNovo;
            k.ModeloPABX = c.cfg.ModeloPABX;
            k.Sincroniza = c.cfg.Sincroniza;
            const EventoRecepcao ev = e.Rx.Alimenta(uint8_t(ch));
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
                TraceRecebido(c, e.Rx.Quadro(), e.Rx.contexto.TamanhoTunel);
                RespondeClienteTunel(c, e.Rx.Quadro());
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

void VaComm1RxCharDCD(Coletor& c) {
    Enlace& e = c.enlace;
    DispositivosEnlace& d = dispositivos(c);
    drenaSerial(c, [&](QSerialPort& porta) {
        c.est.ContagemDTR = 300;
        const QByteArray pedaco = porta.read(2048);
        TraceBRX(c, pedaco, e.RxPassiva.Contagem());
        for (char ch : pedaco) {
            if (!e.RxPassiva.Alimenta(uint8_t(ch)))
                continue;
            if (c.cfg.AtrasoDTR > 0)
                Espera(c.cfg.AtrasoDTR, nullptr, &c.est.PedidoEncerrar);
            // The exchange holds its output while DTR is low; no timer task may run meanwhile.
            const bool geral = c.est.TimerGeralAtivo, rapido = c.est.TemporizadorAtivo;
            c.est.TimerGeralAtivo = false;
            c.est.TemporizadorAtivo = false;
            defineDTR(d, false);
            QElapsedTimer t;
            t.start();
            c.reg.Linhas.Produz(e.RxPassiva.Linha());
            const int resta = c.cfg.DuracaoDTR - int(t.elapsed());
            if (resta > 0)
                Espera(resta, nullptr, &c.est.PedidoEncerrar);
            defineDTR(d, true);
            c.est.TimerGeralAtivo = geral;
            c.est.TemporizadorAtivo = rapido;
        }
    });
}
} // namespace enlace_interno

using namespace enlace_interno;

void PulsoDTR(Coletor& c) {
    DispositivosEnlace& d = dispositivos(c);
    if (!d.porta.isOpen())
        return;
    defineDTR(d, false);
    Espera(500, nullptr, &c.est.PedidoEncerrar);
    defineDTR(d, true);
}

} // namespace kolvane
