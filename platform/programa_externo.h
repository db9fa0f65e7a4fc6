#pragma once
// Outside programs the collector starts (RIDudove.EXE, TVATUA.EXE, TVSCRIPT.EXE, MOBSHIFT.EXE)
// keep their Windows names in the code; this is the one place that maps them to Linux files.
#include <QString>
#include <QStringList>

namespace kolvane {

// The naming rule: in the program folder, the name as given when that file is executable,
// otherwise the name in lower case without its ".EXE"/".exe" suffix ("RIDudove.EXE" ->
// "ridudove"). Returns the absolute path, or an empty string when neither exists.
QString ExecutavelExterno(const QString& nomeWindows);
// The Linux spelling of a Windows program name under that rule ("TVATUA.EXE" -> "tvatua"): the
// name a program delivered to the folder is installed under, so the look-up above finds it.
QString NomeLinuxExterno(const QString& nomeWindows);

// Starts the mapped program detached, in the program folder. False when it is missing or did
// not start.
bool IniciaProgramaExterno(const QString& nomeWindows, const QStringList& argumentos = {});

} // namespace kolvane
