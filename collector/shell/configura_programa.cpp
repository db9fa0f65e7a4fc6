#include "collector/shell/configura_programa.h"
#include "collector/core/gancho.h"
namespace kolvane {
void ConfiguraPrograma(Coletor&) {
    Gancho("ConfiguraPrograma");
}
} // namespace kolvane
