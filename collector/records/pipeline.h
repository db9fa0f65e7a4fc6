#pragma once
#include <cstdint>
#include <QString>
#include <span>
#include <vector>
namespace kolvane {
class Registrador;
struct Configuracao;
struct CallRecord;
// Window creation: loads ABILHETES.DAD and trims it to MaxBilComparacao lines.
void CarregaComparacao(Registrador& c);

// The ticket records of a block: 16 bytes (the legacy protocol of the oldest models) or 32.
enum class FamiliaBilhete : uint8_t { Bytes16 = 16, Bytes32 = 32 };
FamiliaBilhete FamiliaBilheteDe(const Configuracao& cfg);

// What became of one ticket of a block.
enum class DestinoBilhete : uint8_t {
    Armazenado, // stored now; the stations after the store ran
    JaGravado,  // its LIGTMP row committed in an earlier life (its digest): nothing ran again
    Repetido,   // in the duplicate memory
    Descartado, // not a usable call, or older than the age window: nothing stored
    Falhou,     // an error while it was handled: dropped, said once per cause
    Retido,     // could not be kept anywhere: the block is not acknowledged
    NaoTratado, // after a held ticket: the exchange sends it again with the block
};
struct ResultadoBloco {
    std::vector<DestinoBilhete> bilhetes;
    // Every ticket is stored or kept where it is replayed from: the block may be acknowledged.
    bool confirma() const;
    explicit operator bool() const { return confirma(); }
};

// A received ticket block: its count byte, then the records. The bytes are copied before any
// pending event runs, so the link may reuse its buffer. When a ticket cannot be kept, the ones
// from it on are left for the exchange to send again, and the collector says once that it holds
// the exchange's tickets (RetemBilhetes) until a block is stored whole (LiberaBilhetes).
ResultadoBloco ProcessaBlocoBilhetes(Registrador& c, std::span<const uint8_t> bloco, FamiliaBilhete familia);
void RetemBilhetes(Registrador& c, const QString& causa);
void LiberaBilhetes(Registrador& c);
// CTI blocks kept by a hold (BlocosRetidos), stored in order; false while one still cannot be.
bool RepoeBlocosRetidos(Registrador& c);
// General timer: consumes at most one line of FilaLinhas.
void ProcessaLinhaTexto(Registrador& c);

// A ticket later than the computer's clock by more than this (seconds) is stored but does not
// move the age window: an exchange clock that missed a daylight-saving change or drifted stays
// within it, one set a day ahead does not.
inline constexpr int ToleranciaBilheteFuturo = 3600;
// Age window of a decoded binary ticket; an accepted ticket becomes the last accepted moment,
// unless it lies past the tolerance above. Each dropped ticket writes an operation-log line.
bool BilheteRecenteSuficiente(Registrador& c, const CallRecord& r);

// Lines waiting for integration clients, at most; past it the oldest ticket line is dropped,
// with one operation-log line until the queue has room again.
inline constexpr int MaxFilaEnvio = 5000;
// Appends an integration line to FilaEnvio within that bound.
void EnfileiraEnvio(Registrador& c, const QString& linha);
} // namespace kolvane
