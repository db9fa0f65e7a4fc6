#pragma once
// A temporary program folder for one test, installed as the process's program folder, with a
// manual clock installed for the test's duration.
#include "platform/pasta_programa.h"
#include "platform/relogio.h"

#include <QTemporaryDir>

namespace kolvane::teste {

class PastaTemporaria {
public:
    PastaTemporaria();
    ~PastaTemporaria();
    QString caminho(const QString& relativo = {}) const;
    // Writes a file under the folder (creating sub-folders).
    void escreve(const QString& relativo, const QByteArray& conteudo) const;
    QByteArray le(const QString& relativo) const;
    RelogioManual relogio;

private:
    QTemporaryDir dir_;
    QString anterior_;
};

// Connection string of the PostgreSQL server the test run started, or empty.
QString conexaoPostgresTeste();

} // namespace kolvane::teste
