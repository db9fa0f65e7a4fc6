/*
 * Builds valid 32-byte tickets and sets up a collector with a fixed clock, a temporary folder and
 * in-memory stores, so a test can send a block and count what came out. Tests derive from
 * PipelineTeste, fill the block with poeBloco and read `armazenados` or the recorded panel texts.
 * Both stores write to the same list, so its order is the order of the store calls.
 */
#pragma once
// Ticket builders and a collector whose stores only count, for the pipeline tests.
#include "collector/records/pipeline.h"
#include "collector/shell/coletor.h"
#include "support/pasta_temporaria.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <QFile>
#include <QStringList>

namespace kolvane::teste {

// The block the link left in DadosBloco, handed to the pipeline as the link hands it.
inline ResultadoBloco ProcessaDadosBloco(Coletor& c) {
    return ProcessaBlocoBilhetes(c, c.DadosBloco, FamiliaBilheteDe(c.cfg));
}

// Zero is written as 10, so number 5 ends in the bytes 0x1A 0xA5, read as 1, 0, 0, 5.
inline uint8_t Nibble(int digito) {
    return uint8_t(digito == 0 ? 10 : digito);
}

// A 32-byte outgoing ticket to "32221" + the three digits of `n` (0..999), 125 s long, on
// 18/12/2026 09:15:30.
inline std::array<uint8_t, 32> Bilhete32(int n, uint8_t tronco = 3, uint8_t parte = 0x05) {
    std::array<uint8_t, 32> t{};
    t[0] = tronco;
    t[1] = parte;
    t[2] = 0x32;
    t[3] = 0x22;
    t[4] = uint8_t(0x10 | Nibble((n / 100) % 10));
    // Start and end are counters stored low byte first, and the ticket's length is their
    // difference. For n = 200 the end is 325, stored as 0x45 0x01.
    t[5] = uint8_t(Nibble((n / 10) % 10) << 4 | Nibble(n % 10));
    t[16] = uint8_t(n);
    t[17] = uint8_t(n >> 8);
    t[18] = 30;
    t[19] = 15;
    t[20] = 9;
    t[21] = 18;
    t[22] = 12;
    t[23] = 26;
    const int fim = n + 125;
    t[24] = uint8_t(fim);
    t[25] = uint8_t(fim >> 8);
    return t;
}

// `texto` comes last with a default, so a test's own store can fill in just the first four fields.
struct Armazenado {
    QString tabela;
    QString ramal;
    QString ndisc;
    QString hora;
    bool texto = false;
};

class VistaGravada : public Vista {
public:
    void PanelGeral(const QString& texto) override { paineis << texto; }
    QStringList paineis;
};

class PipelineTeste : public ::testing::Test {
protected:
    void SetUp() override {
        pasta.relogio.define(QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0)));
        c.defineVista(&vista);
        c.cfg.ModeloPABX = 9;
        c.cfg.ProtocoloNovo = true;
        c.cfg.Hotel = false;
        c.cfg.IntervaloColeta = 100;
        c.cfg.DDD = QStringLiteral("048");
        // Station 5, the builder's default, becomes extension 205.
        for (int i = 0; i < 96; ++i)
            c.imagem.NumerosRamais[size_t(i)] = uint16_t(200 + i);
        contaNosArmazenamentos(c);
    }
    // The lambdas keep `this`, so a second collector passed in here adds to the same list and must
    // not outlive the fixture.
    void contaNosArmazenamentos(Coletor& col) {
        col.reg.Estacoes.Arquivo = [this](Registrador&, const CallRecord& r, const QString& tabela,
                                          bool texto, const QString&) {
            armazenados.push_back({tabela, r.ramal, r.ndisc.trimmed(), r.hora, texto});
            return ResultadoArquivo{};
        };
        col.reg.Estacoes.LigTmp = [this](Registrador&, const CallRecord& r, bool texto, const QString&,
                                         bool) {
            armazenados.push_back({QStringLiteral("LIGTMP"), r.ramal, r.ndisc.trimmed(), r.hora, texto});
            return ResultadoLigTmp::NaLinha(int(armazenados.size()));
        };
    }
    // Count byte then tickets, as the link leaves a ticket block in DadosBloco.
    template <size_t N>
    void poeBloco(Coletor& col, uint8_t contagem, const std::vector<std::array<uint8_t, N>>& b) {
        // The count is passed apart from the tickets, so a test can add the 0x80 bit to it.
        col.DadosBloco.fill(0);
        col.DadosBloco[0] = contagem;
        for (size_t i = 0; i < b.size(); ++i)
            std::memcpy(col.DadosBloco.data() + 1 + i * N, b[i].data(), N);
    }
    int contaTabela(const QString& tabela) const {
        int n = 0;
        for (const auto& a : armazenados)
            n += a.tabela == tabela;
        return n;
    }

    // Members are destroyed in reverse order, so the collector goes before the view it points to
    // and the folder it works in.
    PastaTemporaria pasta;
    VistaGravada vista;
    Coletor c;
    std::vector<Armazenado> armazenados;
};

} // namespace kolvane::teste
