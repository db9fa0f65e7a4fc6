#pragma once
// `kolvane-admin relatorio`: a month's totals by extension, number, account code or class, from
// the query code the web console uses; `web-senha`: sets the console's login password.
#include <QTextStream>

namespace kolvane::admin {
struct Opcoes;
int relatorio(const Opcoes& o, QTextStream& saida, QTextStream& erros);
// Reads the password from standard input (without echo on a terminal), twice on a terminal.
int webSenha(const Opcoes& o, QTextStream& saida, QTextStream& erros);
} // namespace kolvane::admin
