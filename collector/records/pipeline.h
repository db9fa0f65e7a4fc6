#pragma once
#include <cstdint>
#include <QString>
namespace kolvane {
class Coletor;
struct Configuracao;
// Window creation: loads ABILHETES.DAD and trims it to MaxBilComparacao lines.
void CarregaComparacao(Coletor& c);
// A ticket block has been copied into DadosBloco; true when every ticket of it is stored or kept
// where it is replayed from (the block is acknowledged). False when one could not be kept: the
// tickets from it on are left for the exchange to send again, and the collector says once that
// it holds the exchange's tickets (RetemBilhetes) until a block is stored whole (LiberaBilhetes).
bool ProcessaBlocoBilhetes(Coletor& c);
void RetemBilhetes(Coletor& c, const QString& causa);
void LiberaBilhetes(Coletor& c);
// CTI blocks kept by a hold (BlocosRetidos), stored in order; false while one still cannot be.
bool RepoeBlocosRetidos(Coletor& c);
// General timer: consumes at most one line of FilaLinhas.
void ProcessaLinhaTexto(Coletor& c);

// Bytes of a ticket record for the model and protocol in use: 32 or 16.
int TamanhoBilhete(const Configuracao& cfg);
// A ticket later than the computer's clock by more than this (seconds) is stored but does not
// move the age window: an exchange clock that missed a daylight-saving change or drifted stays
// within it, one set a day ahead does not.
inline constexpr int ToleranciaBilheteFuturo = 3600;
// Age window of a decoded binary ticket; an accepted ticket becomes the last accepted moment,
// unless it lies past the tolerance above. Each dropped ticket writes an operation-log line.
bool BilheteRecenteSuficiente(Coletor& c);

// Lines waiting for integration clients, at most; past it the oldest ticket line is dropped,
// with one operation-log line until the queue has room again.
inline constexpr int MaxFilaEnvio = 5000;
// Appends an integration line to FilaEnvio within that bound.
void EnfileiraEnvio(Coletor& c, const QString& linha);
} // namespace kolvane
