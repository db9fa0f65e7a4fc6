#pragma once
// State of the maintenance tasks that lives for the whole run, and the seam through which they
// start outside programs.
#include "collector/core/relator_uma_vez.h"

#include <functional>
#include <QDate>
#include <QString>
#include <QStringList>

namespace kolvane {

struct ProgramasManutencao {
    // Starts a program of the folder by its Windows name without waiting; false when it is
    // missing or did not start. Empty: IniciaProgramaExterno.
    std::function<bool(const QString& nomeWindows, const QStringList& argumentos)> Inicia;
    // Runs a program file and waits for its end: its exit code, or -1 when it did not start, did
    // not end normally or the wait was given up. Empty: ExecutaEAguarda.
    std::function<int(const QString& executavel, const QStringList& argumentos)> ExecutaEspera;
};

struct EstadoManutencao {
    QString UltimoHorario; // "hhmm" of the last maintenance slot
    QDate UltimaData;      // day of the last nine-digit updater check
    bool LimpezaFeita = false;
    RelatorUmaVez FalhasRelatadas;
    ProgramasManutencao Programas;
};

} // namespace kolvane
