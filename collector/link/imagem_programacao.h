#pragma once
// The collector's image of the exchange's programming. Decoded and encoded by the frame
// protocol (bloco_programacao.h), changed by programming, integration and extension control.
// Positions are extension positions 1 to 96 stored at index 0 to 95.
#include "collector/core/configuracao.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <QDateTime>

namespace kolvane {

class ThreadCOMIntegracao; // the transfer worker (collector/integration)

constexpr int MaxPosicoesRamal = 96;
constexpr int MaxCodigosConta = 100;
constexpr uint8_t HorarioVazio = 0x60;      // a wake-up byte pair 60 60 is an empty time
constexpr uint8_t CodigoLivre = 0xBB;       // EstadoCodigos: free slot
constexpr uint16_t CodigoSemSenha = 0xEDED; // SenhasCodigos: no password

// RamalAlterado bits.
constexpr uint8_t RamalLiberado = 0x01;
constexpr uint8_t RamalBloqueado = 0x02;
constexpr uint8_t DespertadorAlterado = 0x04;
constexpr uint8_t CategoriasAlteradas = RamalLiberado | RamalBloqueado;

// The ticketing options as the exchange holds them, with the bytes they were read from so
// that a write keeps every other bit. The configuration's copy (Configuracao) is what the
// user asked for; the link copies one into the other when it reads or reprograms.
struct OpcoesBilhetagemPABX {
    OpcoesBilhetagemT opcoes;
    uint8_t ByteOpcoes = 0;  // the raw option byte as read
    uint8_t ByteVizinho = 0; // the neighbouring byte as read
};

struct ImagemProgramacao {
    ImagemProgramacao() {
        LimpaAlteracoes();
        DespertadoresLidos.fill(HorarioVazio);
        DespertadoresPABX.fill(HorarioVazio);
        SenhasCodigos.fill(CodigoSemSenha);
    }

    std::array<uint16_t, MaxPosicoesRamal> NumerosRamais{};
    bool RamalQuatroDigitos = false;
    // [0] set 1, [1] set 2; bit k (0 to 5) = category k + 1 allowed, 0 = blocked in that set.
    std::array<std::array<uint8_t, MaxPosicoesRamal>, 2> CategoriasRamal{};
    std::array<std::array<uint8_t, MaxPosicoesRamal>, 2> NovasCategorias{};
    std::array<uint8_t, MaxPosicoesRamal> RamalAlterado{};
    // Per position: 0 kind code or 0, 1 minute, 2 hour | kind bits, 3 interval minutes,
    // 4 interval hours; 0x60 in every byte = no wake-up call.
    std::array<std::array<uint8_t, 5>, MaxPosicoesRamal> Despertadores{};
    // The wake-up table as read: per position minutes, hours of the first time, then of the
    // second (periodic entries already moved: the interval first, marks 0xC0, then 60 60).
    std::array<uint8_t, 4 * MaxPosicoesRamal> DespertadoresLidos{};
    uint8_t ContagemDespertadores = 0; // the count byte after the table, as read last
    // The same table byte for byte as the exchange holds it: a framed write sends unchanged
    // positions back from here, since the read form above loses a periodic entry's first time.
    std::array<uint8_t, 4 * MaxPosicoesRamal> DespertadoresPABX{};
    // The wake-up block of the last write and its data: the two tables above take it once the
    // exchange acknowledges it, so that a later write without a read keeps what this one set.
    uint8_t DespertadoresEnviadosBloco = 255;
    std::array<uint8_t, 4 * MaxPosicoesRamal + 1> DespertadoresEnviados{};
    size_t DespertadoresEnviadosTamanho = 0;
    std::array<uint8_t, MaxCodigosConta> EstadoCodigos{};
    std::array<uint16_t, MaxCodigosConta> SenhasCodigos{};
    OpcoesBilhetagemPABX OpcoesBilhetagem;
    QDateTime DataHoraPABX;
    qint64 DiferencaRelogio = 0; // seconds between the exchange's clock and the computer's
    bool CalendarioInvalido = false;
    // Of the last TransfereProgramacao: 0 running, 1 done, 2 failed. Atomic: the integration
    // worker polls it from its own thread.
    std::atomic<uint8_t> ResultadoTransferencia{0};
    // The worker of the last transfer, kept until the next one (declared after the result,
    // which its destructor may still set).
    std::shared_ptr<ThreadCOMIntegracao> ThreadTransferencia;
    // A transfer step has a request out and its answer is not yet taken (main thread): the
    // ticket request waits, since both share the receive buffer.
    bool TransferenciaNoEnlace = false;
    bool PossuiE1 = false;
    std::array<uint8_t, 2> InfoBufferCheio{};
    // Blocks written back whole, so that a write sends back every byte it does not change.
    std::array<uint8_t, 2048> ImagemBloco1{};
    std::array<uint8_t, 2048> ImagemBloco2{};
    std::array<uint8_t, 2048> ImagemBloco3{};
    // Framed block 39: seven category entries per extension, kept for its write.
    std::array<uint8_t, 14 * MaxPosicoesRamal> TabelaCategorias{};

    // Clears the change marks and new categories and empties every wake-up record.
    void LimpaAlteracoes() {
        RamalAlterado.fill(0);
        for (auto& s : NovasCategorias)
            s.fill(0);
        for (auto& d : Despertadores)
            d.fill(HorarioVazio);
    }
};

} // namespace kolvane
