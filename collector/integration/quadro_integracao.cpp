#include "collector/integration/quadro_integracao.h"

#include "collector/integration/integrador.h"
#include "collector/integration/log_integracao.h"
#include "collector/integration/protocolo_integracao.h"
#include "collector/integration/servidor_integracao.h"

namespace kolvane {

namespace {

void fechaLinha(RecepcaoIntegracao& rx) {
    if (!rx.LinhaRecebida.isEmpty()) {
        if (rx.ComandosRecebidos.size() < MaxLinhasLote) {
            rx.ComandosRecebidos << QString::fromLatin1(rx.LinhaRecebida);
        } else {
            ++rx.Descartadas;
        }
    }
    rx.LinhaRecebida.clear();
    rx.LinhaCortada = false;
}

// The echo of a refused batch. Its lines are in the log already: the log gets one line with
// the count and the first refusal, so that small lines cannot multiply into a full disk.
void devolveLote(Integrador& c, const QString& chave) {
    QStringList& lote = c.integracao.rx.ComandosRecebidos;
    const QStringList linhas = lote;
    lote.clear();
    const qsizetype n = linhas.size();
    int recusadas = 0;
    QString primeira;
    for (qsizetype i = 0; i < n; ++i) {
        if (linhas[i].contains(QLatin1String(";RESULT=")) && recusadas++ == 0)
            primeira = linhas[i];
        QString t = linhas[i];
        if (i == 0)
            t.prepend(QChar(0x02));
        if (i == n - 1)
            t += QChar(0x03);
        else if (n > 1)
            t += QChar(0x0A);
        EnviaTextoIntegracao(c, chave, t, false);
    }
    LogInt(QStringLiteral("%1: lote recusado, %2 de %3 linhas: %4")
               .arg(chave)
               .arg(recusadas)
               .arg(n)
               .arg(primeira));
}

qint64 tamanho(const QStringList& linhas) {
    qint64 n = 0;
    for (const QString& l : linhas)
        n += l.size() + 1;
    return n;
}

// A batch of subscriptions only touches no exchange: it need not wait behind the batches of
// other clients, only behind its own connection's.
bool soAssinaturas(const QStringList& linhas) {
    for (const QString& l : linhas)
        if (!DispensaEnlace(l))
            return false;
    return true;
}

void assinaForaDaVez(Integrador& c, const QString& chave, QStringList linhas) {
    TPABXIntegra& in = c.integracao;
    const bool adiado = in.LoteAdiado;
    in.rx.ComandosRecebidos = std::move(linhas);
    // Its entries join the run after the current one; the batch in execution stays so.
    if (ProcessaLoteIntegracao(c, chave))
        in.rx.ComandosRecebidos.clear();
    else if (in.servidor && in.servidor->escutando())
        devolveLote(c, chave);
    in.rx.ComandosRecebidos.clear();
    in.LoteEmExecucao = true;
    in.LoteAdiado = adiado;
}

// A complete batch joins the waiting ones, unless a bound is reached.
void esperaVez(Integrador& c, const QString& chave, QStringList linhas) {
    TPABXIntegra& in = c.integracao;
    int daConexao = 0;
    for (const LoteIntegracao& l : std::as_const(in.LotesEspera))
        daConexao += l.chave == chave;
    if (in.LoteEmExecucao && in.TrabalhoRodando && daConexao == 0 && in.ChaveEmExecucao != chave &&
        soAssinaturas(linhas)) {
        assinaForaDaVez(c, chave, std::move(linhas));
        return;
    }
    const qint64 bytes = tamanho(linhas);
    if (daConexao >= MaxLotesEsperaConexao || in.BytesEspera + bytes > MaxBytesEspera) {
        EnviaTextoIntegracao(c, chave,
                             QChar(0x02) + QStringLiteral("RESULT=ERRO: Já existe comando em execução") +
                                 QChar(0x03));
        return;
    }
    in.BytesEspera += bytes;
    in.LotesEspera.append({chave, std::move(linhas)});
    TomaProximoLote(c);
}

} // namespace

void TomaProximoLote(Integrador& c) {
    TPABXIntegra& in = c.integracao;
    // An echo can find its client gone and drop that client's batches: the list is read anew
    // each time.
    while (!in.LoteEmExecucao && !in.LotesEspera.isEmpty()) {
        LoteIntegracao l = in.LotesEspera.takeFirst();
        in.BytesEspera -= tamanho(l.linhas);
        in.rx.ComandosRecebidos = std::move(l.linhas);
        in.ChaveEmExecucao = l.chave;
        if (ProcessaLoteIntegracao(c, l.chave))
            in.rx.ComandosRecebidos.clear();
        else if (in.servidor && in.servidor->escutando())
            devolveLote(c, l.chave);
        else
            in.rx.ComandosRecebidos.clear();
    }
}

void EsqueceConexaoIntegracao(Integrador& c, const QString& chave) {
    TPABXIntegra& in = c.integracao;
    in.Recepcoes.remove(chave);
    for (qsizetype i = in.LotesEspera.size() - 1; i >= 0; --i) {
        if (in.LotesEspera[i].chave == chave) {
            in.BytesEspera -= tamanho(in.LotesEspera[i].linhas);
            in.LotesEspera.removeAt(i);
        }
    }
}

void RecebeDadosIntegracao(Integrador& c, const QString& chave, const QByteArray& dados) {
    TPABXIntegra& in = c.integracao;
    RecepcaoIntegracao* estado = &in.Recepcoes[chave];
    for (const char ch : dados) {
        RecepcaoIntegracao& rx = *estado;
        switch (ch) {
        case 0x02:
            rx.LinhaRecebida.clear();
            rx.LinhaCortada = false;
            rx.ComandosRecebidos.clear();
            rx.Descartadas = 0;
            rx.Recebendo = true;
            break;
        case 0x0A:
            // Lines outside STX ... ETX belong to no batch.
            if (rx.Recebendo)
                fechaLinha(rx);
            else
                rx.LinhaRecebida.clear();
            break;
        case 0x03: {
            if (!rx.Recebendo) {
                rx.LinhaRecebida.clear();
                break;
            }
            fechaLinha(rx);
            rx.Recebendo = false;
            if (rx.Descartadas > 0)
                LogInt(QStringLiteral("%1 linhas descartadas: lote com mais de %2 linhas")
                           .arg(rx.Descartadas)
                           .arg(MaxLinhasLote));
            rx.Descartadas = 0;
            if (rx.ComandosRecebidos.isEmpty())
                break;
            // One log entry per batch, its lines below it.
            LogInt(rx.ComandosRecebidos.join(u'\n'));
            QStringList linhas = std::move(rx.ComandosRecebidos);
            rx.ComandosRecebidos.clear();
            esperaVez(c, chave, std::move(linhas));
            // A batch's echo can end this connection and drop its state.
            const auto it = in.Recepcoes.find(chave);
            if (it == in.Recepcoes.end())
                return;
            estado = &*it;
            break;
        }
        default:
            if (rx.LinhaRecebida.size() < MaxLinhaIntegracao)
                rx.LinhaRecebida.append(ch);
            else
                rx.LinhaCortada = true;
            break;
        }
    }
}

} // namespace kolvane
