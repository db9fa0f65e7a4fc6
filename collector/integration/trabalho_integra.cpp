/*
 * Works a batch of integration entries through its queues, one short pass at a time on the main
 * thread. EnfileiraIntegracao queues an entry directly, or after a batch check or the current run
 * has ended. PassoExecutaIntegra uses Estado to choose the queue and names a Pedido for
 * PassoIntegra to carry out: FilaEnvio first, then Ramais, Codigos, Despertador and Diversos.
 * Estado 128 or above ends the run, and TerminaIntegra then tells whether another follows at once.
 */
#include "collector/integration/trabalho_integra.h"

#include "collector/integration/integracao_hooks.h"
#include "collector/integration/integrador.h"
#include "collector/integration/passo_integra.h"
#include "collector/integration/quadro_integracao.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace kolvane {

QStringList& Fila(Integrador& c, FilaIntegracao f) {
    TPABXIntegra& in = c.integracao;
    switch (f) {
    case FilaIntegracao::Ramais:
        return in.FilaRamais;
    case FilaIntegracao::Codigos:
        return in.FilaCodigos;
    case FilaIntegracao::Despertador:
        return in.FilaDespertador;
    case FilaIntegracao::Diversos:
        return in.FilaDiversos;
    default:
        return in.FilaEnvio;
    }
}

namespace {

// A subscription takes effect when its entry joins FilaEnvio: lines forwarded before that wait
// in the spool and follow its "Ok".
void registraAssinante(TPABXIntegra& in, FilaIntegracao f, const QString& entrada) {
    if (f != FilaIntegracao::Envio || !entrada.startsWith(QLatin1String("ENVIATMP;")))
        return;
    // In ENVIATMP;K1;BILHETE;ALARME, field 1 names the client and the search starts at field 2, so
    // a client called ALARME is not taken for a subscription. Each kind has one client, and a
    // later entry replaces it.
    const QStringList campos = entrada.split(u';');
    if (campos.mid(2).contains(QLatin1String("BILHETE")))
        in.ClienteBilhete = campos.value(1);
    if (campos.mid(2).contains(QLatin1String("ALARME")))
        in.ClienteAlarme = campos.value(1);
}

void poeNaFila(Integrador& c, FilaIntegracao f, const QString& entrada) {
    TPABXIntegra& in = c.integracao;
    // The order is noted once, even for an entry that is then set aside. TerminaIntegra appends
    // such entries itself, because passing them through here again would note them twice.
    if (f != FilaIntegracao::Envio)
        in.OrdemLote << int(f);
    if (in.TrabalhoRodando) {
        in.Adiadas.append({int(f), entrada});
        return;
    }
    registraAssinante(in, f, entrada);
    Fila(c, f).append(entrada);
}

} // namespace

void EnfileiraIntegracao(Integrador& c, FilaIntegracao f, const QString& entrada) {
    if (c.integracao.Coletando)
        c.integracao.LoteColetado.append({int(f), entrada});
    else
        poeNaFila(c, f, entrada);
}

void ConfirmaLoteColetado(Integrador& c, bool aceito) {
    TPABXIntegra& in = c.integracao;
    in.Coletando = false;
    // A moved-from list has no promised content, so it is cleared explicitly. The entries of a
    // refused batch are dropped with this local list.
    const auto entradas = std::move(in.LoteColetado);
    in.LoteColetado.clear();
    if (!aceito)
        return;
    for (const auto& [fila, entrada] : entradas)
        poeNaFila(c, FilaIntegracao(fila), entrada);
}

uint32_t TicksIntegracao() {
    static const QElapsedTimer inicio = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return uint32_t(inicio.elapsed());
}

void IniciaExecucaoIntegra(Integrador& c, uint32_t agora) {
    c.integracao.Prazo = agora + 10000;
    c.integracao.Estado = 1;
    c.integracao.Pedido = 0;
}

