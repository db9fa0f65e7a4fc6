#pragma once
// The day's table LIGTMP in DBDados: its definition, the start-up check and the daily reset.
// "Corrupt" for us means that today's rows cannot be read with the table's 19 named columns
// (missing table or column, a database error) or that the engine's own check of the table
// fails; the repair rebuilds the index and checks again, and a table still unreadable is
// recreated empty.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace kolvane {
class Registrador;

// One row of LIGTMP as the grid refill reads it.
struct LinhaLigTmp {
    qint64 sequen = 0;
    QString tronco, ramal, ndisc, dura, codigo, destino, opera, classe;
    QDateTime hora;
    QDate data;
    double valor = 0.0;
    int tipo = 0;
    int codage = 0;
};

// Start-up check of the day's table: repair, recreate on a new day, sequence number. The rows
// it read are kept for the grid refill that follows (RecarregaGrade runs the check itself
// when it was not run just before).
void VerificaLigTmp(Registrador& c);
// The same, handing back today's rows ordered by SEQUEN (empty when the table was recreated).
void VerificaLigTmp(Registrador& c, std::vector<LinhaLigTmp>* linhasHoje);

// Creates LIGTMP with its index when it does not exist. False when it could not.
bool CriaLigTmp(Registrador& c);
// Drops LIGTMP, creates it again and sets the sequence number to 0.
bool RecriaLigTmp(Registrador& c);
// The daily reset check: when LIGTMP holds nothing of today, recreate it and empty the grid.
void VerificacaoDiariaLigTmp(Registrador& c);
// Run by every store: the daily check when the midnight flag is up or the day has changed.
void VerificaMeiaNoite(Registrador& c);
// Today's rows; false when the read failed.
bool LeLigTmpHoje(Registrador& c, std::vector<LinhaLigTmp>* linhas);
// The statements that create LIGTMP and its index on the connected engine.
QStringList DefinicaoLigTmp(Registrador& c);
} // namespace kolvane
