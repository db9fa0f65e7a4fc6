#pragma once
// The store of one call: the archive table of its kind in DBBilhetes, then LIGTMP in DBDados
// (which also adds the grid row). Each insert is its own transaction with a forced flush.
#include "collector/core/call_record.h"

#include <QDateTime>
#include <QString>

namespace kolvane {
class Coletor;
class Transacao;
struct CobrancaPreparada;
// Stores c.reg.Registro in the archive table (DBBilhetes); a failure goes to the recovery log.
void ArmazenaArquivo(Coletor& c, const QString& tabela, bool bilheteTexto);
// Stores c.reg.Registro in LIGTMP (DBDados) and adds the grid row; returns that row (-1: none).
int ArmazenaLigTmp(Coletor& c, bool bilheteTexto);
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
ReposicaoLigTmp RepoePendentesLigTmp(Coletor& c);
void CuidaPendentesLigTmp(Coletor& c);
// As ArmazenaArquivo; false when the archive row was not committed.
bool ArmazenaArquivoTabela(Coletor& c, const QString& tabela, bool bilheteTexto);

// The charges of a call (credit, cabin) in `t`, once: a digest of their own ("C:" + the call's),
// so a LIGTMP row of an earlier try (written before the archive row could be) neither keeps them
// from being made nor makes them twice. *feita when they were written now.
bool CobraUmaVez(Transacao& t, const QString& digesto, const CobrancaPreparada& p, bool* feita);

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
