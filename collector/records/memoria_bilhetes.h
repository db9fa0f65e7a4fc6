#pragma once
// The files that keep the pipeline from storing a binary ticket twice:
//   UBILHETE.DAD  exactly 240 bytes: 15 slots of 16 bytes, or 7 slots of 32 in the first 224;
//   ABILHETES.DAD one line per accepted ticket, its bytes as upper-case hexadecimal.
// A ticket is tested first and recorded only after its storage was attempted, so a collector
// that dies in between stores it again when the exchange resends the unacknowledged block.
#include <array>
#include <cstdint>
#include <deque>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace kolvane {

struct MemoriaBilhetes {
    static constexpr int TamanhoArquivo = 240;
    std::array<uint8_t, TamanhoArquivo> Slots{};
    int Posicao = 0;                // write position; 0 until the file was read
    std::deque<QString> Comparacao; // last MaxBilComparacao lines of ABILHETES.DAD
    QHash<QString, int> ContagemComparacao;
    // Tickets between test and record: a block handled while one of them is being stored
    // (pending events run during a store) treats them as known.
    QList<QByteArray> EmProcesso;
};

struct VerificacaoBilhete {
    bool naMemoria = false; // equal to a slot of UBILHETE.DAD
    bool naLista = false;   // in the comparison list
    bool novo() const { return !naMemoria && !naLista; }
};

// Loads ABILHETES.DAD and keeps its last `maximo` lines; rewrites the file when it dropped any.
void CarregaListaComparacao(MemoriaBilhetes& m, int maximo);
// Duplicate test of one ticket; loads UBILHETE.DAD on first use. Records nothing.
VerificacaoBilhete VerificaBilhete(MemoriaBilhetes& m, const uint8_t* bilhete, int tamanho, int maximo);
// Records the ticket as the test found it: a new slot of UBILHETE.DAD unless it was there,
// and a line of ABILHETES.DAD when the list is on and did not hold it.
void RegistraBilhete(MemoriaBilhetes& m, const uint8_t* bilhete, int tamanho, int maximo,
                     const VerificacaoBilhete& v);
QString HexBilhete(const uint8_t* bilhete, int tamanho);

} // namespace kolvane
