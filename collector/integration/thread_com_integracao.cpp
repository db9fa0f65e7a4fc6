/*
 * Moves programming blocks to or from the exchange as a state machine that advances one pass at a
 * time. PreparaTransferencia picks the blocks and the first Fase; in each PassagemTransferencia,
 * acaoFase moves the Fase or names a Passo, and SynchroFuncCOMTXRXIntegracao runs that Passo and
 * sets the next Fase. A round number sends, the next one waits for the answer, and for blocks the
 * one after that, such as 22, checks it. ThreadCOMIntegracao paces the passes until one ends the
 * transfer at Fase 128 or above.
 */
#include "collector/integration/thread_com_integracao.h"

#include "collector/core/modelos.h"
#include "collector/integration/integrador.h"
#include "collector/link/bloco_programacao.h"
#include "collector/link/coleta.h"
#include "collector/link/comandos.h"
#include "collector/link/programacao.h"
#include "collector/link/quadro.h"
#include "collector/link/trace.h"
#include "collector/link/transporte.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstring>

namespace kolvane {

namespace {

std::span<const uint8_t> bytesDe(const QByteArray& a) {
    return {reinterpret_cast<const uint8_t*>(a.constData()), size_t(a.size())};
}

bool cti(const Integrador& c) {
    return c.cfg.ViaZUNI;
}

// The commit 208 after a write, for the models that have it, on the framed protocol or the CTI
// server (a legacy exchange has no such command and would leave the transfer to time out).
bool usaEfetivacao(const Integrador& c) {
    return FatosDoModelo(c.cfg.ModeloPABX).efetivacao && (c.cfg.ViaZUNI || c.cfg.ProtocoloNovo);
}

// Tells only that an answer has arrived, not that it is good. Over CTI the sign is a flag in the
// link; otherwise it is the byte count, so 7 bytes are not complete when 8 were expected.
bool respostaCompleta(const Integrador& c, const EstadoTransferencia& t) {
    const Enlace& e = c.enlace;
    if (cti(c))
        return t.ConfirmacaoEsperada ? e.EstadoCTI != 0 : e.RespostaBloco;
    return size_t(e.Rx.Contagem()) >= t.TamanhoEsperado;
}

void envia(Integrador& c, EstadoTransferencia& t, const QByteArray& quadro, size_t esperado,
           bool confirmacao) {
    Enlace& e = c.enlace;
    t.TamanhoEsperado = esperado;
    t.ConfirmacaoEsperada = confirmacao;
    // Signs of an earlier answer are removed before the bytes leave. An old EstadoCTI or old bytes
    // in Rx would make respostaCompleta true at once, and they would be taken for this answer.
    e.EstadoCTI = 0;
    if (!cti(c)) {
        e.Rx.contexto.TunelEsperando = false;
        e.Rx.Esvazia();
    }
    EnviaBytes(c, quadro);
    TraceEnviado(c, quadro);
}

void enviaLeitura(Integrador& c, EstadoTransferencia& t, uint8_t bloco, const QByteArray& quadro,
                  size_t esperado, bool confirmacao) {
    c.enlace.RespostaBloco = false;
    c.enlace.Rx.contexto.CodigoEsperado = bloco;
    envia(c, t, quadro, esperado, confirmacao);
}

void pedeBloco(Integrador& c, EstadoTransferencia& t, uint8_t bloco) {
    const Variante v = VarianteDe(c.cfg);
    enviaLeitura(c, t, bloco, EnviaComando(v, bloco), TamanhoDados(v, bloco, true), false);
}

// The answer to a block request: checked (FCS or sum; nothing over CTI, whose handler has
// already copied the data) and stored in the image.
bool verificaLeitura(Integrador& c, const EstadoTransferencia& t, uint8_t bloco) {
    if (!cti(c)) {
        const Variante v = VarianteDe(c.cfg);
        const QByteArray r = c.enlace.Rx.Conteudo();
        TraceRecebido(c, r, int(t.TamanhoEsperado));
        const ResultadoQuadro q = AnalisaResposta(v, bloco, bytesDe(r), t.TamanhoEsperado);
        if (!q.completo())
            return false;
        const size_t n = std::min(q.tamanhoDados, c.DadosBloco.size());
        std::memcpy(c.DadosBloco.data(), r.constData() + q.inicioDados, n);
    }
    return InterpretaBloco(c, bloco);
}

bool enviaEscrita(Integrador& c, EstadoTransferencia& t, uint8_t bloco) {
    const Variante v = VarianteDe(c.cfg);
    const long n = PreparaBloco(c, bloco);
    // A negative length must be caught before the cast below, which would turn -1 into a huge
    // size. The false return becomes Fase 129.
    if (n < 0)
        return false;
    const QByteArray quadro = MontaBloco(v, bloco, std::span<const uint8_t>(c.DadosBloco.data(), size_t(n)));
    if (quadro.isEmpty())
        return false;
    // The framed protocol awaits 8 bytes and the legacy one 5. Over CTI this number is not
    // consulted, because aguardaEscrita looks at EstadoCTI.
    envia(c, t, quadro, v.protocoloNovo && !v.viaZUNI ? 8 : 5, false);
    return true;
}

bool verificaConfirmacao(Integrador& c, const EstadoTransferencia& t) {
    const QByteArray r = c.enlace.Rx.Conteudo();
    TraceRecebido(c, r, int(t.TamanhoEsperado));
    return ConfirmacaoPositiva(VarianteDe(c.cfg), bytesDe(r));
}

// The acknowledgement of the block written, checked: the image takes what it carried.
bool confirmaEscrita(Integrador& c, const EstadoTransferencia& t, uint8_t bloco) {
    // ConfirmaBlocoEscrito must come after this check, or a refused write would be recorded as one
    // the exchange had taken.
    if (!verificaConfirmacao(c, t))
        return false;
    ConfirmaBlocoEscrito(c, bloco);
    return true;
}

// Fases 41 and 51: the acknowledgement of a written block.
void aguardaEscrita(Integrador& c, EstadoTransferencia& t, uint8_t passoVerificacao, uint8_t faseCTI,
                    uint8_t bloco) {
    // Over CTI there are no bytes to check, so the verifying Passo is skipped: the first block
    // goes straight from 41 to 43, where the line goes through Passo 42. An EstadoCTI of 6 is
    // acceptance and 0 means still waiting.
    if (cti(c)) {
        const uint8_t estado = c.enlace.EstadoCTI;
        if (estado == 6) {
            ConfirmaBlocoEscrito(c, bloco);
            t.FaseTransferencia = faseCTI;
        } else if (estado != 0)
            t.FaseTransferencia = fase::Recusada; // refused: no use waiting for the time-out
        return;
    }
    if (respostaCompleta(c, t))
        t.PassoTransferencia = passoVerificacao;
}

void acaoFase(Integrador& c, EstadoTransferencia& t) {
    const bool leitura1 = t.DirecaoTransferencia == 1;
    switch (t.FaseTransferencia) {
    case 10:
    case 20:
    case 30:
    case 40:
    case 50:
        t.PassoTransferencia = t.FaseTransferencia;
        break;
    case 11:
        if (respostaCompleta(c, t))
            t.FaseTransferencia = 20;
        break;
    case 21:
        if (respostaCompleta(c, t))
            t.PassoTransferencia = 22;
        break;
    case 23:
        // With one block, direction 1 goes from 23 to 70, while direction 2 goes from 23 to 128. A
        // second block passes through 30 to 33 first and makes the same choice there.
        t.FaseTransferencia = t.BlocoSecundario != 0 ? 30 : leitura1 ? 70 : fase::Concluida;
        break;
    case 31:
        if (respostaCompleta(c, t))
            t.PassoTransferencia = 32;
        break;
    case 33:
        t.FaseTransferencia = leitura1 ? 70 : fase::Concluida;
        break;
    case 41:
        aguardaEscrita(c, t, 42, 43, t.BlocoPrincipal);
        break;
    case 43:
        t.FaseTransferencia = t.BlocoSecundario != 0 ? 50 : 60;
        break;
    case 51:
        aguardaEscrita(c, t, 52, 60, t.BlocoSecundario);
        break;
    case 60:
        if (usaEfetivacao(c))
            t.PassoTransferencia = 60;
        else
            t.FaseTransferencia = fase::Concluida;
        break;
    case 61:
        if (respostaCompleta(c, t))
            t.FaseTransferencia = 70;
        break;
    case 70:
        if (TransmissaoContinua(c.cfg.ModeloPABX))
            t.PassoTransferencia = 70;
        else
            t.FaseTransferencia = fase::Concluida;
        break;
    default:
        break;
    }
}

// Lists the Passos that send. The others, 22, 32, 42 and 52, examine what has already arrived, so
// they run even when the link is busy.
bool enviaNoEnlace(uint8_t passo) {
    return passo == 10 || passo == 20 || passo == 30 || passo == 40 || passo == 50 || passo == 60 ||
           passo == 70;
}

bool aguardaResposta(uint8_t f) {
    return f == 11 || f == 21 || f == 31 || f == 41 || f == 51 || f == 61;
}

// Another request is out on the link: a ticket request's answer, or a timer task's reads and
// writes (the transfer's own hold excepted).
bool enlaceOcupado(const Integrador& c, const EstadoTransferencia& t) {
    return c.est.ContagemResposta > 0 || (c.est.TarefaEmCurso && !t.SeguraTarefa);
}

void seguraEnlace(Integrador& c, EstadoTransferencia& t) {
    c.imagem.TransferenciaNoEnlace = true;
    if (!c.est.TarefaEmCurso) {
        c.est.TarefaEmCurso = true;
        t.SeguraTarefa = true;
    }
}

} // namespace

void LiberaEnlace(Integrador& c, EstadoTransferencia& t) {
    c.imagem.TransferenciaNoEnlace = false;
    // This runs on each pass that has no answer pending, so it must change nothing that others
    // hold: TarefaEmCurso is cleared only if seguraEnlace raised it for this transfer. Otherwise a
    // timer task would lose its hold.
    if (t.SeguraTarefa)
        c.est.TarefaEmCurso = false;
    t.SeguraTarefa = false;
}

int64_t TicksTransferencia() {
    static QElapsedTimer relogio = [] {
        QElapsedTimer r;
        r.start();
        return r;
    }();
    return relogio.elapsed();
}

bool PreparaTransferencia(Integrador& c, uint8_t direcao, uint8_t tipo, EstadoTransferencia& t) {
    t = EstadoTransferencia{};
    t.DirecaoTransferencia = direcao;
    t.TipoTransferencia = tipo;
    c.imagem.ResultadoTransferencia = 0;
    // Wake-up times are emptied before a read, so that none from before it lingers in the image. A
    // write skips this.
    if (tipo == 3 && direcao != 0)
        for (auto& d : c.imagem.Despertadores)
            d.fill(HorarioVazio);
    switch (tipo) {
    case 1:
        t.BlocoPrincipal = BlocoCategorias(c);
        t.BlocoSecundario = c.enlace.CodigoSeguinte;
        break;
    case 2:
        t.BlocoPrincipal = BlocoCodigos(c);
        t.BlocoSecundario = c.enlace.CodigoSeguinte;
        break;
    case 3:
        t.BlocoPrincipal = BlocoDespertadores(c);
        t.BlocoSecundario = c.enlace.CodigoSeguinte;
        break;
    case 4:
        t.BlocoPrincipal = BlocoCalendario(c);
        t.BlocoSecundario = 0;
        break;
    default:
        break;
    }
    // After false the Fase is still 0, for which acaoFase has no action, so the state must not be
    // run.
    if (t.BlocoPrincipal == cmd::Nenhum)
        return false;
    // A pushing exchange stops its ticket stream first, where the protocol has the command (framed, CTI).
    const bool para = TransmissaoContinua(c.cfg.ModeloPABX) && (c.cfg.ViaZUNI || c.cfg.ProtocoloNovo);
    t.FaseTransferencia = direcao == 0 ? 40 : para ? 10 : 20;
    return true;
}

// Each Passo carried out grants a fresh 4000 ms, so the limit is per step and not for the whole
// transfer: a block requested at tick 1000 has until 5000. An unknown Passo returns early and
// leaves both the Fase and the limit alone.
void SynchroFuncCOMTXRXIntegracao(Integrador& c, EstadoTransferencia& t, int64_t agoraMs) {
    const Variante v = VarianteDe(c.cfg);
    uint8_t proxima = t.FaseTransferencia;
    switch (t.PassoTransferencia) {
    case 10:
        enviaLeitura(c, t, t.BlocoPrincipal, EnviaComando(v, cmd::FimTransmissao), 8, true);
        proxima = 11;
        break;
    case 20:
        pedeBloco(c, t, t.BlocoPrincipal);
        proxima = 21;
        break;
    case 22:
        proxima = verificaLeitura(c, t, t.BlocoPrincipal) ? 23 : fase::Recusada;
        break;
    case 30:
        pedeBloco(c, t, t.BlocoSecundario);
        proxima = 31;
        break;
    case 32:
        proxima = verificaLeitura(c, t, t.BlocoSecundario) ? 33 : fase::Recusada;
        break;
    case 40:
        proxima = enviaEscrita(c, t, t.BlocoPrincipal) ? 41 : fase::Recusada;
        break;
    case 42:
        proxima = confirmaEscrita(c, t, t.BlocoPrincipal) ? 43 : fase::Recusada;
        break;
    case 50:
        proxima = enviaEscrita(c, t, t.BlocoSecundario) ? 51 : fase::Recusada;
        break;
    case 52:
        proxima = confirmaEscrita(c, t, t.BlocoSecundario) ? 60 : fase::Recusada;
        break;
    case 60:
        envia(c, t, EnviaComando(v, cmd::Efetiva), 7, true);
        proxima = 61;
        break;
    case 70:
        SolicitaBilhetes(c);
        proxima = fase::Concluida;
        break;
    default:
        return;
    }
    t.FaseTransferencia = proxima;
    t.PrazoPasso = agoraMs + LimitePassoMs;
}

bool PassagemTransferencia(Integrador& c, EstadoTransferencia& t, int64_t agoraMs) {
    if (t.FaseTransferencia < fase::Concluida) {
        acaoFase(c, t);
        const uint8_t passo = t.PassoTransferencia;
        if (passo != 0 && !c.est.PedidoEncerrar) {
            // A step held back here stays pending while its limit runs. If the link is still busy
            // after PrazoPasso, the transfer ends at 144 without having sent it.
            if (!(enviaNoEnlace(passo) && enlaceOcupado(c, t))) {
                SynchroFuncCOMTXRXIntegracao(c, t, agoraMs);
                t.PassoTransferencia = 0;
            } else if (t.PrazoPasso == 0) {
                // A first step held back gets its limit from the first pass.
                t.PrazoPasso = agoraMs + LimitePassoMs;
            }
        }
        // The time check must follow the step: a Passo that ran on this pass has renewed
        // PrazoPasso, so a block answer found complete just after its limit is still taken.
        if (t.FaseTransferencia < fase::Concluida && agoraMs > t.PrazoPasso)
            t.FaseTransferencia = fase::Esgotada;
    }
    // The hold covers only the Fases that await an answer. Between blocks, for instance at 23 or
    // 43, the link is given back and another request may go out, which is why each sending Passo
    // tests enlaceOcupado again.
    if (t.FaseTransferencia < fase::Concluida && aguardaResposta(t.FaseTransferencia))
        seguraEnlace(c, t);
    else
        LiberaEnlace(c, t);
    if (t.FaseTransferencia < fase::Concluida)
        return true;
    // A late answer must not be taken for the block this transfer asked for.
    c.enlace.Rx.contexto.CodigoEsperado = 255;
    // Written once the link is released, because another thread polls this value and may act as
    // soon as it is not 0.
    c.imagem.ResultadoTransferencia = t.FaseTransferencia == fase::Concluida ? 1 : 2;
    return false;
}

ThreadCOMIntegracao::ThreadCOMIntegracao(Integrador& c, const EstadoTransferencia& t) : c_(c), t_(t) {}

ThreadCOMIntegracao::~ThreadCOMIntegracao() {
    // The flag goes up before the wait. This thread's event loop does not run while it is here, so
    // without the delivery below the worker would stay blocked in its call and the wait would
    // never end.
    parar_ = true;
    // The worker may be waiting in its blocking call: deliver it here, it returns at once.
    while (!wait(10))
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // Stopped before its end: the transfer failed, and its answer is no longer awaited.
    if (!terminou_) {
        // The worker has ended by now, so nothing else will do this: the link would stay marked as
        // held and the poller would keep reading 0.
        LiberaEnlace(c_, t_);
        c_.imagem.ResultadoTransferencia = 2;
    }
}

void ThreadCOMIntegracao::run() {
    for (;;) {
        bool continua = false;
        QMetaObject::invokeMethod(
            this,
            [this, &continua] {
                if (parar_)
                    return;
                continua = PassagemTransferencia(c_, t_, TicksTransferencia());
                terminou_ = !continua;
            },
            Qt::BlockingQueuedConnection);
        if (!continua || parar_)
            return;
        msleep(IntervaloPassagemMs);
    }
}

} // namespace kolvane
