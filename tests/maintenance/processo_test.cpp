// The nine-digit updater as a real process: the collector waits for it with events running,
// gives up on a stop request, and reloads what the tariff engine holds once it has run.
#include "maintenance/manutencao_fixture.h"
#include "tariff/base_tarifa.h"

#include <QTimer>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

class Processo : public ManutencaoTeste {
protected:
    void SetUp() override {
        ManutencaoTeste::SetUp();
        c.manutencao.Programas.ExecutaEspera = nullptr;
    }
};

TEST_F(Processo, updaterThatNeverEndsKeepsEventsRunningAndEndsOnAStopRequest) {
    programa("mobshift", "#!/bin/sh\nexec sleep 60\n");
    agora(2012, 11, 1);
    bool eventos = false;
    QTimer::singleShot(100, [&] { eventos = true; });
    QTimer::singleShot(300, [&] { c.est.PedidoEncerrar = true; });
    VerificaNoveDigitos(c);
    EXPECT_TRUE(eventos);
    EXPECT_FALSE(c.est.TarefaEmCurso);
    // The second pass is not started once the collector is closing.
    EXPECT_TRUE(c.manutencao.FalhasRelatadas.aberta("mobshift /PREFIXO9DSP"));
    EXPECT_FALSE(c.manutencao.FalhasRelatadas.aberta("mobshift /PREFIXO8DSP"));
}

TEST_F(Processo, exitCodeOfTheProgramIsPassedOnAndAMissingOneIsMinusOne) {
    programa("codigo", "#!/bin/sh\nexit 3\n");
    c.est.TarefaEmCurso = true;
    EXPECT_EQ(ExecutaEAguarda(c, pasta.caminho("codigo"), {}), 3);
    EXPECT_TRUE(c.est.TarefaEmCurso); // the task that was running keeps its flag
    EXPECT_EQ(ExecutaEAguarda(c, pasta.caminho("nao-existe"), {}), -1);
}

TEST(ProcessoReal, realUpdaterRunsBothPassesAndTheHeldTariffDataIsReloaded) {
    BaseTarifa base;
    ASSERT_TRUE(base.conectado);
    base.carrega();
    Coletor& c = base.c;
    ASSERT_TRUE(QFile::copy(pastaBinarios() + "/mobshift", base.pasta.caminho("mobshift")));
    base.sql("INSERT INTO telefone (age_codigo, tlf_numero, tlf_tipo, tlf_pref) VALUES (40, '01187654321', "
             "'C', 1)");
    // A change the engine only sees after a reload.
    base.sql("UPDATE cidade SET cid_descri = 'SAMPA' WHERE cid_codigo = 10000");
    ASSERT_EQ(c.tarifa.cidades.value(10000).value(0).toString(), "SAO PAULO");
    base.pasta.relogio.define(QDateTime(QDate(2012, 11, 1), QTime(10, 30)));
    VerificaNoveDigitos(c);
    EXPECT_TRUE(c.manutencao.FalhasRelatadas.nenhumaAberta());
    QSqlQuery q = c.db.consulta(Base::Dados, "SELECT pre_prefix FROM prefixo WHERE pre_prefix LIKE '011111%' "
                                             "ORDER BY pre_prefix");
    QStringList marcas;
    while (q.next())
        marcas << q.value(0).toString();
    EXPECT_EQ(marcas, QStringList({"0111118", "0111119"}));
    q = c.db.consulta(Base::Dados, "SELECT tlf_numero FROM telefone WHERE age_codigo = 40");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "011987654321");
    EXPECT_FALSE(q.next());
    EXPECT_EQ(c.tarifa.cidades.value(10000).value(0).toString(), "SAMPA");

    // Both markers: the next day's check deletes the program.
    base.pasta.relogio.define(QDateTime(QDate(2012, 11, 2), QTime(10, 30)));
    VerificaNoveDigitos(c);
    EXPECT_FALSE(QFile::exists(base.pasta.caminho("mobshift")));
}

} // namespace
