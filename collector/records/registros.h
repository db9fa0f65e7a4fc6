#pragma once
// State of the call-records pipeline that lives for the whole run.
#include "collector/core/call_record.h"
#include "collector/core/relator_uma_vez.h"
#include "collector/records/armazenamento.h"
#include "collector/records/cobranca.h"
#include "collector/records/estado_monitor.h"
#include "collector/records/fila_linhas.h"
#include "collector/records/insercoes_preparadas.h"
#include "collector/records/memoria_bilhetes.h"
#include "collector/records/recarga_tarifacao.h"

#include <functional>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace kolvane {

class Registrador;

// Where the pipeline stores a call, with the real stores' arguments (and whether it came from a
// text line). Empty members mean the real stores of armazenamento.h; tests put counting, failing
// or dying stores here, and each call is then stored alone.
struct EstacoesArmazenamento {
    std::function<ResultadoArquivo(Registrador&, const CallRecord&, const QString& tabela, bool bilheteTexto,
                                   const QString& digesto)>
        Arquivo;
    std::function<ResultadoLigTmp(Registrador&, const CallRecord&, bool bilheteTexto, const QString& digesto,
                                  bool cobranca)>
        LigTmp;
};

// What the records tell or ask the subsystems above them; the engine connects these.
struct GanchosRegistros {
    std::function<void(int linhaGrade)> LinhaMostrada; // a call's grid row was filled
    std::function<void(const QString& numero, int linhaGrade)> NumeroAIdentificar;
    // Extension control: the charge of a call, from its record or from its LIGTMP row's values.
    std::function<Cobranca(const CallRecord&, bool credito, bool cabine)> CobrancaDoRegistro;
    std::function<Cobranca(const QVariantList& linhaLigTmp, bool credito, bool cabine)> CobrancaDaLinha;
    // Integration: the queue of lines for the front desk, and its worker's start.
    std::function<QStringList*()> FilaEnvio;
    std::function<void()> IniciaTrabalhoIntegracao;
};

struct Registros {
    EstadoRecarga Recarga; // what TARVEL.INI looked like when the reload request was last read
    GanchosRegistros Ganchos;
    FilaLinhas Linhas;
    MemoriaBilhetes Memoria;
    QByteArray LinhaAnterior; // first 62 bytes of the last text line the decoder accepted
    // [KOLVANE] AtivacaoIDA, read at start-up by CarregaComparacao (0: off).
    int AtivacaoIDA = 0;
    RelatorUmaVez Avisos;        // a future ticket, a ticket dropped by an error: once per cause
    bool FilaEnvioCheia = false; // FilaEnvio at its bound: the drop is reported once
    EstacoesArmazenamento Estacoes;
    // Why the exchange's tickets are held back (empty: they are not), and since when.
    QString Retencao;
    QDateTime RetidoDesde;
    bool DigestosProntos[2] = {false, false}; // LIGDIGESTO created on DBDados, DBBilhetes
    InsercoesPreparadas Preparadas;           // the block store's statements, per connection
    // Rows in DADOS/LIGTMP-PEND.DAT (-1: not looked at yet) and the last attempt to write them.
    int PendentesLigTmp = -1;
    QDateTime UltimaReposicao;
    // Calls marked in DADOS/TARIFA-PEND.DAT (-1: not looked at yet) and the last try to price them.
    int MarcadasSemTarifa = -1;
    QDateTime UltimaTarifacaoMarcadas;
    EstadoMonitor monitor;
};

} // namespace kolvane
