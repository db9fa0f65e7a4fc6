#include "collector/shell/coletor.h"

#include "collector/identification/identificacao_hooks.h"

namespace kolvane {

Coletor::Coletor(Vista* vista) : Nucleo(vista) {
    reg.Ganchos.LinhaMostrada = [this](int linha) { IdentificaLinhaGrade(identificador_, linha); };
    reg.Ganchos.NumeroAIdentificar = [this](const QString& numero, int linha) {
        EnfileiraIdentificacao(identificador_, numero, linha);
    };
}

} // namespace kolvane
