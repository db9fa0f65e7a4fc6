#pragma once
// `kolvane-admin localidade`: shows the installation's locality, or writes it into TARVEL.INI from
// the city table (section [Localidade], and ELocal=1 so the collector starts).
#include <QTextStream>

namespace kolvane::admin {

struct Opcoes;

int localidade(const Opcoes& o, QTextStream& saida, QTextStream& erros);

} // namespace kolvane::admin
