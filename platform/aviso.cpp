/*
 * Keeps a pointer, without ownership, to the current prompt service; null restores a default that
 * records nothing.
 */
#include "platform/aviso.h"

namespace kolvane {
namespace {
AvisoSemOperador avisoPadrao(nullptr);
ServicoAviso* avisoAtual = &avisoPadrao;
} // namespace

void instalaServicoAviso(ServicoAviso* s) {
    avisoAtual = s ? s : &avisoPadrao;
}
ServicoAviso& servicoAviso() {
    return *avisoAtual;
}

} // namespace kolvane
