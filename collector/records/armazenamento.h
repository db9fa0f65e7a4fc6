#pragma once
#include <QString>
namespace kolvane {
class Coletor;
// Stores c.reg.Registro in the archive table (DBBilhetes); a failure goes to the recovery log.
void ArmazenaArquivo(Coletor& c, const QString& tabela, bool bilheteTexto);
// Stores c.reg.Registro in LIGTMP (DBDados) and adds the grid row; returns that row (-1: none).
int ArmazenaLigTmp(Coletor& c, bool bilheteTexto);
}
