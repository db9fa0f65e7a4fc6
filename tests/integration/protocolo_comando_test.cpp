// The command line: splitting, parameters, checks and the entry each operation queues.
#include "collector/integration/protocolo_integracao.h"
#include "integracao_fixture.h"

using namespace kolvane;
using namespace kolvane::teste;

// Blanks and line ends before a parameter go, but a blank after its value stays: "  PABX=1 ;;"
// gives "PABX=1 " with the trailing space. A bare CR separates just as a semicolon does. A quote
// that is not closed takes in the rest of the line, semicolons included, so that case yields one
// part.
TEST(ProtocoloIntegracao, parametersSplitAtSemicolonsKeepQuotedTextAndDropBlanks) {
    struct Caso {
        QString linha;
        QStringList partes;
    } casos[] = {
        {"PABX=1;OPERACAO=7", {"PABX=1", "OPERACAO=7"}},
        {"  PABX=1 ;;\r\nOPERACAO=7;", {"PABX=1 ", "OPERACAO=7"}},
        {"USUARIO='A;B';PABX=1", {"USUARIO='A;B'", "PABX=1"}},
        {"USUARIO=\"nunca fecha;PABX=1", {"USUARIO=\"nunca fecha;PABX=1"}},
        {"PABX=1\rOPERACAO=3", {"PABX=1", "OPERACAO=3"}},
        {";;; \r\n", {}},
    };
    for (const Caso& k : casos)
        EXPECT_EQ(DivideParametros(k.linha), k.partes) << qPrintable(k.linha);
}

// A time packs as hour * 256 + minute: "6:30" gives 6 * 256 + 30 = 1566, the number seen again in
// the wake-up entries further down. ConverteHorario accepts 99:99 and -1:00, which have the right
// form; refusing them as times of day is left to HorarioNoDia, so a caller needs both checks.
TEST(ProtocoloIntegracao, wakeUpTimesPackHourAndMinute) {
    struct Caso {
        const char* texto;
        bool valido;
        uint16_t valor;
        bool noDia;
    } casos[] = {
        {"6:30", true, 6 * 256 + 30, true},
        {"06:05", true, 6 * 256 + 5, true},
        {"0630", false, 0, false},
        {"99:99", true, 99 * 256 + 99, false},
        {"a:10", false, 0, false},
        {"10:", false, 0, false},
        {"23:59", true, 23 * 256 + 59, true},
        {"-1:00", true, uint16_t(-256), false},
    };
    for (const Caso& k : casos) {
        uint16_t v = 0;
        EXPECT_EQ(ConverteHorario(k.texto, v), k.valido) << k.texto;
        // On a refused text the content of v is left open, so it is compared just for the valid
        // cases.
        if (k.valido) {
            EXPECT_EQ(v, k.valor) << k.texto;
        }
        EXPECT_EQ(HorarioNoDia(k.texto), k.noDia) << k.texto;
    }
}

// Feeds single lines to the interpreter and flattens the five queues into one list, so that a case
// also fails when an entry lands in the wrong queue.
class Comando : public IntegracaoTeste {
protected:
    // The error and what the line queued, as "queue:entry".
    std::pair<QString, QStringList> interpreta(const QString& linha) {
        // The queues outlive a call, so they are emptied first and the result belongs to this line
        // alone. Other state in c, such as the subscribed clients, is kept from call to call.
        for (FilaIntegracao f : {FilaIntegracao::Ramais, FilaIntegracao::Codigos, FilaIntegracao::Despertador,
                                 FilaIntegracao::Diversos, FilaIntegracao::Envio})
            Fila(c, f).clear();
        QString erro;
        bool tratado = false;
        InterpretaComandoIntegracao(c, linha, QStringLiteral("K:1"), erro, tratado);
        QStringList filas;
        // These letters follow the order of the queue list in the loop below; change both
        // together.
        const char* nomes[] = {"R", "C", "D", "X", "E"};
        int i = 0;
        for (FilaIntegracao f : {FilaIntegracao::Ramais, FilaIntegracao::Codigos, FilaIntegracao::Despertador,
                                 FilaIntegracao::Diversos, FilaIntegracao::Envio}) {
            for (const QString& e : Fila(c, f))
                filas << QString::fromLatin1(nomes[i]) + u':' + e;
            // Steps once per queue, also for an empty one, which keeps letter and queue in pace.
            ++i;
        }
        return {erro, filas};
    }
};

