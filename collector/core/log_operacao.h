#pragma once
#include <QString>

#include "platform/aviso.h"

namespace kolvane {
// Journal priorities (syslog levels) of an operation-log line.
enum class Prioridade { Erro = 3, Aviso = 4, Info = 6 };

// Appends "dd/mm/yyyy hh:nn:ss -> texto" to DADOS/LOG-mmyyyy.DAT, opening and closing the file.
// Under the journal (JOURNAL_STREAM set) the text also goes to standard error as "<n>texto".
void LogOperacao(const QString& texto, Prioridade prioridade = Prioridade::Info);
// An event the administrator needs (link up or lost, reconnections, a database gone and back,
// a start that cannot go on): the same operation-log line, and the text on standard error with
// its priority prefix also outside the journal. Causes are said once through RelataUmaVez.
void LogEvento(const QString& texto, Prioridade prioridade);
// An unattended prompt's record: "title: heading / line / line / question" on one line. A
// prompt whose first line was already said as an event is not said again on standard error.
void RegistraAvisoSemOperador(const PedidoAviso& p);
// The standard-error line of a log text: the priority prefix the journal reads, one line.
QByteArray LinhaJournal(const QString& texto, Prioridade prioridade);
// Standard error only, as that line: for what the operation log tells in other words or cannot
// take yet.
void SaidaErros(const QString& texto, Prioridade prioridade);
// Qt's own messages (a driver, a query on a closed database) become our lines: "Qt: " and the
// text with the log's priority for their kind, each text once per run; debug messages are
// dropped. With `paraLogOperacao` they go through LogEvento, else to standard error only (a
// program with no program folder yet).
void EncaminhaMensagensQt(bool paraLogOperacao);
// The line a Qt message of `tipo` (QtMsgType) becomes, or none (false) for a debug message.
bool LinhaMensagemQt(int tipo, const QString& texto, QString* linha, Prioridade* prioridade);
} // namespace kolvane
