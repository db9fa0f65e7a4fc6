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

// "Serial": trimmed; a "COM" name keeps its first four characters; a device path ("/dev/...")
// or any other device name ("ttyUSB0") is kept whole; empty gives "COM2".
QString NomePortaSerial(const QString& valor);
// COMn maps to /dev/ttyS(n-1); a device path maps to itself; a "tty" name to the device of that
// name under /dev; other names have no default.
QString DispositivoPadrao(const QString& nomePorta);
// The port as messages name it: the configured name, and the device it maps to when that
// differs ("COM2 (/dev/ttyS1)").
QString DescricaoPorta(const QString& nomePorta, const QString& dispositivo);

// "IP": every space removed, at most 20 characters.
QString LimpaIP(const QString& valor);
// "PastaIntegracao": trimmed, with a "/" appended when not empty and not ending in one.
QString NormalizaPasta(const QString& valor);

// "dd/mm/yyyy" (or "dd/mm/yy"); the default when it does not parse.
QDate LeData(const QString& valor, const QDate& padrao);
// "dd/mm/yyyy hh:nn:ss" (seconds and time optional); a null QDateTime when it does not parse.
QDateTime LeDataHora(const QString& valor);

} // namespace kolvane
