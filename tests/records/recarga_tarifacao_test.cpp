// When TARVEL.INI is read for the reload request: only when it may hold something new.
#include "collector/records/recarga_tarifacao.h"

#include <gtest/gtest.h>

using namespace kolvane;

namespace {
constexpr qint64 S = 1'000'000'000;

// The defaults let a case change just one field: size 101 or inode 8 with the same time must still
// count as a new file. Both time stamps get the same value, so no case here tells them apart.
MarcaArquivo marca(qint64 modificacaoS, qint64 tamanho = 100, quint64 inode = 7) {
    MarcaArquivo m;
    m.existe = true;
    m.modificacaoNs = m.mudancaNs = modificacaoS * S;
    m.tamanho = tamanho;
    m.inode = inode;
    return m;
}
} // namespace

TEST(RecargaTarifacao, theFileIsReadWhenItMayHoldSomethingNew) {
    const qint64 agora = 1000 * S;
    struct Caso {
        const char* nome;
        MarcaArquivo antes;
        bool devida;
        MarcaArquivo depois;
        bool le;
    } casos[] = {
        {"unchanged since an old change", marca(900), false, marca(900), false},
        {"written again", marca(900), false, marca(950), true},
        {"same time, other size", marca(900), false, marca(900, 101), true},
        {"replaced by another file", marca(900), false, marca(900, 100, 8), true},
        {"changed too recently to trust its time stamp", marca(999), false, marca(999), true},
        {"a reload it asked for could not be marked done", marca(900), true, marca(900), true},
        {"still missing", MarcaArquivo{}, false, MarcaArquivo{}, false},
        {"appeared", MarcaArquivo{}, false, marca(900), true},
        {"removed", marca(900), false, MarcaArquivo{}, true},
    };
    for (const Caso& k : casos) {
        EstadoRecarga e;
        // The first call on an empty state asks for a read even when the file is missing, and it
        // leaves this mark in the state for the second call to compare with.
        EXPECT_TRUE(DeveLerTarvel(e, k.antes, agora)) << k.nome << ": never read";
        // Set after the first call, so that only the second one sees a reload still owed.
        e.devida = k.devida;
        EXPECT_EQ(DeveLerTarvel(e, k.depois, agora), k.le) << k.nome;
    }
}

TEST(RecargaTarifacao, aFreshMarkIsTrustedOnceItHasAged) {
    EstadoRecarga e;
    const MarcaArquivo m = marca(100);
    EXPECT_TRUE(DeveLerTarvel(e, m, 100 * S + S / 2));
    // The limit is inclusive: a mark exactly MargemMarcaNs old is still read again, and one
    // nanosecond more ends it.
    EXPECT_TRUE(DeveLerTarvel(e, m, 100 * S + MargemMarcaNs));
    EXPECT_FALSE(DeveLerTarvel(e, m, 100 * S + MargemMarcaNs + 1));
    // A clock set back makes the file look newer than now: read every time.
    EstadoRecarga atras;
    // This result is not checked; the call only stores the mark, so the next one cannot be true
    // merely because nothing was read before. The mark's age is then 50 - 100 = -50 s.
    DeveLerTarvel(atras, m, 50 * S);
    EXPECT_TRUE(DeveLerTarvel(atras, m, 50 * S));
}
