#include "collector/integration/quadro_integracao.h"

#include "collector/core/coletor.h"
#include "collector/integration/log_integracao.h"
#include "collector/integration/protocolo_integracao.h"
#include "collector/integration/servidor_integracao.h"

namespace kolvane {

namespace {

void fechaLinha(RecepcaoIntegracao& rx) {
    if (!rx.LinhaRecebida.isEmpty()) {
        const QString linha = QString::fromLatin1(rx.LinhaRecebida);
        LogInt(linha);
        if (rx.ComandosRecebidos.size() < MaxLinhasLote)
            rx.ComandosRecebidos << linha;
        else
            LogInt(QStringLiteral("linha descartada: lote com mais de %1 linhas").arg(MaxLinhasLote));
    }
    rx.LinhaRecebida.clear();
    rx.LinhaCortada = false;
}

void devolveLote(Coletor& c, const QString& chave) {
    QStringList& lote = c.integracao.rx.ComandosRecebidos;
    const qsizetype n = lote.size();
    for (qsizetype i = 0; i < n; ++i) {
        QString t = lote[i];
        if (i == 0)
            t.prepend(QChar(0x02));
        if (i == n - 1)
            t += QChar(0x03);
        else if (n > 1)
            t += QChar(0x0A);
        EnviaTextoIntegracao(c, chave, t);
    }
    lote.clear();
}

} // namespace

void RecebeDadosIntegracao(Coletor& c, const QString& chave, const QByteArray& dados) {
    TPABXIntegra& in = c.integracao;
    RecepcaoIntegracao& rx = in.rx;
    for (const char ch : dados) {
        switch (ch) {
        case 0x02:
            rx.LinhaRecebida.clear();
            rx.LinhaCortada = false;
            if (!rx.ComandosRecebidos.isEmpty()) {
                if (in.Existe && in.TrabalhoRodando && rx.LoteEmExecucao) {
                    EnviaTextoIntegracao(c, chave,
                                         QChar(0x02) + QStringLiteral("RESULT=ERRO: Já existe comando em execução") +
                                             QChar(0x03));
                    return;
                }
            }
            rx.ComandosRecebidos.clear();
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
            if (rx.ComandosRecebidos.isEmpty())
                break;
            if (!ProcessaLoteIntegracao(c, chave)) {
                if (in.servidor && in.servidor->escutando())
                    devolveLote(c, chave);
                rx.ComandosRecebidos.clear();
            }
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
