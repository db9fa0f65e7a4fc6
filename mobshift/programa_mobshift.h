#pragma once
// The companion program without its window: the pass named by the switch, on DBDados of the
// program folder as [BancoDados] of TARVEL.INI says, with the exit code the collector sees.
#include "mobshift/passagens.h"

#include <QString>

namespace kolvane {

enum SaidaMobshift {
    MobshiftCerto = 0,     // the pass ran, or its marker was already there
    MobshiftFalhou = 1,    // the pass stopped before its marker was written
    MobshiftArgumento = 2, // no switch, or one that names no pass
    MobshiftSemBanco = 3,  // DBDados could not be opened: nothing was done
};

// The command line, for --help and for a wrong switch.
inline constexpr char UsoMobshift[] =
    "Uso: mobshift /PREFIXO9DSP | /PREFIXO8DSP   (pasta do programa: KOLVANE_HOME, ou a do executável)\n"
    "  /PREFIXO9DSP   primeira passagem: acrescenta os prefixos móveis de nove dígitos da área 011 e\n"
    "                 uma cópia de nove dígitos de cada celular da agenda (marca 0111119)\n"
    "  /PREFIXO8DSP   segunda passagem: remove os prefixos antigos e os números antigos da agenda\n"
    "                 (marca 0111118)\n"
    "  Cada passagem roda uma só vez: a marca em PREFIXO a faz terminar sem mudar nada.\n"
    "  -h, --help     mostra esta ajuda\n";

// The local area code: [Localidade] DDD of TARVEL.INI, "048" when missing.
QString DDDLocal();

// Opens DBDados, runs the pass and closes it. Failures go to standard error; a pass that did its
// work says so in one line on standard output and in the operation log.
int ExecutaPassagem(Passagem p);

} // namespace kolvane
