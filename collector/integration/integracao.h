#pragma once
// The integration object: the queues filled by the command protocol and by the call records,
// the two subscriber keys and the worker that works the queues off. The queues live here even
// before the object is created (Existe false), so that ticket lines queued early are kept.
#include <QHash>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace kolvane {

class Integrador;

class TrabalhoIntegra;    // the worker thread (trabalho_integra.h)
class ServidorIntegracao; // ServerSocketInt (servidor_integracao.h)

// The receive state of one connection: its line buffer and its batch. Each connection has its
// own, so that two clients writing at the same time never mix their lines.
struct RecepcaoIntegracao {
    QByteArray LinhaRecebida;
    QStringList ComandosRecebidos;
    bool LinhaCortada = false; // the line passed its bound; bytes are dropped until its end
    bool Recebendo = false;    // between an STX and its ETX: lines outside a batch are dropped
    int Descartadas = 0;       // lines past the batch bound, logged once when the batch ends
};

// A complete batch waiting for its turn.
struct LoteIntegracao {
    QString chave;
    QStringList linhas;
};

// The rows of table codigo for one slot as they stood before a change: put back when the
// exchange refuses the change. `lida` false: the rows could not be read, nothing is put back.
struct CopiaCodigo {
    int slot = -1;
    bool lida = false;
    QList<QSqlRecord> linhas;
};

struct TPABXIntegra {
    TPABXIntegra();
    ~TPABXIntegra();
    TPABXIntegra(const TPABXIntegra&) = delete;
    TPABXIntegra& operator=(const TPABXIntegra&) = delete;

    bool Existe = false; // CriaPABXIntegracao ran and DestroiPABXIntegracao did not
    QString PastaIntegra;
    uint8_t Estado = 0;
    uint8_t Pedido = 0;
    QString Mensagem;
    uint32_t Prazo = 0;
    QString IdPABX = QStringLiteral("VORN");
    int MaxCodigos = 100;
    QStringList NovosCodigos;
    QString ClienteBilhete;
    QString ClienteAlarme;
    QStringList FilaRamais;
    QStringList FilaCodigos;
    QStringList FilaDespertador;
    QStringList FilaDiversos;
    QStringList FilaEnvio;

    // What the step 112 does with the finished read: the Pedido that started it.
    uint8_t PedidoLeitura = 0;
    uint8_t TipoLeitura = 0;
    // Tests and fuzz targets drive the passes by hand: starting then only marks a run.
    bool TrabalhoManual = false;
    bool TrabalhoRodando = false;
    // Entries of lines accepted while a run is going (queue, entry): a run that has already
    // passed a queue would deliver them unexecuted, so they wait for the next run.
    QList<std::pair<int, QString>> Adiadas;
    bool NovaExecucao = false; // a start was asked for while a run was going
    // The table rows the account-code changes of this run replaced.
    QList<CopiaCodigo> CopiasCodigos;
    // The programming transfer; TransfereProgramacao unless a test puts the exchange aside.
    std::function<bool(Integrador&, uint8_t, uint8_t)> Transferencia;

    // Lines of the spool file as last counted; -1 until the first append counts them.
    qint64 LinhasSpool = -1;

    // The receive state of each connection, by client key.
    QHash<QString, RecepcaoIntegracao> Recepcoes;
    // The batch whose turn it is: ProcessaLoteIntegracao checks ComandosRecebidos and marks the
    // refused lines there.
    RecepcaoIntegracao rx;
    // Complete batches in arrival order; one is worked at a time.
    QList<LoteIntegracao> LotesEspera;
    qint64 BytesEspera = 0;
    // The accepted batch is being worked: until the run that holds its entries ends. Runs of
    // ticket lines alone do not make a batch wait.
    bool LoteEmExecucao = false;
    bool LoteAdiado = false; // its entries are aside, for the run after the current one
    QString ChaveEmExecucao; // the client of the batch in execution
    // While a batch is checked its entries are held here: a refused batch queues none.
    bool Coletando = false;
    QList<std::pair<int, QString>> LoteColetado;
    // The queue of each entry of the batch in execution, in the order of its lines, so that
    // the replies go back in that order.
    QList<int> OrdemLote;
    std::unique_ptr<TrabalhoIntegra> trabalho;
    std::unique_ptr<ServidorIntegracao> servidor;
};

using Integracao = TPABXIntegra;

} // namespace kolvane
