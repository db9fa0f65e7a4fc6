#pragma once
// Shared by the maintenance tasks: the failure report once per cause and the program seam.
#include <QString>
#include <QStringList>

namespace kolvane {
class Manutencao;

// The operation log and standard error, the first time `causa` fails in this run.
void RelataFalhaManutencao(Manutencao& c, const QString& causa, const QString& texto);
// Starts a program of the folder without waiting, through the seam; a program that is there
// but does not start is reported once.
bool IniciaProgramaManutencao(Manutencao& c, const QString& nomeWindows, const QStringList& argumentos);

} // namespace kolvane
