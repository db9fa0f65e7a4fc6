#pragma once
// State of the call-records pipeline that lives for the whole run.
#include "collector/core/call_record.h"
#include "collector/core/relator_uma_vez.h"
#include "collector/records/estado_monitor.h"
#include "collector/records/fila_linhas.h"
#include "collector/records/memoria_bilhetes.h"
#include "collector/records/recarga_tarifacao.h"

#include <functional>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace kolvane {

class Coletor;

// Where the pipeline stores a call. Empty members mean the real stores of armazenamento.h;
// tests put counting or failing stores here.
struct EstacoesArmazenamento {
    std::function<void(Coletor&, const QString& tabela, bool bilheteTexto)> Arquivo;
    std::function<int(Coletor&, bool bilheteTexto)> LigTmp;
};

// What the records tell the subsystems above them; the engine connects these.
struct GanchosRegistros {
    std::function<void(int linhaGrade)> LinhaMostrada; // a call's grid row was filled
    std::function<void(const QString& numero, int linhaGrade)> NumeroAIdentificar;
};

struct Registros {
    CallRecord Registro;
    EstadoRecarga Recarga; // what TARVEL.INI looked like when the reload request was last read
    GanchosRegistros Ganchos;
    FilaLinhas Linhas;
    MemoriaBilhetes Memoria;
    QByteArray LinhaAnterior; // first 62 bytes of the last text line the decoder accepted
    // [KOLVANE] AtivacaoIDA, read at start-up by CarregaComparacao (0: off).
    int AtivacaoIDA = 0;
    RelatorUmaVez Avisos;        // a future ticket is reported once a run
    bool FilaEnvioCheia = false; // FilaEnvio at its bound: the drop is reported once
    EstacoesArmazenamento Estacoes;
    // The digest of the binary ticket being stored (empty for a text line, which is never
    // resent), and whether each store found it already committed (LIGDIGESTO).
    QString Digesto;
    bool ArquivoRepetido = false;
    bool LigTmpRepetido = false;
    // Whether each store of the current call left it where it is replayed from (its table, the
    // recovery log, the pending file): a block is acknowledged only when every call was. The
    // reason when not, for the line that says the exchange's tickets are held.
    bool ArquivoGuardado = true;
    bool LigTmpGuardado = true;
    QString CausaNaoGuardado;
    // The current call's archive row is in its table: its credit and cabin charge go with its
    // LIGTMP row, in the same transaction.
    bool CobrancaDevida = false;
    // Why the exchange's tickets are held back (empty: they are not), and since when.
    QString Retencao;
    QDateTime RetidoDesde;
    // CTI blocks that could not be stored yet, oldest first: the server is not asked for more.
    QList<QByteArray> BlocosRetidos;
    bool DigestosProntos[2] = {false, false}; // LIGDIGESTO created on DBDados, DBBilhetes
    // Rows in DADOS/LIGTMP-PEND.DAT (-1: not looked at yet) and the last attempt to write them.
    int PendentesLigTmp = -1;
    QDateTime UltimaReposicao;
    // The current call was priced while the tariff data was not loaded (c.tarifa.FalhaCarga).
    bool SemTarifa = false;
    // Calls marked in DADOS/TARIFA-PEND.DAT (-1: not looked at yet) and the last try to price them.
    int MarcadasSemTarifa = -1;
    QDateTime UltimaTarifacaoMarcadas;
    EstadoMonitor monitor;
};

} // namespace kolvane
