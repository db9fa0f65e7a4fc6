#pragma once
// The program folder: every relative file name of the collector is relative to it.
// Chosen from --home, then KOLVANE_HOME, then the executable's folder.
#include <QString>
#include <QStringList>

namespace kolvane {

// Resolves the folder from the command-line value (may be empty), the environment and the
// executable's folder; the result is absolute and has no trailing separator.
QString resolvePastaPrograma(const QString& argumentoHome, const QString& pastaExecutavel);

void definePastaPrograma(const QString& pasta);
QString pastaPrograma();
// A file name of the collector ("DADOS\\LOG-122026.DAT") as a path under the program folder;
// Windows separators become '/', absolute paths are kept.
QString caminho(const QString& relativo);

// Whether a new file can be made in `pasta` (the collector's temporary files, logs and databases
// are new files, even when every existing file is writable); false with the system's reason.
bool PastaAceitaArquivos(const QString& pasta, QString* erro);

} // namespace kolvane
