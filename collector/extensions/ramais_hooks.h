#pragma once
#include <QString>
#include <cstdint>
namespace kolvane {
class Coletor;
// Per-call credit of the extension of c.reg.Registro (called by the LIGTMP store).
void AtualizaCreditoRamal(Coletor& c);
// Charges a service-post cabin for the call in c.reg.Registro.
void CobraCabine(Coletor& c);
// Automatic extension control (served under PedidoControleRamais).
void ControleAutomaticoRamais(Coletor& c);
void DescarregaBibliotecasRamais(Coletor& c);
// Sets the new categories of the extension at a 1-based position from its row in ramal (the
// blocked profile when bloqueio) and marks it; false when the table has no row for it.
bool CategoriasDoRamal(Coletor& c, const QString& ramal, int posicao, bool bloqueio);
// Stores a 5-byte wake-up record at a 1-based position with its kind bits and marks it.
void DespertadorDoRamal(Coletor& c, const QString& ramal, int posicao, const uint8_t registro[5]);
// Records in ramal what a successful programming wrote, for every marked position.
void GravaTarefasRamais(Coletor& c);
// Service-post line state from the CTI server: "02" busy, "03" free.
void AvisaEstadoRamalPSI(Coletor& c, const QString& estado, const QString& ramal);
// The service-post automatic timer (TimerPSIAuto) after a connection.
void IniciaPSIAutomatico(Coletor& c);
}
