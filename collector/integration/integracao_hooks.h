#pragma once
namespace kolvane {
class Integrador;
void CriaPABXIntegracao(Integrador& c);
void DestroiPABXIntegracao(Integrador& c);
// Starts the integration object's worker when it is not running.
void IniciaTrabalhoIntegracao(Integrador& c);
void AbreServidorIntegracao(Integrador& c);
} // namespace kolvane
