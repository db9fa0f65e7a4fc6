#pragma once
#include <QString>

namespace kolvane {
// Appends "dd/mm/yyyy hh:nn:ss -> texto" to DADOS/LOG-mmyyyy.DAT, opening and closing the file.
void LogOperacao(const QString& texto);
}
