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

// The local area code: [Localidade] DDD of TARVEL.INI, "048" when missing.
QString DDDLocal();

// Opens DBDados, runs the pass and closes it. Failures go to standard error.
int ExecutaPassagem(Passagem p);

} // namespace kolvane
