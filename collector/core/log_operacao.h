#pragma once
#include <QString>

namespace kolvane {
// Journal priorities (syslog levels) of an operation-log line.
enum class Prioridade { Erro = 3, Aviso = 4, Info = 6 };

// Appends "dd/mm/yyyy hh:nn:ss -> texto" to DADOS/LOG-mmyyyy.DAT, opening and closing the file.
// Under the journal (JOURNAL_STREAM set) the text also goes to standard error as "<n>texto".
void LogOperacao(const QString& texto, Prioridade prioridade = Prioridade::Info);
// The standard-error line of a log text: the priority prefix the journal reads, one line.
QByteArray LinhaJournal(const QString& texto, Prioridade prioridade);
}
