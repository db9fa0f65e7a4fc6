#pragma once
// The program folder: every relative file name of the collector is relative to it.
// Chosen from --home, then KOLVANE_HOME, then the executable's folder.
#include <QString>
#include <QStringList>

namespace kolvane {

// Resolves the folder from the command-line value (may be empty), the environment and the
// executable's folder; the result is absolute and has no trailing separator.
QString resolvePastaPrograma(const QString& argumentoHome, const QString& pastaExecutavel);

// The folder holds passwords (TARVEL.INI, the account codes in dados.db) and the calls: every
// file and folder this process creates is for its user and group only, whatever umask it was
// given (a stricter one is kept). Called first thing by each program of the tree.
void ProtegeArquivosNovos();

void definePastaPrograma(const QString& pasta);
// The command that sets up this folder's locality, which the suite does with a Windows program.
QString ComandoLocalidade();
QString pastaPrograma();
// A file name of the collector ("DADOS\\LOG-122026.DAT") as a path under the program folder;
// Windows separators become '/', absolute paths are kept.
QString caminho(const QString& relativo);

// Whether a new file can be made in `pasta` (the collector's temporary files, logs and databases
// are new files, even when every existing file is writable); false with the system's reason.
bool PastaAceitaArquivos(const QString& pasta, QString* erro);
// The lines of a text file of the folder that are not blank; 0 when it cannot be read.
qint64 ContaLinhasTexto(const QString& arquivo);

} // namespace kolvane
