#pragma once
#include <QString>

namespace kolvane {

// Appends "hh:nn:ss zzz -> texto" to Integra_ddmmyyyy.txt in the program folder, opening and
// closing the file. A call made while another is writing is dropped. Passwords are masked.
void LogInt(const QString& texto);

// The text as the integration log writes it: the four characters after "Senha=" and the
// password of every entry of an operation-8 list become "****".
QString MascaraSenhas(const QString& texto);

} // namespace kolvane