namespace {

int operacaoDe(const QString& entrada) {
    // The operation is the second field: A;7;B gives 7. A missing or non-numeric field gives 0.
    return entrada.section(QLatin1Char(';'), 1, 1).toInt();
}

// The operation of the first entry not yet answered nor prepared (0 when none).
int primeiraPendente(const QStringList& fila) {
    for (const QString& e : fila)
        if (EntradaPendente(e))
            return operacaoDe(e);
    return 0;
}

bool ehLista(int op) {
    return op == 7 || op == 8 || op == 9;
}

// After a pass over a queue: entries of the other kind (a list among changes, or a change
// after a list) still wait, and get a pass of their own.
bool faltaOutroTipo(const TPABXIntegra& in, const QStringList& fila) {
    // Example: FilaRamais holds operation 7 and a change. After the list pass of Pedido 17 the
    // change is still pending and of the other kind, so Estado returns to 16 and picks 18.
    // Leftovers of the same kind do not count, which keeps the run from circling on one queue.
    const bool foiLista = in.PedidoLeitura == 17 || in.PedidoLeitura == 49 || in.PedidoLeitura == 65;
    for (const QString& e : fila)
        if (EntradaPendente(e) && ehLista(operacaoDe(e)) != foiLista)
            return true;
    return false;
}

void seguePeloDespertador(TPABXIntegra& in) {
    in.Estado = !in.FilaDespertador.isEmpty() ? 64 : !in.FilaDiversos.isEmpty() ? 80 : 128;
}

} // namespace

FimPasso PassoExecutaIntegra(Integrador& c, uint32_t agora) {
    TPABXIntegra& in = c.integracao;
    const uint8_t resultado = c.imagem.ResultadoTransferencia;
    switch (in.Estado) {
    case 1:
        if (in.FilaEnvio.isEmpty())
            in.Estado = 3;
        else
            in.Pedido = in.FilaEnvio.first().startsWith(QLatin1String("ENVIATMP")) ? 2 : 1;
        break;
    case 3:
        if (!in.FilaRamais.isEmpty())
            in.Estado = 16;
        else if (!in.FilaCodigos.isEmpty())
            in.Estado = 48;
        else
            seguePeloDespertador(in);
        break;
    case 16:
        in.Pedido = primeiraPendente(in.FilaRamais) == 7 ? 17 : 18;
        break;
    case 19:
        if (faltaOutroTipo(in, in.FilaRamais))
            in.Estado = 16;
        else if (!in.FilaCodigos.isEmpty())
            in.Estado = 48;
        else
            seguePeloDespertador(in);
        break;
    case 48:
        in.Pedido = primeiraPendente(in.FilaCodigos) == 8 ? 49 : 50;
        break;
    case 51:
        if (faltaOutroTipo(in, in.FilaCodigos))
            in.Estado = 48;
        else
            seguePeloDespertador(in);
        break;
    case 64:
        in.Pedido = primeiraPendente(in.FilaDespertador) == 9 ? 65 : 66;
        break;
    case 67:
        if (faltaOutroTipo(in, in.FilaDespertador))
            in.Estado = 64;
        else
            in.Estado = in.FilaDiversos.isEmpty() ? 128 : 80;
        break;
    case 80:
        in.Pedido = 81;
        break;
    case 83:
        in.Estado = 128;
        break;
    case 112:
        // While the result is 0 the transfer is still going and the Estado stays. A failure here
        // ends the whole run at 144, whereas one in 113 is marked and the remaining queues still
        // run.
        if (resultado == 1)
            in.Pedido = 112;
        else if (resultado == 2)
            in.Estado = 144;
        break;
    case 113:
        if (resultado != 0) {
            in.Mensagem = resultado == 1 ? QStringLiteral("OK: Comando realizado com sucesso")
                                         : QStringLiteral("FALHA ao executar comando");
            MarcaResultado(c, in.TipoLeitura);
            if (resultado == 2 && in.TipoLeitura == 2)
                DesfazCodigos(c);
            in.Estado = in.TipoLeitura == 1 ? 19 : in.TipoLeitura == 2 ? 51 : 67;
        }
        break;
    // No valid change in this queue: the other queues of the batch still run.
    case 116:
        in.Estado = in.TipoLeitura == 1 ? 19 : in.TipoLeitura == 2 ? 51 : 67;
        break;
    default:
        break;
    }
    if (in.Pedido != 0 || in.Estado >= 128) {
        // Also called without a Pedido once Estado is 128 or above, so PassoIntegra sees the end
        // before TerminaIntegra clears the queues.
        PassoIntegra(c);
        in.Pedido = 0;
    }
    if (in.Estado >= 128)
        return TerminaIntegra(c) ? FimPasso::NovaExecucao : FimPasso::Fim;
    // The signed difference stays right when the tick count wraps. A run started at 4294960000
    // gets Prazo 2704: at its start the difference is -10000, and at tick 2705 it is 1 and the run
    // times out. The next pass acts on the 144.
    if (int32_t(agora - in.Prazo) > 0)
        in.Estado = 144;
    return FimPasso::Continua;
}

