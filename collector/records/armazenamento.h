#pragma once
// The store of one call: the archive table of its kind in DBBilhetes, then LIGTMP in DBDados
// (which also adds the grid row). Each insert is its own transaction with a forced flush.
#include "collector/core/call_record.h"

#include "platform/banco_dados.h"

#include <functional>
#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <vector>

namespace kolvane {
class Registrador;
class Transacao;
struct Cobranca;
// What the store of a call's archive row did.
struct ResultadoArquivo {
    bool gravado = false;  // committed in its table now
    bool repetido = false; // its digest was there: committed in an earlier life
    // In its table or in the recovery log: the block may be acknowledged. `causa` says why not.
    bool guardado = true;
    QString causa;
    // A LIGORI row in its table: the call's credit and cabin charge go with its LIGTMP row.
    bool cobrancaDevida = false;
};
// Stores `r` in the archive table (DBBilhetes), with `digesto` (a binary ticket's; empty for a
// text line, never resent) in the same transaction; a failure goes to the recovery log.
ResultadoArquivo ArmazenaArquivo(Registrador& c, const CallRecord& r, const QString& tabela,
                                 bool bilheteTexto, const QString& digesto = {});
// What the store of a call's LIGTMP row did.
struct ResultadoLigTmp {
    int linha = -1;        // the grid row added (-1: none)
    bool repetido = false; // its digest was there: the later stations ran with that row
    bool guardado = true;  // in LIGTMP or in DADOS/LIGTMP-PEND.DAT; `causa` says why not
    QString causa;
    // A row stored on grid row `linha` (what a store that only counts answers).
    static ResultadoLigTmp NaLinha(int linha) {
        ResultadoLigTmp r;
        r.linha = linha;
        return r;
    }
};
// Stores `r` in LIGTMP (DBDados) and adds the grid row; `cobranca` (the archive's
// cobrancaDevida) writes the call's credit and cabin charge in the same transaction.
ResultadoLigTmp ArmazenaLigTmp(Registrador& c, const CallRecord& r, const QString& digesto = {},
                               bool cobranca = false);
// The stores of a ticket block's calls: the archive rows with their digests in one DBBilhetes
// transaction, then the LIGTMP rows with theirs (and the calls' charges) in one DBDados
// transaction, each committed with one forced flush. Both committed: for each call whether its
// LIGTMP row was already there (a resent block), and `aposGravar` has run for each in order, right
// after the call's grid row was added (-1 for a row already there). False when either transaction
// did not commit: nothing of it stays, and the caller stores each call alone, which keeps the
// recovery files and finds by their digests what the archive transaction did commit.
struct ChamadaDoBloco {
    const CallRecord* registro = nullptr;
    QString tabela;
    QString digesto;
};
bool ArmazenaBloco(Registrador& c, const std::vector<ChamadaDoBloco>& chamadas,
                   const std::function<void(size_t i, int linha, bool repetida)>& aposGravar);

// What a replay of DADOS/LIGTMP-PEND.DAT did.
struct ReposicaoLigTmp {
    int gravadas = 0;    // rows written now
    int jaGravadas = 0;  // rows whose digest the table already had
    int outroDia = 0;    // rows of an earlier day, dropped
    int invalidas = 0;   // lines that were not ours, dropped
    bool falhou = false; // the database refused a row: it and the rest stay in the file
    QString erro;
};
// Writes the rows that waited for DBDados into LIGTMP, each with its digest; what the database
// took leaves the file. Start-up runs it before the grid refill, the store and the general tick
// while rows wait (at most every 10 s while the database still refuses them).
ReposicaoLigTmp RepoePendentesLigTmp(Registrador& c);
void CuidaPendentesLigTmp(Registrador& c);
// The charges of a call (credit, cabin) in `t`, once: a digest of their own ("C:" + the call's),
// so a LIGTMP row of an earlier try (written before the archive row could be) neither keeps them
// from being made nor makes them twice. *feita when they were written now.
bool CobraUmaVez(Transacao& t, const QString& digesto, const Cobranca& p, bool* feita);
// The charge of the call `r` as extension control prepares it; none when neither is asked.
Cobranca CobrancaDoRegistro(Registrador& c, const CallRecord& r, bool credito, bool cabine);

// The statements and values of the two rows of a call, as every store writes them.
QString InsercaoArquivo(const QString& tabela); // empty for a table that is not an archive
QVariantList ValoresArquivo(const CallRecord& r);
extern const QString InsercaoLigTmp;
QVariantList ValoresLigTmp(const CallRecord& r, qint64 sequencia);
// LIGDIGESTO made on the base (once per run, again after a failure); false when it could not be.
bool DigestosProntos(Registrador& c, Base base, QString* erro = nullptr);

// "CODIGO" of both tables and the "Cód"/"Cat" cell: two spaces, the account code, or the
// category of an incoming call, in two digits.
QString TextoCodigo(const CallRecord& r);
// `valor` with two decimals and a decimal point whatever the locale.
QString TextoValor(double valor);
// `valor` with the pattern "####0.00" and the process's decimal separator.
QString FormataValor(double valor);
// `tipo` as the archive tables keep it: without the 50 of incoming calls.
int TipoArquivo(int tipo);
// One line of the recovery log (without the line end).
QString LinhaRecuperacao(const CallRecord& r, int marcador, const QDateTime& momento);
// DADOS/RBK-mmyyyy.DAT of the month of `dia`, under the program folder.
QString ArquivoRecuperacao(const QDate& dia);
} // namespace kolvane
