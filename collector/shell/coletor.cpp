/*
 * Connects the subsystems by filling two sets of callbacks, those of the call records in
 * reg.Ganchos and those of the link in comunicador_.ganchos. A subsystem calls its slot and the
 * lambda passes control on, so records and link need no direct knowledge of identification,
 * billing, extensions or integration. The lambdas return what the target returns, or nothing where
 * the slot is a plain notice.
 */
#include "collector/shell/coletor.h"

#include "collector/extensions/ramais_hooks.h"
#include "collector/identification/identificacao_hooks.h"
#include "collector/integration/codigos_conta.h"
#include "collector/integration/integracao_hooks.h"
#include "collector/records/pipeline.h"

namespace kolvane {

// The lambdas keep this, so the object must stay at one address for as long as the slots can be
// called. The members are already built when this body runs.
Coletor::Coletor(Vista* vista) : Nucleo(vista) {
    reg.Ganchos.LinhaMostrada = [this](int linha) { IdentificaLinhaGrade(identificador_, linha); };
    reg.Ganchos.NumeroAIdentificar = [this](const QString& numero, int linha) {
        EnfileiraIdentificacao(identificador_, numero, linha);
    };
    reg.Ganchos.CobrancaDoRegistro = [this](const CallRecord& r, bool credito, bool cabine) {
        return CobrancaDe(*this, CobradaDoRegistro(r), credito, cabine);
    };
    reg.Ganchos.CobrancaDaLinha = [this](const QVariantList& linha, bool credito, bool cabine) {
        return CobrancaDe(*this, CobradaDaLinhaLigTmp(linha), credito, cabine);
    };
    // Hands out the address of the live queue, not a copy.
    reg.Ganchos.FilaEnvio = [this] { return &integracao.FilaEnvio; };
    reg.Ganchos.IniciaTrabalhoIntegracao = [this] { IniciaTrabalhoIntegracao(*this); };

    GanchosEnlace& g = comunicador_.ganchos;
    // The record family is worked out from cfg for each block, so a reloaded configuration counts
    // from the next block on.
    g.BlocoDeBilhetes = [this](std::span<const uint8_t> bloco) {
        return ProcessaBlocoBilhetes(*this, bloco, FamiliaBilheteDe(cfg)).confirma();
    };
    g.RepoeBlocosRetidos = [this] { return RepoeBlocosRetidos(*this); };
    g.LinhaDeTexto = [this](const QByteArray& linha) { reg.Linhas.Produz(linha); };
    g.ControleAutomaticoRamais = [this] { ControleAutomaticoRamais(*this); };
    g.ControleRamaisEmCurso = [this] { return ramais.ControleEmCurso; };
    g.BloqueiaCategorias = [this](const QString& ramal, int posicao) {
        return CategoriasDoRamal(*this, ramal, posicao, true);
    };
    g.GravaTarefasRamais = [this] { GravaTarefasRamais(*this); };
    g.IniciaPSIAutomatico = [this] { IniciaPSIAutomatico(*this); };
    g.EventoLinhaPSI = [this](int canal, uint8_t posicao, bool ocupado) {
        EventoLinhaPSI(*this, canal, posicao, ocupado);
    };
    g.EventoRamalPSI = [this](uint8_t posicao, bool ocupado) { EventoRamalPSI(*this, posicao, ocupado); };
    g.TextoNotificacao = [this](const QByteArray& dados, QTcpSocket* origem) {
        RecebeTextoNotificacao(*this, dados, origem);
    };
    g.ClienteTunelConectado = [this](bool conectado) { ramais.ClienteConectado = conectado; };
    g.ReconciliaCodigos = [this] { ReconciliaCodigos(*this); };
}

} // namespace kolvane
