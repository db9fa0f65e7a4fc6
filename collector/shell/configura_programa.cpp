#include "collector/shell/configura_programa.h"
#include "collector/shell/gancho.h"
namespace kolvane {
void ConfiguraPrograma(Coletor&) {
    Gancho("ConfiguraPrograma");
}
} // namespace kolvane
