#pragma once
// Tickets and a collector prepared for the benchmarks that drive the pipeline in-process.
#include <array>
#include <cstdint>
#include <functional>

namespace kolvane {
class Coletor;
namespace bench {

// A distinct 32-byte outgoing ticket for each i: number 3222 + six digits of i, 125 s long.
std::array<uint8_t, 32> bilhete(int i);
// Model 9 with the framed protocol, extensions 200.., both databases on SQLite in the program
// folder with the archive tables, and the day's grid refilled.
void preparaColetor(Coletor& c, int maximoLigacoesTemp);
// n tickets in blocks of 7 through ProcessaBlocoBilhetes, numbered from `inicio`; `aposBloco`
// runs after each block. Returns the seconds taken.
double passaPipeline(Coletor& c, int n, int inicio = 0, const std::function<void()>& aposBloco = {});

} // namespace bench
} // namespace kolvane
