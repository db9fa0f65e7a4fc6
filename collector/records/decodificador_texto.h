#pragma once
// The printed ticket line of the Arvo family, read left to right; each field skips spaces and
// then takes a fixed number of characters:
//   [E] trunk(3: "E05" incoming) extension(5: "R" dropped, "OP"/"CR" the operator)
//   number(17) start(8 hh:mm:ss) duration(8) date(8 dd/mm/yy)
#include "collector/core/call_record.h"

#include <QByteArray>
#include <QDate>
#include <QString>

namespace kolvane {

struct LinhaDecodificada {
    bool valida = false;
    bool entrada = false;
};

// The line as the decoder sees it: NUL, CR and LF removed, at most 62 characters.
QString MontaLinhaTexto(const QByteArray& slot);
// Fills `r` (cleared first) from a valid line; an invalid line leaves `r` cleared.
LinhaDecodificada DecodificaLinhaTexto(const QByteArray& slot, bool bilDCDTemE, const QDate& hoje,
                                       CallRecord& r);

// hh:mm:ss (hours <= 23, minutes and seconds <= 59) and dd/mm/yy (day 1..31, month 1..12).
bool HoraValida(const QString& texto);
bool DataValida(const QString& texto);

} // namespace kolvane
