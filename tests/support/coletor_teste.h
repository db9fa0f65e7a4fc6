#pragma once
// A collector on a temporary program folder, with the recording view and a scripted prompt
// service: what most engine tests start from.
#include "collector/shell/coletor.h"
#include "support/pasta_temporaria.h"
#include "support/vista_gravada.h"

#include <QString>

namespace kolvane::teste {

struct ColetorTeste {
    PastaTemporaria pasta;
    VistaGravada vista;
    AvisoInstalado aviso;
    Coletor c{&vista};
    // This month's operation log as it stands.
    QString log() const {
        return QString::fromUtf8(pasta.le("DADOS/LOG-" + pasta.relogio.agora().toString("MMyyyy") + ".DAT"));
    }
};

} // namespace kolvane::teste
