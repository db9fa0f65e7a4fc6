#pragma once
namespace kolvane {
class Coletor;
// Opens the serial port or the CTI socket as configured; false when it could not be opened
// (the alert has then been raised).
bool AbreComunicacao(Coletor& c);
void FechaComunicacao(Coletor& c);
// The fast timer's DTR pulse on the serial line (DTR low for 500 ms, then high again).
void PulsoDTR(Coletor& c);
// The local bridge server ServerSocket1 on "PortaServidor"; a failure to open is ignored.
void AbreServidorTunel(Coletor& c);
void FechaServidorTunel(Coletor& c);
// Forwards the pending bridge frame to the exchange.
void EncaminhaTunel(Coletor& c);
}
