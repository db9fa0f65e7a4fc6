#pragma once
// The suite's two extension modules: the extension-control window (CTRLRAMAL.DLL) and the
// service-post counter (TVPSIDLL.DLL), loaded from the program folder on first use and kept
// until the program ends. Interface: include/kolvane_ramais.h.
#include "kolvane_ramais.h"

#include <cstddef>

namespace kolvane {
class Coletor;

// The export of the loaded module, or nullptr when the file is missing or lacks it.
KolvaneControleRamal ModuloCtrlRamal(Coletor& c);
KolvaneAtivaPSI ModuloPSI(Coletor& c);
// The program folder as a zero-terminated text cut to the buffer.
void PastaParaModulo(char* destino, size_t tamanho);
// Action "&Ramais": the extension-control window, then the automatic control is requested.
void AcaoCtrlRamal(Coletor& c);
// Unloads both modules (at the end of the program).
void DescarregaBibliotecasRamais(Coletor& c);

} // namespace kolvane
