#pragma once
// The page a help button opens: the site's own topic page when the program folder has one
// (AJUDA/<topic>.html), else the README installed with the program (or the source tree's, for a
// build run in place). Empty when there is none: the help controls are then disabled.
#include <QString>

namespace kolvane {
QString PaginaAjuda(int topico);
}
