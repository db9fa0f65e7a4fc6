// CTI dispatch: the login after connecting, the messages of the CTI server by type, and the
// keep-alive.
#include "collector/extensions/ramais_hooks.h"
#include "collector/link/alerta.h"
#include "collector/link/programacao.h"
#include "collector/link/quadro_cti.h"
#include "collector/link/ramal_codigo.h"
#include "collector/link/trace.h"
#include "collector/link/transporte.h"
#include "collector/link/transporte_interno.h"
#include "collector/shell/coletor.h"
#include "platform/espera.h"

namespace kolvane {
namespace enlace_interno {
namespace {

// The extension named by the ticket block is reprogrammed as soon as this read handler has
// returned: inside it the socket would deliver no acknowledgement to the writes. A task already
// running leaves it to the general timer.
void reprogramaAposLeitura(Coletor& c) {
    Coletor* pc = &c;
    QMetaObject::invokeMethod(
        &dispositivos(c).socket,
        [pc] {
            Coletor& k = *pc;
            if (!RamalAguardaProgramacao(k))
                return;
            if (k.est.TarefaEmCurso) {
                k.est.PedidoProgramacaoRamal = true;
                return;
            }
            k.est.TarefaEmCurso = true;
            ProgramaRamalPendente(k);
            k.est.TarefaEmCurso = false;
        },
        Qt::QueuedConnection);
}

} // namespace
} // namespace enlace_interno

using namespace enlace_interno;

void TrataMensagemCTI(Coletor& c, const QByteArray& m) {
    Enlace& e = c.enlace;
    const auto* q = reinterpret_cast<const uint8_t*>(m.constData());
    const int l = int(m.size()) - 3;
    const uint8_t tipo = q[3];
    if (tipo == TipoCTIDados && m.size() >= 5) {
        const int comando = q[4];
        if (comando == e.Rx.contexto.CodigoEsperado) {
            c.est.FalhasResposta = 0;
            copiaParaDadosBloco(c, m.constData() + 5, m.size() - 5);
            e.RespostaBloco = true;
            e.ContagemRxCTI = l + 3;
        } else if (comando == cmd::Bilhetes) {
            c.est.FalhasResposta = 0;
            e.RespostaRecebida = true;
            if (l > 3) {
                // The count byte and every record: the message ends with the last record.
                copiaBilhetes(c, m.constData() + 5, m.size() - 5);
                e.MaisBilhetes = (q[5] & 0x80) != 0;
                // Nothing is acknowledged over CTI: a block that could not be stored stays in
                // memory, in order with the ones after it, until it can.
                const QByteArray bloco(reinterpret_cast<const char*>(c.DadosBloco.data()),
                                       qMin<qsizetype>(m.size() - 5, qsizetype(c.DadosBloco.size())));
                if (!c.reg.BlocosRetidos.isEmpty() || !entregaBloco(c))
                    c.reg.BlocosRetidos.append(bloco);
                if (RamalAguardaProgramacao(c))
                    reprogramaAposLeitura(c);
            }
        } else if (comando == cmd::SemBilhetes && l > 3) {
            c.est.ContagemResposta = 0;
            c.est.FalhasResposta = 0;
            e.RespostaRecebida = true;
        }
    } else if (tipo == TipoCTIErro && m.size() >= 5) {
        const int codigo = q[4];
        if (codigo >= 1 && codigo <= 5) {
            e.SocketZUNIAtivo = false;
            dispositivos(c).socket.abort();
            AlertaComunicacao(c, TipoAlerta::ErroZUNI, codigo);
        }
    } else if (tipo == TipoCTIEstadoLinha && c.cfg.PostoServico && m.size() >= 6) {
        if (m.size() >= 9)
            EventoLinhaPSI(c, q[4], q[5], q[8] != 0);
        else if (q[4] <= 46 && e.EstadoLinhasPSI[q[4]] == 0xBB)
            e.EstadoLinhasPSI[q[4]] = q[5]; // no state byte: only the extension is known
    } else if (tipo == TipoCTIEstadoRamal && c.cfg.PostoServico && m.size() >= 6) {
        EventoRamalPSI(c, q[4], q[5] != 0);
    } else if (tipo == TipoCTIConfirmacao) {
        e.ConfirmacaoCTI = true;
        // The status byte (6 accepted); a bare acknowledgement counts as accepted.
        e.EstadoCTI = m.size() >= 5 ? q[4] : uint8_t(6);
    }
}

namespace enlace_interno {

void ClientSocketConnect(Coletor& c) {
    Enlace& e = c.enlace;
    c.vista().PanelNomeSerial(c.cfg.InterfaceZUNI, true);
    e.LoginEnviado = false;
    auto caiu = [&e] { return !e.SocketZUNIAtivo; };
    EsperaEvento(500, caiu, &c.est.PedidoEncerrar);
    if (e.SocketZUNIAtivo)
        EsperaEvento(500, caiu, &c.est.PedidoEncerrar);
    if (e.SocketZUNIAtivo && !c.est.PedidoEncerrar) {
        std::array<uint8_t, 3> senha{};
        for (int i = 0; i < 3; ++i)
            senha[size_t(i)] = uint8_t(c.cfg.SZUNI[size_t(i)]);
        const QByteArray login = MontaLoginCTI(senha);
        dispositivos(c).socket.write(login);
        TraceEnviado(c, login);
        e.LoginEnviado = true;
        Espera(200, nullptr, &c.est.PedidoEncerrar);
    }
    c.est.TimerGeralAtivo = true;
}
void ClientSocketRead(Coletor& c) {
    Enlace& e = c.enlace;
    DispositivosEnlace& d = dispositivos(c);
    if (d.lendoCTI)
        return;
    d.lendoCTI = true;
    LeMensagensCTI(
        e.RxCTI, [&d] { return d.socket.bytesAvailable() > 0; }, [&d](qint64 n) { return d.socket.read(n); },
        [&c](const QByteArray& m) {
            TraceZUNI(c, m);
            TrataMensagemCTI(c, m);
        });
    d.lendoCTI = false;
}
} // namespace enlace_interno

using namespace enlace_interno;

// ---- keep-alive ------------------------------------------------------------------------------

void IniciaKeepAlive(Coletor& c) {
    DispositivosEnlace& d = dispositivos(c);
    c.enlace.KeepAlive = true;
    d.keepAlive.start(qMax(1, c.cfg.LimiteRefresh / 2) * 1000);
}

void ParaKeepAlive(Coletor& c) {
    c.enlace.KeepAlive = false;
    if (c.enlace.disp)
        c.enlace.disp->keepAlive.stop();
}
} // namespace kolvane