// RAMAL is matched as text: 045 is found and queued as 5, while 45 does not exist. A CONTA that is
// not a number becomes 0, and TARIFAS is put in upper case. When OPERACAO comes twice the last one
// counts. 65539 is 65536 + 3 and must not pass as operation 3 through a 16-bit cut. A line without
// PABX queues nothing and gives no error.
TEST_F(Comando, eachOperationQueuesItsEntryOrGetsItsErrorText) {
    // The text in erro is not always a failure: operations 4 and 6 return their Ok reply through
    // it.
    struct Caso {
        QString linha, erro;
        QStringList filas;
    } casos[] = {
        {"PABX=1;OPERACAO=3", "", {"X:K:1;3"}},
        {"PABX=1;OPERACAO=7", "", {"R:K:1;7;0"}},
        {"pabx=;operacao=8", "", {"C:K:1;8;0"}},
        {"PABX=1;OPERACAO=9", "", {"D:K:1;9;0"}},
        {"PABX=1;OPERACAO=10;RAMAL=202;CAT=3", "", {"R:K:1;10;2"}},
        {"PABX=1;OPERACAO=11;RAMAL=045", "", {"R:K:1;11;5"}},
        // blanks after '=' are not part of a value
        {"PABX=1;OPERACAO=10;RAMAL= 202", "", {"R:K:1;10;2"}},
        {"PABX=1;OPERACAO=41;RAMAL=\t 203;HORARIO= 6:30", "", {"D:K:1;41;3;1566;0;6:30;"}},
        {"PABX=1;OPERACAO=61;TARIFAS= abc", "", {"X:K:1;61;ABC"}},
        {"PABX=1;OPERACAO=10;RAMAL=45", "ERRO: ramal inexistente", {}},
        {"PABX=1;OPERACAO=10;RAMAL=" + QString(1000, u'2'), "ERRO: ramal inexistente", {}},
        {"PABX=1;OPERACAO=20;CONTA=7", "", {"C:K:1;20;7"}},
        {"PABX=1;OPERACAO=23;CONTA=XY", "", {"C:K:1;23;0"}},
        {"PABX=1;OPERACAO=22;USUARIO= Quarto 12 ", "", {"C:K:1;22;Quarto 12"}},
        {"PABX=1;OPERACAO=40;RAMAL=203", "", {"D:K:1;40;3"}},
        {"PABX=1;OPERACAO=42;RAMAL=203;HORARIO=6:30", "", {"D:K:1;42;3;1566;0;6:30;"}},
        {"PABX=1;OPERACAO=44;RAMAL=203;HORARIO=6:30;INTERVALO=0:10", "", {"D:K:1;44;3;1566;10;6:30;0:10"}},
        {"PABX=1;OPERACAO=41;RAMAL=203;HORARIO=0630", "ERRO: horário despertador incorreto", {}},
        {"PABX=1;OPERACAO=41;RAMAL=203;HORARIO=99:99", "ERRO: horário despertador incorreto", {}},
        {"PABX=1;OPERACAO=44;RAMAL=203;HORARIO=6:30;INTERVALO=AB",
         "ERRO: intervalo despertador incorreto",
         {}},
        {"PABX=1;OPERACAO=52", "ERRO: Não suportado", {}},
        {"PABX=1;OPERACAO=61;TARIFAS=abc;d", "ERRO: parâmetro incorreto \"D\"", {}},
        {"PABX=1;OPERACAO=61;TARIFAS=abc", "", {"X:K:1;61;ABC"}},
        {"PABX=1;OPERACAO=ABC", "ERRO: comando desconhecido", {}},
        {"PABX=1;OPERACAO=99999999", "ERRO: comando desconhecido", {}},
        {"PABX=1;OPERACAO=65539", "ERRO: comando desconhecido", {}},
        {"PABX=1;XPTO=1", "ERRO: parâmetro incorreto \"XPTO=1\"", {}},
        {"OPERACAO=7;RAMAL=201", "", {}},
        {"   ", "ERRO: sintaxe incorreta", {}},
        {"PABX=1;OPERACAO=7;OPERACAO=3", "", {"X:K:1;3"}},
        {"PABX=1;OPERACAO=4", "Ok:TARVEL, comando aceito", {"E:ENVIATMP;K:1;BILHETE"}},
        {"PABX=1;OPERACAO=6", "Ok:TARVEL, comando aceito", {"E:ENVIATMP;K:1;BILHETE;ALARME"}},
    };
    for (const Caso& k : casos) {
        const auto [erro, filas] = interpreta(k.linha);
        EXPECT_EQ(erro, k.erro) << qPrintable(k.linha.left(80));
        EXPECT_EQ(filas, k.filas) << qPrintable(k.linha.left(80));
    }
    // Left by the last two cases, as interpreta does not reset them; operation 6 is the one here
    // that asks for ALARME.
    EXPECT_EQ(c.integracao.ClienteBilhete, "K:1");
    EXPECT_EQ(c.integracao.ClienteAlarme, "K:1");
}

