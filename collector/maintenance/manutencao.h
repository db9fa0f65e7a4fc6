#pragma once
// Housekeeping for the whole suite, on the main thread: year-old data files, the monthly backup
// mark, delivered executables, the update check, the nine-digit updater and the half-hourly
// request of the automatic extension control. Every read of the time goes through the clock.
#include <QDate>
#include <QString>
#include <QStringList>

namespace kolvane {
class Manutencao;

// Start-up: deletes DADOS/RC16-, RC32-, LOG- and RBK- of this month a year ago; once per run.
void LimpaArquivosAntigos(Manutencao& c);
// Start-up and midnight: a bckauto row for the previous month when there is none.
void MarcaBackupMensal(Manutencao& c);
// Start-up and before every update check: every *.EXW of the program folder becomes the
// program it delivers; then the script updater when VERO-SCRIPTS*.BKP files are waiting.
void InstalaExecutaveis(Manutencao& c);
// Run when ContagemManutencao reaches 0; sets it again.
void VerificacaoManutencao(Manutencao& c);

// Parts of the check, for tests.
void VerificaAtualizacao(Manutencao& c);
void VerificaNoveDigitos(Manutencao& c);

// "mmyyyy" of a date.
QString MesAnoManutencao(const QDate& d);
// The date at the start of an ATUALIZA.INI text (before its first blank), "dd/mm/yyyy" or
// "dd/mm/yy"; invalid when it is empty or not a date.
QDate DataAtualiza(const QString& texto);
// The Linux file name a delivered "NOME.EXW" is installed as (see the README's naming rule);
// empty when the name has nothing before its first '.'.
QString NomeInstalado(const QString& arquivoEXW);

// Runs a program in the program folder and waits for it, letting events run: its exit code, or
// -1 when it did not start, crashed, or the wait ended on a stop request (it is then ended).
int ExecutaEAguarda(Manutencao& c, const QString& executavel, const QStringList& argumentos);

} // namespace kolvane
