/*
 * Builds synthetic tickets and feeds them to the collector's pipeline in this process, so that
 * benchmarks can time it without a link. preparaColetor must run first on the Coletor, as it sets
 * the model, extensions, databases and grid. passaPipeline then packs the output of bilhete into
 * blocks and times their processing.
 */
#include "bench/comum/bilhetes_bench.h"

#include "collector/records/monitor.h"
#include "collector/records/pipeline.h"
#include "collector/shell/coletor.h"

#include <cstring>
#include <QElapsedTimer>
#include <QSqlQuery>

namespace kolvane::bench {
namespace {

// Digit 0 is coded as 10, so no digit yields a zero nibble: the pair 0, 0 becomes 0xAA.
uint8_t nibble(int d) {
    return uint8_t(d == 0 ? 10 : d);
}

} // namespace

std::array<uint8_t, 32> bilhete(int i) {
    std::array<uint8_t, 32> t{};
    t[0] = uint8_t(1 + i % 40);
    t[1] = uint8_t(0x05);
    // Six digits of i follow 3222, two digits to a byte: i = 12 gives 32 22 AA AA 12 in
    // hexadecimal. The number repeats after a million tickets.
    const int n = i % 1000000;
    const int dig[10] = {
        3, 2, 2, 2, n / 100000 % 10, n / 10000 % 10, n / 1000 % 10, n / 100 % 10, n / 10 % 10, n % 10};
    for (int k = 0; k < 10; k += 2)
        t[size_t(2 + k / 2)] = uint8_t(nibble(dig[k]) << 4 | nibble(dig[k + 1]));
    // The mask caps the start at 32767, so adding 125 still fits the two bytes, low byte first.
    const int inicio = i & 0x7FFF;
    t[16] = uint8_t(inicio);
    t[17] = uint8_t(inicio >> 8);
    // Seconds, minutes and hour follow i from 8:00 on: i = 3725 gives 5, 2 and 9.
    t[18] = uint8_t(i % 60);
    t[19] = uint8_t(i / 60 % 60);
    t[20] = uint8_t(8 + i / 3600 % 10);
    t[21] = 18;
    t[22] = 12;
    t[23] = 26;
    const int fim = inicio + 125;
    t[24] = uint8_t(fim);
    t[25] = uint8_t(fim >> 8);
    return t;
}

void preparaColetor(Coletor& c, int maximoLigacoesTemp) {
    c.cfg.ModeloPABX = 9;
    c.cfg.ProtocoloNovo = true;
    c.cfg.MaximoLigacoesTemp = maximoLigacoesTemp;
    for (int i = 0; i < 96; ++i)
        c.imagem.NumerosRamais[size_t(i)] = uint16_t(200 + i);
    c.db.conecta(Base::Dados, ConfigBanco());
    c.db.conecta(Base::Bilhetes, ConfigBanco());
    QSqlQuery q(c.db.conexao(Base::Bilhetes));
    for (const char* t : {"LIGORI", "LIGREC", "LIGNATE", "L_AATEND"})
        q.exec(QStringLiteral(
                   "CREATE TABLE IF NOT EXISTS %1 (tronco VARCHAR(2), ramal VARCHAR(5), ndisc VARCHAR(20), "
                   "hora TIMESTAMP, dura VARCHAR(8), data DATE, valor DOUBLE, tipo SMALLINT, "
                   "codigo VARCHAR(2), opera VARCHAR(2), codage INTEGER, codpre INTEGER, "
                   "opdisc INTEGER, pulsos INTEGER)")
                   .arg(QLatin1String(t)));
    RecarregaGrade(c);
}

// Blocks of 7 tickets through ProcessaBlocoBilhetes; returns the seconds taken.
double passaPipeline(Coletor& c, int n, int inicio, const std::function<void()>& aposBloco) {
    QElapsedTimer t;
    t.start();
    std::array<uint8_t, 1 + 7 * 32> bloco{};
    for (int i = 0; i < n; i += 7) {
        // The last block may be short: n = 10 gives blocks of 7 and 3.
        const int k = qMin(7, n - i);
        // Without this a short block would still carry tickets of the block before it.
        bloco.fill(0);
        bloco[0] = uint8_t(k);
        for (int j = 0; j < k; ++j)
            std::memcpy(bloco.data() + 1 + j * 32, bilhete(inicio + i + j).data(), 32);
        ProcessaBlocoBilhetes(c, bloco, FamiliaBilhete::Bytes32);
        c.integracao.FilaEnvio.clear(); // the integration worker would take these
        if (aposBloco)
            aposBloco();
    }
    // The time includes building the tickets and running `aposBloco`.
    return t.nsecsElapsed() / 1e9;
}

} // namespace kolvane::bench
