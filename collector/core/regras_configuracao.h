#pragma once
// The conversions CarregaConfiguracao applies to single values of TARVEL.INI.
#include <QDate>
#include <QDateTime>
#include <QString>

namespace kolvane {

// "Intervalo": the number before the first space, times 60 for "min", times 3600 for "hora",
// seconds otherwise; a value without a space is seconds. *ok false when the number does not
// parse (the caller then keeps its default).
int SegundosIntervalo(const QString& intervalo, bool* ok = nullptr);
// The shortest collection interval the unit "seg" can say; a full block is asked after 100 ms
// whatever the interval, so the exchange is never asked faster than it allows.
inline constexpr int IntervaloMinimoSegundos = 1;

// "Serial": trimmed; a device path ("/dev/...") is kept whole, any other name keeps its first
// four characters; empty gives "COM2".
QString NomePortaSerial(const QString& valor);
// COMn maps to /dev/ttyS(n-1); a device path maps to itself; other names have no default.
QString DispositivoPadrao(const QString& nomePorta);

// "IP": every space removed, at most 20 characters.
QString LimpaIP(const QString& valor);
// "PastaIntegracao": trimmed, with a "/" appended when not empty and not ending in one.
QString NormalizaPasta(const QString& valor);

// "dd/mm/yyyy" (or "dd/mm/yy"); the default when it does not parse.
QDate LeData(const QString& valor, const QDate& padrao);
// "dd/mm/yyyy hh:nn:ss" (seconds and time optional); a null QDateTime when it does not parse.
QDateTime LeDataHora(const QString& valor);

} // namespace kolvane
