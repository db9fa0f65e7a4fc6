/*
 * Holds the process clock as one pointer that is never null, without owning it.
 */
#include "platform/relogio.h"

namespace kolvane {
namespace {
RelogioSistema relogioSistema;
Relogio* relogioAtual = &relogioSistema;
} // namespace

void instalaRelogio(Relogio* r) {
    relogioAtual = r ? r : &relogioSistema;
}
Relogio& relogio() {
    return *relogioAtual;
}

} // namespace kolvane
