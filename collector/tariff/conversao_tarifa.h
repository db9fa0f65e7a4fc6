#pragma once
// Text-to-value conversions of the tariff engine. Numbers in the tariff tables use the decimal
// comma; a conversion that fails gives ok = false and an error text for the diagnostics.
#include <QString>
#include <QTime>

namespace kolvane {

double numeroVirgula(const QString& texto, bool* ok, QString* erro = nullptr);
// "0.00" with the decimal comma.
QString formataValor(double v);
// A time of day "hh:mm:ss" (or "hh:mm"); throws ErroTarifa when it does not convert.
QTime horaTexto(const QString& texto);

} // namespace kolvane