TEST_F(Comando, accountCodesAreRefusedOnModelsWithoutThemAndCreationsAreCountedPerBatch) {
    c.cfg.ProtocoloNovo = false;
    c.cfg.ModeloPABX = 3;
    EXPECT_EQ(interpreta("PABX=1;OPERACAO=8").first, "ERRO: PABX não permite operação em código de conta");
    EXPECT_EQ(interpreta("PABX=1;OPERACAO=7").first, "");
    // ViaZUNI alone lifts the refusal, with the protocol and model settings unchanged.
    c.cfg.ViaZUNI = true;
    EXPECT_EQ(interpreta("PABX=1;OPERACAO=8").first, "");

    c.integracao.MaxCodigos = 3;
    // The last interpreta call left its operation 8 entry here, which would spoil the check for an
    // empty queue.
    c.integracao.FilaCodigos.clear();
    const QStringList quatro(4, QStringLiteral("PABX=1;OPERACAO=22"));
    EXPECT_FALSE(processa(quatro));
    EXPECT_EQ(c.integracao.rx.ComandosRecebidos[2], "PABX=1;OPERACAO=22");
    EXPECT_EQ(c.integracao.rx.ComandosRecebidos[3],
              "PABX=1;OPERACAO=22;RESULT=ERRO: alcançado limite de códigos de conta");
    EXPECT_TRUE(c.integracao.FilaCodigos.isEmpty()); // a refused batch queues nothing
    EXPECT_FALSE(c.integracao.TrabalhoRodando);      // and starts no worker
    c.integracao.FilaCodigos.clear();
    // Exactly MaxCodigos creations still pass; the limit refuses from the fourth on.
    EXPECT_TRUE(processa(QStringList(3, QStringLiteral("PABX=1;OPERACAO=22"))));
    EXPECT_TRUE(c.integracao.TrabalhoRodando);
}

TEST_F(Comando, batchChecksComeBeforeTheLine) {
    // With the link down both lines get the same error, even the second, which has no valid
    // syntax: its content is not judged.
    c.est.EnlaceAtivo = false;
    EXPECT_FALSE(processa({"PABX=1;OPERACAO=7", "sem pabx"}));
    EXPECT_EQ(c.integracao.rx.ComandosRecebidos,
              QStringList({"PABX=1;OPERACAO=7;RESULT=ERRO: PABX não está conectado",
                           "sem pabx;RESULT=ERRO: PABX não está conectado"}));
    // The link has not been restored by the test, yet the reply now names the missing PABX, so
    // that check comes first.
    DestroiPABXIntegracao(c);
    EXPECT_FALSE(processa({"PABX=1;OPERACAO=7"}));
    EXPECT_EQ(c.integracao.rx.ComandosRecebidos[0], "PABX=1;OPERACAO=7;RESULT=ERRO: PABX inexistente");
}
