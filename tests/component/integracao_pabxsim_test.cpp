// The integration object, the text commands and the extension control against the simulator:
// wake-up calls written by one path survive a write by another, a new entry reaches the
// exchange as it was asked, and the lists show only what the exchange holds.
#include "collector/extensions/controle_ramais.h"
#include "collector/integration/comando_texto.h"
#include "collector/integration/integracao_hooks.h"
#include "collector/integration/servidor_integracao.h"
#include "collector/link/ramal_codigo.h"
#include "programacao_pabxsim.h"

#include <QFile>
#include <QSqlQuery>
#include <QTcpSocket>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

class IntegracaoPabxsim : public ProgramacaoPabxsim {
protected:
    void SetUp() override {
        ASSERT_TRUE(c.db.conecta(Base::Dados, ConfigBanco()));
        QFile f(QStringLiteral(KOLVANE_SOURCE_DIR "/db/sqlite/dados_suite.sql"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_TRUE(c.db.executaScript(Base::Dados, QString::fromUtf8(f.readAll())));
        c.ramais.PausaRespostaMs = 0;
        c.cfg.PortaBilhetador = 0;
        CriaPABXIntegracao(c);
    }
    void TearDown() override {
        cliente.abort();
        DestroiPABXIntegracao(c);
    }
    // The exchange, connected, and a front-desk client on the integration server.
    void inicia(bool viaCti) {
        if (viaCti)
            cti(14);
        else
            serial(14, true);
        ASSERT_TRUE(conecta());
        AbreServidorIntegracao(c);
        cliente.connectToHost(QHostAddress::LocalHost, PortaServidorIntegracao(c));
        ASSERT_TRUE(cliente.waitForConnected(3000));
        ASSERT_TRUE(Espera(
            3000, [&] { return TemConexaoIntegracao(c); }, nullptr));
    }
    // One line as a batch; the reply frame without STX and ETX.
    QString pede(const QString& linha) {
        cliente.write("\x02" + linha.toLatin1() + "\x03");
        QByteArray rx;
        Espera(
            15000,
            [&] {
                rx += cliente.readAll();
                return rx.contains('\x03');
            },
            nullptr);
        return QString::fromLatin1(rx).remove(QChar(0x02)).remove(QChar(0x03));
    }
    void texto(const QString& t) {
        c.ramais.TextoRecebido = t.toLatin1();
        ComandoTextoIntegracao(c);
    }
    // The 4 bytes the exchange holds for a 0-based position.
    QByteArray despertador(int i) const { return sim->bloco(27).mid(4 * i, 4); }
    QString ext(int i) { return StRamal(c, i); }

    QTcpSocket cliente;
};

const QString Ok = QStringLiteral("RESULT=OK: Comando realizado com sucesso");

} // namespace

TEST_F(IntegracaoPabxsim, aWakeUpCallWrittenByOnePathSurvivesTheWritesOfTheOthers) {
    inicia(false);
    ASSERT_EQ(pede("PABX=1;OPERACAO=41;RAMAL=" + ext(6) + ";HORARIO=05:45"),
              "PABX=VORN;Operacao=41;Ramal=" + ext(6) + ";Horario=05:45;" + Ok);
    texto("3 " + ext(0) + " 1 06:30");
    texto("3 " + ext(4) + " 1 10:00");
    texto("3 " + ext(5) + " 1 11:00");
    // The extension control writes without reading first, too.
    ASSERT_TRUE(c.db.executa(Base::Dados,
                             QStringLiteral("INSERT INTO ramal (rml_ramal, rml_tarefa, rml_tdesp, rml_hdesp) "
                                            "VALUES (?, 4, 1, '07:15')"),
                             {ext(7)}));
    ControleAutomaticoRamais(c);
    struct {
        int posicao;
        const char* bytes;
    } esperados[] = {{0, "1e066060"}, {4, "000a6060"}, {5, "000b6060"}, {6, "2d050000"}, {7, "0f076060"}};
    for (const auto& e : esperados)
        EXPECT_EQ(despertador(e.posicao).toHex(), e.bytes) << e.posicao;
    EXPECT_EQ(pede("PABX=1;OPERACAO=9"), "PABX=VORN;Operacao=9;RESULT=" + ext(0) + ":1 06:30;" + ext(4) +
                                             ":1 10:00;" + ext(5) + ":1 11:00;" + ext(6) + ":1 05:45;" +
                                             ext(7) + ":1 07:15");

    // What the collector holds after a write is what a read gives back.
    texto("3 " + ext(1) + " 4 08:00 00:20");
    const auto lidos = c.imagem.DespertadoresLidos;
    const auto brutos = c.imagem.DespertadoresPABX;
    const uint8_t contagem = c.imagem.ContagemDespertadores;
    ASSERT_EQ(transfere(1, 3), 1);
    EXPECT_EQ(c.imagem.DespertadoresLidos, lidos);
    EXPECT_EQ(c.imagem.DespertadoresPABX, brutos);
    EXPECT_EQ(c.imagem.ContagemDespertadores, contagem);
}

TEST_F(IntegracaoPabxsim, aNewRepeatingCallWithoutIntervalIsWrittenAsItWasAsked) {
    inicia(false);
    ASSERT_TRUE(c.db.executa(
        Base::Dados,
        QStringLiteral("INSERT INTO ramal (rml_ramal, rml_tarefa, rml_tdesp, rml_hdesp, rml_idesp) "
                       "VALUES (?, 4, 4, '06:30', '')"),
        {ext(3)}));
    ControleAutomaticoRamais(c);
    EXPECT_EQ(despertador(3).toHex(), "1ec66060");
    // A later write of another position sends it back as the exchange holds it.
    texto("3 " + ext(0) + " 1 06:00");
    EXPECT_EQ(despertador(3).toHex(), "1ec66060");
    EXPECT_EQ(despertador(0).toHex(), "00066060");
}

TEST_F(IntegracaoPabxsim, aRepeatingCallIsListedWithoutAnEmptySecondTime) {
    for (bool viaCti : {false, true}) {
        SCOPED_TRACE(viaCti ? "CTI" : "serial");
        inicia(viaCti);
        ASSERT_EQ(pede("PABX=1;OPERACAO=44;RAMAL=" + ext(4) + ";HORARIO=06:30;INTERVALO=00:10"),
                  "PABX=VORN;Operacao=44;Ramal=" + ext(4) + ";Horario=06:30;Intervalo=00:10;" + Ok);
        EXPECT_EQ(pede("PABX=1;OPERACAO=9"), "PABX=VORN;Operacao=9;RESULT=" + ext(4) + ":9 00:10");
        cliente.abort();
        FechaServidorIntegracao(c);
        c.imagem.ThreadTransferencia.reset();
        FechaComunicacao(c);
    }
}
