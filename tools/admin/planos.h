#pragma once
// `kolvane-admin planos`: the tariff plans with their price library and validity; turns a plan on
// or off; checks that every active plan's library loads and exports its price function.
#include <QTextStream>

namespace kolvane::admin {

struct Opcoes;

int planos(const Opcoes& o, QTextStream& saida, QTextStream& erros);

} // namespace kolvane::admin
