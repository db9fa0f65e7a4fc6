#pragma once
// The suite's two extension modules: the extension-control window (CTRLRAMAL.DLL) and the
// service-post counter (TVPSIDLL.DLL), loaded from the program folder on first use and kept
// until the program ends. Interface: include/kolvane_ramais.h.
#include "kolvane_ramais.h"

#include <cstddef>

namespace kolvane {
class GestorRamais;

// The export of the loaded module, or nullptr when the file is missing or lacks it.
KolvaneControleRamal ModuloCtrlRamal(GestorRamais& c);
KolvaneAtivaPSI ModuloPSI(GestorRamais& c);
// The program folder as a zero-terminated text cut to the buffer.
void PastaParaModulo(char* destino, size_t tamanho);
// Action "&Ramais": the extension-control window, then the automatic control is requested.
void AcaoCtrlRamal(GestorRamais& c);
// Unloads both modules (at the end of the program).
void DescarregaBibliotecasRamais(GestorRamais& c);

} // namespace kolvane
