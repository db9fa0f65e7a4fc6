#include "collector/link/transporte.h"
#include "collector/shell/gancho.h"
namespace kolvane {
bool AbreComunicacao(Coletor&) { Gancho("AbreComunicacao"); return false; }
void FechaComunicacao(Coletor&) { Gancho("FechaComunicacao"); }
void PulsoDTR(Coletor&) { Gancho("PulsoDTR"); }
void AbreServidorTunel(Coletor&) { Gancho("AbreServidorTunel"); }
void FechaServidorTunel(Coletor&) { Gancho("FechaServidorTunel"); }
void EncaminhaTunel(Coletor&) { Gancho("EncaminhaTunel"); }
}
