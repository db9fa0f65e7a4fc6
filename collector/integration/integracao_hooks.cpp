#include "collector/integration/integracao_hooks.h"
#include "collector/core/coletor.h"
#include "collector/core/gancho.h"
namespace kolvane {
void CriaPABXIntegracao(Coletor&) { Gancho("CriaPABXIntegracao"); }
void DestroiPABXIntegracao(Coletor&) { Gancho("DestroiPABXIntegracao"); }
void IniciaTrabalhoIntegracao(Coletor&) { Gancho("IniciaTrabalhoIntegracao"); }
void ServeIntegracaoTexto(Coletor& c) { c.est.PedidoIntegracao = false; Gancho("ServeIntegracaoTexto"); }
void AbreServidorIntegracao(Coletor&) { Gancho("AbreServidorIntegracao"); }
}
