#pragma once
// The monthly raw archive "DADOS/RC32-mmyyyy.DAT" (or RC16-): every ticket block as received,
// without its count byte, before any filtering.
#include <cstdint>
#include <QString>

namespace kolvane {

QString NomeArquivoBruto(int tamanhoBilhete);
// Appends `bytes` bytes; false when the file could not be written.
bool GravaArquivoBruto(const uint8_t* dados, int bytes, int tamanhoBilhete);

} // namespace kolvane
