#pragma once
#include <QString>
namespace kolvane {
class Coletor;
// Per-call credit of the extension of c.reg.Registro (called by the LIGTMP store).
void AtualizaCreditoRamal(Coletor& c);
// Charges a service-post cabin for the call in c.reg.Registro.
void CobraCabine(Coletor& c);
// Automatic extension control (served under PedidoControleRamais).
void ControleAutomaticoRamais(Coletor& c);
void DescarregaBibliotecasRamais(Coletor& c);
// Service-post line state from the CTI server: "02" busy, "03" free.
void AvisaEstadoRamalPSI(Coletor& c, const QString& estado, const QString& ramal);
// The service-post automatic timer (TimerPSIAuto) after a connection.
void IniciaPSIAutomatico(Coletor& c);
}
