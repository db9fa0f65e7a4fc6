#include "collector/integration/integracao_hooks.h"
#include "collector/shell/coletor.h"
#include "collector/shell/gancho.h"
namespace kolvane {
void CriaPABXIntegracao(Coletor&) { Gancho("CriaPABXIntegracao"); }
void DestroiPABXIntegracao(Coletor&) { Gancho("DestroiPABXIntegracao"); }
void IniciaTrabalhoIntegracao(Coletor&) { Gancho("IniciaTrabalhoIntegracao"); }
void ServeIntegracaoTexto(Coletor& c) { c.est.PedidoIntegracao = false; Gancho("ServeIntegracaoTexto"); }
void AbreServidorIntegracao(Coletor&) { Gancho("AbreServidorIntegracao"); }
}
