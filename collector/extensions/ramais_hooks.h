#pragma once
namespace kolvane {
class Coletor;
// Per-call credit of the extension of c.reg.Registro (called by the LIGTMP store).
void AtualizaCreditoRamal(Coletor& c);
// Charges a service-post cabin for the call in c.reg.Registro.
void CobraCabine(Coletor& c);
// Automatic extension control (served under PedidoControleRamais).
void ControleAutomaticoRamais(Coletor& c);
void DescarregaBibliotecasRamais(Coletor& c);
}
