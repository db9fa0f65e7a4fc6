#pragma once
// Exit codes of the collector (listed in the README): a service manager or a script tells a
// start that could not go on from an orderly end.

namespace kolvane {
enum CodigoSaida : int {
    SaidaNormal = 0,       // orderly end; also a second start, which leaves the running one alone
    SaidaSemGravacao = 1,  // the program folder or TARVEL.INI cannot be written, or another user's
                           // collector holds the folder
    SaidaUso = 2,          // a wrong command line, or a program folder that does not exist
    SaidaConfiguracao = 3, // TARVEL.INI missing, unreadable or without any section
    SaidaLocalidade = 4,   // the locality configuration is not finished ("ELocal")
};
} // namespace kolvane
