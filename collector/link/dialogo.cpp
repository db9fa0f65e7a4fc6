/*
 * Creates whichever of the two transports is still missing, whatever the configuration says, then
 * points the link at the dialogue and the transport of the configured side.
 */
#include "collector/link/dialogo.h"

#include "collector/link/comunicador.h"

namespace kolvane {

void EscolheEnlace(Comunicador& c) {
    Enlace& e = c.enlace;
    if (!e.serial)
        e.serial = CriaTransporteSerial(c);
    if (!e.cti)
        e.cti = CriaTransporteCTI(c);
    const bool cti = c.cfg.ViaZUNI;
    e.dialogo = cti ? &DialogoCTI() : &DialogoSerial();
    e.transporte = cti ? e.cti.get() : e.serial.get();
}

const Dialogo& DialogoAtual(Comunicador& c) {
    if (!c.enlace.dialogo)
        EscolheEnlace(c);
    return *c.enlace.dialogo;
}

} // namespace kolvane
