// Calls stored while the tariff data could not load, priced when it loads, on SQLite.
#include "tariff/tarifa_pendente_cenario.h"

using namespace kolvane;
using namespace kolvane::teste;

namespace {

TEST(TarifaPendente, callsStoredWithoutTheTariffDataArePricedOnceWhenItLoads) {
    BaseTarifa b;
    ASSERT_TRUE(b.conectado);
    ASSERT_TRUE(b.c.db.conecta(Base::Bilhetes, ConfigBanco()));
    QFile f(QStringLiteral(KOLVANE_SOURCE_DIR "/db/sqlite/bilhetes_ligacoes.sql"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString erro;
    ASSERT_TRUE(b.c.db.executaScript(Base::Bilhetes, QString::fromUtf8(f.readAll()), &erro))
        << qPrintable(erro);
    cenarioTarifaPendente(b);
}

} // namespace
