// Opening and closing the link, and block reads and writes over the transport chosen when it
// opened; what differs between the serial and the CTI link is their dialogue's
// (transporte_serial.cpp, despacho_cti.cpp), the bridge server has its own file.
#include "collector/link/transporte.h"

#include "collector/core/carrega_configuracao.h"
#include "collector/core/modelos.h"
#include "collector/link/bloco_programacao.h"
#include "collector/link/comandos.h"
#include "collector/link/comunicador.h"
#include "collector/link/dialogo.h"
#include "collector/link/interface_transporte.h"
#include "collector/link/programacao.h"
#include "collector/link/quadro.h"
#include "collector/link/trace.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstring>

namespace kolvane {

// Hands the block to the pipeline, keeping the time it took apart from the link's own.
bool entregaBloco(Comunicador& c) {
    QElapsedTimer t;
    t.start();
    struct Entrega {
        int& n;
        explicit Entrega(int& contagem) : n(contagem) { ++n; }
        ~Entrega() { --n; }
    } entrega(c.enlace.BlocosEmEntrega);
    const bool ok = c.ganchos.BlocoDeBilhetes && c.ganchos.BlocoDeBilhetes(c.DadosBloco);
    c.enlace.TempoPipelineMs += t.elapsed();
    return ok;
}

void copiaParaDadosBloco(Comunicador& c, const char* origem, qsizetype n) {
    n = std::clamp<qsizetype>(n, 0, qsizetype(c.DadosBloco.size()));
    if (n > 0)
        std::memcpy(c.DadosBloco.data(), origem, size_t(n));
}

void copiaBilhetes(Comunicador& c, const char* desdeContagem, qsizetype n) {
    copiaParaDadosBloco(c, desdeContagem, n);
    if (n <= 0)
        return;
    const int carregados = int(n - 1) / TamanhoBilhete(c.cfg);
    const uint8_t contagem = c.DadosBloco[0];
    if ((contagem & 0x7F) > carregados)
        c.DadosBloco[0] = uint8_t((contagem & 0x80) | carregados);
}

// ---- opening and closing -------------------------------------------------------------------

bool AbreComunicacao(Comunicador& c) {
    Transporte* anterior = c.enlace.transporte;
    EscolheEnlace(c);
    // A configuration change may have switched the link since it last opened.
    if (anterior && anterior != c.enlace.transporte) {
        anterior->DefineDTR(false);
        anterior->Fecha();
    }
    c.imagem.PossuiE1 = false;
    c.est.FalhasResposta = 0;
    c.vista().CorNomeSerial(false);
    return c.enlace.dialogo->Abre(c);
}

void FechaComunicacao(Comunicador& c) {
    Enlace& e = c.enlace;
    // A close of our own: the socket's disconnect asks for no reconnection.
    e.SocketZUNIAtivo = false;
    ParaKeepAlive(c);
    if (!e.transporte)
        return;
    // Closing an open port or socket drops what it had received and nobody took; what a server
    // wrote before it closed the connection itself is still taken.
    if (e.transporte->Aberto() || e.transporte->Conectando()) {
        e.EntradaSerial.clear();
        e.EntradaCTI.clear();
    }
    e.transporte->DefineDTR(false);
    e.transporte->Fecha();
}

bool PortaSerialAberta(Comunicador& c) {
    return c.enlace.serial && c.enlace.serial->Aberto();
}
bool SocketZUNIConectado(Comunicador& c) {
    return c.enlace.cti && c.enlace.cti->Aberto();
}

// ---- sending and reading blocks -------------------------------------------------------------

bool EnviaBytes(Comunicador& c, const QByteArray& bytes) {
    DialogoAtual(c);
    return c.enlace.transporte->Envia(bytes);
}

bool LeBloco(Comunicador& c, uint8_t codigo, size_t esperado) {
    Enlace& e = c.enlace;
    const QByteArray pedido = EnviaComando(VarianteDe(c.cfg), codigo);
    e.Rx.contexto.CodigoEsperado = codigo;
    const bool ok = DialogoAtual(c).LeBloco(c, codigo, pedido, esperado);
    e.Rx.contexto.CodigoEsperado = 255;
    if (!ok)
        return false;
    InterpretaBloco(c, codigo);
    return true;
}

bool EnviaQuadro(Comunicador& c, bool esperaConfirmacao, const QByteArray& quadro) {
    return DialogoAtual(c).EnviaQuadro(c, esperaConfirmacao, quadro);
}

bool EscreveBloco(Comunicador& c, uint8_t codigo) {
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
        if (c.est.PedidoEncerrar)
            return false;
        if (c.enlace.ReprogramarBilhetagem)
            LeOpcoesBilhetagem(c);
        const Variante v = VarianteDe(c.cfg);
        const long n = PreparaBloco(c, codigo);
        if (n < 0)
            return false;
        const QByteArray quadro =
            MontaBloco(v, codigo, std::span<const uint8_t>(c.DadosBloco.data(), size_t(n)));
        if (quadro.isEmpty())
            return false;
        bool ok = EnviaQuadro(c, true, quadro);
        if (ok && v.serialEnquadrado() && UsaEfetivacao(v)) {
            bool seguinte = false;
            for (Operacao op : {Operacao::NumeracaoRamais, Operacao::CodigosConta, Operacao::CategoriasRamais,
                                Operacao::Despertadores})
                seguinte = seguinte || (BlocosDe(v, op).seguinte != 0 && BlocosDe(v, op).seguinte == codigo);
            if (seguinte)
                ok = EnviaQuadro(c, true, EnviaComando(v, cmd::Efetiva));
        }
        if (ok) {
            ConfirmaBlocoEscrito(c, codigo);
            return true;
        }
    }
    return false;
}

void Confirma(Comunicador& c, bool aceito, bool agenda) {
    DialogoAtual(c).Confirma(c, aceito, agenda);
}

} // namespace kolvane
