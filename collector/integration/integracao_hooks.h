#pragma once
namespace kolvane {
class Coletor;
void CriaPABXIntegracao(Coletor& c);
void DestroiPABXIntegracao(Coletor& c);
// Starts the integration object's worker when it is not running.
void IniciaTrabalhoIntegracao(Coletor& c);
void AbreServidorIntegracao(Coletor& c);
} // namespace kolvane
