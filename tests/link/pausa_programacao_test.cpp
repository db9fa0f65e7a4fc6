// The pause before an extension's reprogramming, counted on the general timer's ticks while
// collection goes on, and the moments a write may take the link.
#include "collector/link/programacao.h"
#include "collector/shell/coletor.h"

#include <gtest/gtest.h>

using namespace kolvane;

namespace {

QStringList emPausa(const Coletor& c) {
    QStringList r;
    for (const Enlace::RamalEmPausa& p : c.enlace.RamaisEmPausa)
        r << p.ramal;
    return r;
}

void nomeia(Coletor& c, const char* ramal) {
    c.enlace.RamalLimite = QString::fromLatin1(ramal);
    PedeProgramacaoRamal(c);
}

} // namespace

TEST(PausaProgramacao, eachExtensionWaitsOnceInTheOrderItWasNamed) {
    Coletor c;
    nomeia(c, "203");
    EXPECT_TRUE(c.enlace.RamalLimite.isEmpty()); // taken: the next block's acknowledgement asks nothing
    ContaPausaProgramacaoRamal(c);
    nomeia(c, "205");
    nomeia(c, "203"); // still waiting: its write comes after this block too
    nomeia(c, "");    // a block that named nobody
    EXPECT_EQ(emPausa(c), (QStringList{"203", "205"}));
    EXPECT_EQ(c.enlace.RamaisEmPausa[0].ticks, TicksPausaProgramacaoRamal - 1);
    EXPECT_EQ(c.enlace.RamaisEmPausa[1].ticks, TicksPausaProgramacaoRamal);
}

TEST(PausaProgramacao, theWriteIsDueWhenThePauseIsOverAndNoTicketBlockCanCrossIt) {
    struct Caso {
        const char* nome;
        int ticksContados;
        int contagemResposta;
        int blocosEmEntrega;
        bool transferencia;
        bool encerrar;
        bool devida;
    } casos[] = {
        {"pause running", TicksPausaProgramacaoRamal - 1, 0, 0, false, false, false},
        {"pause over, link free", TicksPausaProgramacaoRamal, 0, 0, false, false, true},
        {"a ticket answer is awaited", TicksPausaProgramacaoRamal, 12, 0, false, false, false},
        {"a ticket block is being stored", TicksPausaProgramacaoRamal, 0, 1, false, false, false},
        {"a transfer holds the link", TicksPausaProgramacaoRamal, 0, 0, true, false, false},
        {"stop requested: no write to wait for", 0, 12, 1, false, true, true},
    };
    for (const Caso& k : casos) {
        Coletor c;
        nomeia(c, "203");
        for (int i = 0; i < k.ticksContados; ++i)
            ContaPausaProgramacaoRamal(c);
        c.est.ContagemResposta = k.contagemResposta;
        c.enlace.BlocosEmEntrega = k.blocosEmEntrega;
        c.imagem.TransferenciaNoEnlace = k.transferencia;
        c.est.PedidoEncerrar = k.encerrar;
        EXPECT_EQ(ProgramacaoRamalDevida(c), k.devida) << k.nome;
    }
    Coletor vazio;
    EXPECT_FALSE(ProgramacaoRamalDevida(vazio));
}
