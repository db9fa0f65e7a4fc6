#pragma once
// The agenda of the suite as the identification reads it (tables telefone, agenda, grupo of
// DBDados), the rule of what may be registered, and the write-back of a registered name into the
// grid and LIGTMP.
#include <array>
#include <cstdint>
#include <QString>

namespace kolvane {
class Identificador;

// The agenda entry of a number. With *codigo 0 the number is looked up first: the telefone rows
// whose tlf_numero matches the trimmed number as a LIKE pattern (bound, its wildcards taken
// literally); the last registered one gives the code. With a code of 1 or more the entry is read:
// none sets *codigo to 0 and answers false; otherwise *nome gets age_nome (40 characters) and, when
// valores is given, the seven values are filled (or only the no-permission text when age_kolvsh is
// false). An unreadable agenda answers false and is logged once.
bool BuscaAgenda(Identificador& c, const QString& numero, int* codigo, QString* nome,
                 std::array<QString, 7>* valores = nullptr);

// Whether the number may be handed to the agenda for registration; the reason, when there is one
// to show, goes into *primeiroValor.
bool PodeAgendar(const Identificador& c, const QString& numero, QString* primeiroValor);

// Every grid row whose shown number equals `numero` and whose destination differs from `nome`
// becomes identified ("Tp" second character "I") with that name, and its LIGTMP row takes the name
// and the agenda code, all in one transaction. On a failure the transaction is undone (grid rows
// already changed keep the name) and false is returned.
bool GravaNomeAgendado(Identificador& c, const QString& numero, const QString& nome, int32_t codigo);

// The number of a grid row as the grid shows it (through the secrecy mask).
QString TelefoneDaLinha(const Identificador& c, int linhaGrade);

} // namespace kolvane
