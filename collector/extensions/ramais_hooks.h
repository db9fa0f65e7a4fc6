#pragma once
// Everything of extension control and the service post that other subsystems call.
#include "collector/extensions/controle_ramais.h"
#include "collector/extensions/modulos_ramais.h"
#include "collector/extensions/posto_servico.h"

#include <QString>

namespace kolvane {
// Service-post line state reported by the CTI link: "02" busy, "03" free.
inline void AvisaEstadoRamalPSI(Coletor& c, const QString& estado, const QString& ramal) {
    AvisaPSI(c, estado, ramal);
}
} // namespace kolvane
