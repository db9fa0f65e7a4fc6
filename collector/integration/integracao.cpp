/*
 * Creates, tears down and starts the integration state held in c.integracao. Existe guards all
 * three operations, so a repeated create or destroy does nothing and work starts only between the
 * two. The work runs on a thread made at first use, or without one when TrabalhoManual is set.
 */
#include "collector/integration/integracao.h"

#include "collector/integration/integracao_hooks.h"
#include "collector/integration/integrador.h"
#include "collector/integration/passo_integra.h"
#include "collector/integration/servidor_integracao.h"
#include "collector/integration/trabalho_integra.h"
#include "platform/pasta_programa.h"

#include <QCoreApplication>
#include <QDir>

namespace kolvane {

TPABXIntegra::TPABXIntegra() = default;

TPABXIntegra::~TPABXIntegra() {
    if (trabalho) {
        trabalho->parar = true;
        // Waits in turns of 5 ms and delivers the calls queued for the worker object in between. A
        // plain wait would never return if the thread were itself waiting for such a call.
        while (!trabalho->wait(5))
            QCoreApplication::sendPostedEvents(trabalho.get(), QEvent::MetaCall);
    }
}

void CriaPABXIntegracao(Integrador& c) {
    TPABXIntegra& in = c.integracao;
    if (in.Existe)
        return;
    in.Existe = true;
    in.Estado = 0;
    in.Pedido = 0;
    in.MaxCodigos = c.cfg.LimiteCodigosConta;
    in.ClienteBilhete.clear();
    in.ClienteAlarme.clear();
    in.IdPABX = QStringLiteral("VORN");
    in.PastaIntegra = caminho(QStringLiteral("INTEGRA")) + u'/';
    QDir().mkpath(in.PastaIntegra);
    in.rx = {};
    in.Recepcoes.clear();
    in.LotesEspera.clear();
    in.BytesEspera = 0;
    in.LoteEmExecucao = in.LoteAdiado = false;
    in.OrdemLote.clear();
}

void DestroiPABXIntegracao(Integrador& c) {
    TPABXIntegra& in = c.integracao;
    if (!in.Existe)
        return;
    FechaServidorIntegracao(c);
    in.rx = {};
    in.Recepcoes.clear();
    in.LotesEspera.clear();
    in.BytesEspera = 0;
    // The work is stopped before FilaEnvio is read and the queues are cleared below.
    ParaTrabalhoIntegra(c);
    // Lines not yet forwarded would be lost with the process: they wait in the spool file.
    QStringList linhas;
    // Lines starting with "ENVIATMP" are left out of the spool.
    for (const QString& l : std::as_const(in.FilaEnvio))
        if (!l.startsWith(QLatin1String("ENVIATMP")))
            linhas << l;
    GravaSpool(c, linhas);
    in.FilaEnvio.clear();
    for (QStringList* f :
         {&in.FilaRamais, &in.FilaCodigos, &in.FilaDespertador, &in.FilaDiversos, &in.NovosCodigos})
        f->clear();
    in.Adiadas.clear();
    in.OrdemLote.clear();
    in.LoteEmExecucao = in.LoteAdiado = false;
    in.servidor.reset();
    in.trabalho.reset();
    in.Existe = false;
}

void IniciaTrabalhoIntegracao(Integrador& c) {
    TPABXIntegra& in = c.integracao;
    if (!in.Existe)
        return;
    // A request made during a run only leaves a mark; no second run is started beside it.
    if (in.TrabalhoRodando) {
        in.NovaExecucao = true;
        return;
    }
    in.TrabalhoRodando = true;
    if (in.TrabalhoManual) {
        IniciaExecucaoIntegra(c, TicksIntegracao());
        return;
    }
    if (!in.trabalho)
        in.trabalho = std::make_unique<TrabalhoIntegra>(c);
    in.trabalho->wait(); // a thread past its last pass is about to end
    // Cleared only after the wait, so a thread still ending does not lose its order to stop.
    in.trabalho->parar = false;
    in.trabalho->start();
}

} // namespace kolvane