bool TerminaIntegra(Integrador& c) {
    TPABXIntegra& in = c.integracao;
    // FilaEnvio is left out of this clearing, so entries it still holds stay for a later run.
    in.FilaRamais.clear();
    in.FilaCodigos.clear();
    in.FilaDespertador.clear();
    in.FilaDiversos.clear();
    // A batch accepted during this run has its entries aside: it is worked by the next one.
    // Otherwise the batch in execution is over and the next waiting one takes its turn; while
    // the run is still marked, its entries go aside and its start asks for the next run.
    if (!in.LoteAdiado) {
        in.LoteEmExecucao = false;
        in.ChaveEmExecucao.clear();
        in.OrdemLote.clear();
        TomaProximoLote(c);
    }
    in.LoteAdiado = false;
    in.TrabalhoRodando = false;
    for (const auto& [fila, entrada] : std::as_const(in.Adiadas)) {
        registraAssinante(in, FilaIntegracao(fila), entrada);
        Fila(c, FilaIntegracao(fila)).append(entrada);
    }
    in.Adiadas.clear();
    const bool outra = in.NovaExecucao;
    in.NovaExecucao = false;
    if (outra)
        in.TrabalhoRodando = true;
    return outra;
}

void TrabalhoIntegra::run() {
    auto passo = [this](auto f) {
        // Fim is the default, so a call delivered after the stop does no work and ends the loop.
        // The captures by reference hold because the worker is blocked until the lambda returns.
        FimPasso r = FimPasso::Fim;
        QMetaObject::invokeMethod(
            this,
            [&] {
                if (!parar)
                    r = f();
            },
            Qt::BlockingQueuedConnection);
        return parar ? FimPasso::Fim : r;
    };
    passo([this] {
        IniciaExecucaoIntegra(c_, TicksIntegracao());
        return FimPasso::Continua;
    });
    while (!parar) {
        const FimPasso r = passo([this] { return PassoExecutaIntegra(c_, TicksIntegracao()); });
        if (r == FimPasso::Fim)
            break;
        if (r == FimPasso::NovaExecucao)
            passo([this] {
                IniciaExecucaoIntegra(c_, TicksIntegracao());
                return FimPasso::Continua;
            });
        msleep(20);
    }
}

void ParaTrabalhoIntegra(Integrador& c) {
    TrabalhoIntegra* t = c.integracao.trabalho.get();
    if (!t)
        return;
    // The flag must be up before the posted calls are delivered, so that they return without a
    // pass. Without that delivery, this thread and the worker would wait for each other.
    t->parar = true;
    while (!t->wait(5))
        QCoreApplication::sendPostedEvents(t, QEvent::MetaCall);
    // The worker may have stopped before reaching TerminaIntegra, and a mark left up would send
    // later entries to Adiadas.
    c.integracao.TrabalhoRodando = false;
}

} // namespace kolvane
