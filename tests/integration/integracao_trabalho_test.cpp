// The worker's runs with the exchange put aside: list replies, changes of extensions, wake-up
// calls and account codes, failed and silent transfers, and the delivery to the client.
#include "collector/integration/codigos_conta.h"
#include "integracao_fixture.h"
#include "platform/relogio.h"

using namespace kolvane;
using namespace kolvane::teste;

namespace {
const QString Ok = QStringLiteral("RESULT=OK: Comando realizado com sucesso");
QString q(const QString& t) {
    return QChar(STX) + t + QChar(ETX);
}
} // namespace

// The first two digits go into the low byte and the next two into the high one, one digit per
// nibble with 0 written as A: "8070" gives 0x8A and 0x7A, so 0x7A8A. A zero nibble thus means no
// digit, which lets "12" come back as two digits. A text without digits gives 0xEDED, read back as
// "0".
TEST(CodigosConta, passwordsPackTwoDigitsPerByteWithZeroAsTen) {
    struct Caso {
        const char* senha;
        uint16_t valor;
        const char* volta;
    } casos[] = {
        {"1234", 0x3412, "1234"}, {"0000", 0xAAAA, "0000"}, {"8070", 0x7A8A, "8070"},
        {"", 0xEDED, "0"},        {"????", 0xEDED, "0"},    {"12", 0x0012, "12"},
    };
    for (const Caso& k : casos) {
        EXPECT_EQ(EmpacotaSenha(k.senha), k.valor) << k.senha;
        EXPECT_EQ(DesempacotaSenha(k.valor), k.volta) << k.senha;
    }
}

// What a write found in the image: the changes it was asked to make.
struct Escrita {
    // Copied inside the transfer callback, the moment at which the image holds what the exchange
    // is to be sent. The checks come after the run and so do not depend on what has happened to
    // the image since.
    std::array<uint8_t, MaxPosicoesRamal> RamalAlterado{};
    std::array<std::array<uint8_t, MaxPosicoesRamal>, 2> NovasCategorias{};
    std::array<std::array<uint8_t, 5>, MaxPosicoesRamal> Despertadores{};
    void operator=(const ImagemProgramacao& im) {
        RamalAlterado = im.RamalAlterado;
        NovasCategorias = im.NovasCategorias;
        Despertadores = im.Despertadores;
    }
};

class Trabalho : public IntegracaoTeste {};

TEST_F(Trabalho, aListAndAChangeInOneQueueAreBothAnsweredInTheOrderOfTheirLines) {
    Cliente& cli = conecta();
    // The fixture records a transfer before it calls this, so pedidos already counts the current
    // one. Direction 0 is the write, 1 the read for a list and 2 the read before a change.
    aoTransferir = [&](int direcao, int) {
        if (direcao == 0) {
            c.imagem.CategoriasRamal[0][1] = 0; // the exchange now holds the block
            c.imagem.CategoriasRamal[1][1] = 0;
            return;
        }
        // Just the first transfer fills the image. Later reads find what the write left, so a list
        // read after the change shows the change.
        if (!pedidos.empty() && pedidos.size() > 1)
            return;
        c.imagem.CategoriasRamal[0].fill(0);
        c.imagem.CategoriasRamal[1].fill(0);
        c.imagem.CategoriasRamal[0][0] = 0x3F;
        c.imagem.CategoriasRamal[1][1] = 0x01;
        c.imagem.CategoriasRamal[1][2] = 0x01;
    };
    const QString r =
        executa(cli, {"PABX=1;OPERACAO=7", "PABX=1;OPERACAO=10;RAMAL=202", "PABX=1;OPERACAO=7"});
    ASSERT_EQ(pedidos.size(), 3u);
    EXPECT_EQ(pedidos[0].direcao, 1);
    EXPECT_EQ(pedidos[0].tipo, 1);
    EXPECT_EQ(pedidos[1].direcao, 2);
    EXPECT_EQ(pedidos[2].direcao, 0);
    const QStringList respostas = r.mid(1, r.size() - 2).split(QChar(LF));
    ASSERT_EQ(respostas.size(), 3) << qPrintable(r.left(200));
    // Both lists come from the one read before the change.
    EXPECT_TRUE(respostas[0].startsWith("PABX=VORN;Operacao=7;RESULT=201:1;202:1;203:1;204:0;045:0;206:0;"))
        << qPrintable(respostas[0].left(120));
    EXPECT_TRUE(respostas[0].endsWith(";296:0"));
    // Two semicolons stand before RESULT and 95 between the 96 extensions, 97 in all.
    EXPECT_EQ(respostas[0].count(u';'), 96 + 1);
    EXPECT_EQ(respostas[1], "PABX=VORN;Operacao=10;Ramal=202;" + Ok);
    EXPECT_EQ(respostas[2], respostas[0]);

    // A list after a change, alone in its queue's first place: the change, then the list read anew.
    pedidos.clear();
    // With pedidos empty again, the read before the change counts as the first and gives 202 its
    // category back. The write then blocks it, and the list read last must show 202:0.
    const QString d = executa(cli, {"PABX=1;OPERACAO=10;RAMAL=202", "PABX=1;OPERACAO=7"});
    ASSERT_EQ(pedidos.size(), 3u);
    EXPECT_EQ(pedidos[0].direcao, 2);
    EXPECT_EQ(pedidos[1].direcao, 0);
    EXPECT_EQ(pedidos[2].direcao, 1);
    EXPECT_TRUE(d.startsWith(QString(QChar(STX)) + "PABX=VORN;Operacao=10;Ramal=202;" + Ok + QChar(LF) +
                             "PABX=VORN;Operacao=7;RESULT=201:1;202:0;"))
        << qPrintable(d.left(160));
}

TEST_F(Trabalho, everyEntryComesBackInReplyFormInTheOrderOfItsLines) {
    Cliente& cli = conecta();
    // The lines belong to several queues, which the run works one after another; the replies still
    // have to follow the order of the lines and not that of the queues.
    const QStringList lote{"PABX=1;OPERACAO=10;RAMAL=203", "PABX=1;OPERACAO=41;RAMAL=204;HORARIO=06:00",
                           "PABX=1;OPERACAO=7", "PABX=1;OPERACAO=23;CONTA=5", "PABX=1;OPERACAO=3"};
    const QString falha = "RESULT=FALHA ao executar comando";
    const QString esperadoFalha = QString(QChar(STX)) + "PABX=VORN;Operacao=10;Ramal=203;" + falha +
                                  QChar(LF) + "PABX=VORN;Operacao=41;Ramal=204;Horario=06:00;" + falha +
                                  QChar(LF) + "PABX=VORN;Operacao=7;" + falha + QChar(LF) +
                                  "PABX=VORN;Operacao=23;Conta=5;" + falha + QChar(LF) +
                                  "PABX=VORN;Operacao=3;" + falha + QChar(ETX);
    // The result is 1 for success, 2 for failure and 0 while the transfer has not ended. With 0
    // the run ends by its time limit; with inicia false the fixture returns before it sets any
    // result.
    struct Caso {
        const char* nome;
        uint8_t resultado;
        bool inicia;
    } casos[] = {
        {"reads fail", 2, true}, {"the exchange is silent", 0, true}, {"no transfer starts", 2, false}};
    for (const Caso& k : casos) {
        resultado = k.resultado;
        iniciaTransferencia = k.inicia;
        EXPECT_EQ(executa(cli, lote), esperadoFalha) << k.nome;
    }
    // A write the exchange refuses, and the other queues of the batch after it.
    resultado = 1;
    iniciaTransferencia = true;
    c.imagem.EstadoCodigos[5] = 0;
    // The fixture copies resultado to the image after this call, so the callback decides the
    // outcome of the transfer in hand. Type 1 is the write of the categories: operation 10 fails
    // with it, while the wake-up change goes out in a write of its own and succeeds.
    aoTransferir = [&](int direcao, int tipo) { resultado = direcao == 0 && tipo == 1 ? 2 : 1; };
    const QString r = executa(cli, lote);
    const QStringList respostas = r.mid(1, r.size() - 2).split(QChar(LF));
    ASSERT_EQ(respostas.size(), 5) << qPrintable(r.left(300));
    EXPECT_EQ(respostas[0], "PABX=VORN;Operacao=10;Ramal=203;" + falha);
    EXPECT_EQ(respostas[1], "PABX=VORN;Operacao=41;Ramal=204;Horario=06:00;" + Ok);
    EXPECT_TRUE(respostas[2].startsWith("PABX=VORN;Operacao=7;RESULT=201:"))
        << qPrintable(respostas[2].left(60));
    EXPECT_EQ(respostas[3], "PABX=VORN;Operacao=23;Conta=5;" + Ok);
    EXPECT_TRUE(respostas[4].startsWith("PABX=VORN;Operacao=3;RESULT=")) << qPrintable(respostas[4]);
    // No valid change in one queue does not end the run: the next queue still runs.
    pedidos.clear();
    aoTransferir = nullptr;
    EXPECT_EQ(executa(cli, {"PABX=1;OPERACAO=23;CONTA=9", "PABX=1;OPERACAO=40;RAMAL=201"}),
              QString(QChar(STX)) + "PABX=VORN;Operacao=23;Conta=9;RESULT=ERRO: código de conta inexistente" +
                  QChar(LF) + "PABX=VORN;Operacao=40;Ramal=201;" + Ok + QChar(ETX));
}

TEST_F(Trabalho, blockAndReleaseFlagOnlyTheirPositionsAndReportTheWrite) {
    Cliente& cli = conecta();
    Escrita escrita;
    aoTransferir = [&](int direcao, int) {
        if (direcao == 0)
            escrita = c.imagem;
    };
    const QString r = executa(cli, {"PABX=1;OPERACAO=10;RAMAL=202", "PABX=1;OPERACAO=11;RAMAL=045"});
    // One read and one write serve both changes.
    ASSERT_EQ(pedidos.size(), 2u);
    EXPECT_EQ(pedidos[0].direcao, 2);
    EXPECT_EQ(pedidos[1].direcao, 0);
    EXPECT_EQ(pedidos[1].tipo, 1);
    EXPECT_EQ(r, QString(QChar(STX)) + "PABX=VORN;Operacao=10;Ramal=202;" + Ok + QChar(LF) +
                     "PABX=VORN;Operacao=11;Ramal=045;" + Ok + QChar(ETX));
    for (int i = 0; i < MaxPosicoesRamal; ++i) {
        // 202 is at index 1 and 045 at index 4. The flag says which change a position asks for, so
        // it must be 0 at the positions nobody named.
        const uint8_t esperado = i == 1 ? RamalBloqueado : i == 4 ? RamalLiberado : 0;
        EXPECT_EQ(escrita.RamalAlterado[size_t(i)], esperado) << i;
    }
    // Blocking clears the category; releasing sets it to 0x3F in both tables.
    EXPECT_EQ(escrita.NovasCategorias[0][1], 0);
    EXPECT_EQ(escrita.NovasCategorias[1][4], 0x3F);
    EXPECT_EQ(escrita.NovasCategorias[0][4], 0x3F);
}

TEST_F(Trabalho, failedWriteFailedReadAndSilentExchange) {
    Cliente& cli = conecta();
    // A refused write marks every prepared entry.
    aoTransferir = [&](int direcao, int) { resultado = direcao == 0 ? 2 : 1; };
    EXPECT_EQ(executa(cli, {"PABX=1;OPERACAO=10;RAMAL=202"}),
              q("PABX=VORN;Operacao=10;Ramal=202;RESULT=FALHA ao executar comando"));
    // A failed read ends the run: the entry goes back in its reply form, failed.
    aoTransferir = nullptr;
    resultado = 2;
    EXPECT_EQ(executa(cli, {"PABX=1;OPERACAO=7"}),
              q("PABX=VORN;Operacao=7;RESULT=FALHA ao executar comando"));
    // A transfer that never ends: the run gives up after 10 s of passes.
    resultado = 0;
    ASSERT_TRUE(processa({"PABX=1;OPERACAO=10;RAMAL=202"}, cli.chave()));
    // rodaTrabalho starts 10000 ms before the run's limit and moves on 20 ms per pass, so the
    // limit falls due at about pass 500; a few more may go into closing the run. executa is not
    // used here because it does not return the count.
    const int passos = rodaTrabalho();
    EXPECT_GE(passos, 500);
    EXPECT_LE(passos, 505);
    cli.aguardaQuadros(1);
    EXPECT_EQ(cli.texto(), q("PABX=VORN;Operacao=10;Ramal=202;RESULT=FALHA ao executar comando"));
    // A transfer that cannot start fails the same way as a failed one.
    cli.rx.clear();
    iniciaTransferencia = false;
    EXPECT_EQ(executa(cli, {"PABX=1;OPERACAO=3"}),
              q("PABX=VORN;Operacao=3;RESULT=FALHA ao executar comando"));
}

TEST_F(Trabalho, wakeUpChangesBuildTheirRecordsAndListsReadThem) {
    Cliente& cli = conecta();
    Escrita escrita;
    aoTransferir = [&](int direcao, int) {
        if (direcao == 0)
            escrita = c.imagem;
    };
    const QString r =
        executa(cli, {"PABX=1;OPERACAO=44;RAMAL=203;HORARIO=6:30;INTERVALO=0:10",
                      "PABX=1;OPERACAO=42;RAMAL=204;HORARIO=7:05", "PABX=1;OPERACAO=40;RAMAL=201"});
    EXPECT_EQ(r, QString(QChar(STX)) + "PABX=VORN;Operacao=44;Ramal=203;Horario=6:30;Intervalo=0:10;" + Ok +
                     QChar(LF) + "PABX=VORN;Operacao=42;Ramal=204;Horario=7:05;" + Ok + QChar(LF) +
                     "PABX=VORN;Operacao=40;Ramal=201;" + Ok + QChar(ETX));
    using R = std::array<uint8_t, 5>;
    // The record is 0, minute, hour with flag bits, interval minute, interval hour. Operation 44
    // sets 0xC0 on the hour, so 6 becomes 0xC6; 42 sets 0x80, so 7 becomes 0x87. Cancelling fills
    // the record with 0x60. The untouched 202 holds the same bytes, and it is the missing flag
    // below that tells it from a cancellation.
    EXPECT_EQ(escrita.Despertadores[2], (R{0, 30, 6 | 0xC0, 10, 0}));
    EXPECT_EQ(escrita.Despertadores[3], (R{0, 5, 7 | 0x80, 0, 0}));
    EXPECT_EQ(escrita.Despertadores[0], (R{0x60, 0x60, 0x60, 0x60, 0x60}));
    EXPECT_EQ(escrita.Despertadores[1], (R{0x60, 0x60, 0x60, 0x60, 0x60}));
    for (int i = 0; i < MaxPosicoesRamal; ++i)
        EXPECT_EQ(escrita.RamalAlterado[size_t(i)], i == 0 || i == 2 || i == 3 ? DespertadorAlterado : 0)
            << i;

    pedidos.clear();
    aoTransferir = [&](int, int tipo) {
        ASSERT_EQ(tipo, 3);
        c.imagem.Despertadores[2] = R{0, 30, 6 | 0xC0, 10, 0};
        c.imagem.Despertadores[3] = R{0, 5, 7 | 0x40, 0x60, 0x60};
        c.imagem.Despertadores[5] = R{0, 0, 23, 0x60, 0x60};
    };
    // The flag bits come back as the number before the time: 0xC0 as 9, 0x40 as 5, none as 1.
    // Interval bytes of 0x60 are not printed, and 201, whose record is all 0x60, is not listed.
    // The list writes hours with two digits, while the reply to a change repeats the time as it
    // was sent.
    EXPECT_EQ(executa(cli, {"PABX=1;OPERACAO=9"}),
              q("PABX=VORN;Operacao=9;RESULT=203:9 06:30 00:10;204:5 07:05;206:1 23:00"));
}

TEST_F(Trabalho, clockAndAccountCodeListsAndTheLogMasksPasswords) {
    Cliente& cli = conecta();
    aoTransferir = [&](int, int tipo) {
        if (tipo == 4)
            c.imagem.DataHoraPABX = QDateTime(QDate(2026, 12, 18), QTime(9, 8, 7));
        c.imagem.EstadoCodigos[3] = 0;
        c.imagem.SenhasCodigos[3] = EmpacotaSenha("1234");
        c.imagem.EstadoCodigos[10] = 0;
    };
    EXPECT_EQ(executa(cli, {"PABX=1;OPERACAO=3"}), q("PABX=VORN;Operacao=3;RESULT=18/12/2026 09:08:07"));
    // Slot 3 was given a password and slot 10 none, which the list shows as 0. The log masks both,
    // so it does not even tell which code is without one.
    EXPECT_EQ(executa(cli, {"PABX=1;OPERACAO=8"}), q("PABX=VORN;Operacao=8;RESULT=3:1234;10:0"));
    const QString log = logInt();
    EXPECT_TRUE(log.contains("Operacao=8;RESULT=3:****;10:****")) << qPrintable(log);
    EXPECT_FALSE(log.contains("1234"));
}

TEST_F(Trabalho, createdCodesGoToTheExchangeImageAndTheTableWithoutTheirPasswordInTheLog) {
    Cliente& cli = conecta();
    const QString r = executa(cli, {"PABX=1;OPERACAO=22;USUARIO=Hóspede 'O''Neil'", "PABX=1;OPERACAO=22"});
    ASSERT_EQ(pedidos.size(), 2u);
    // Both creations share one write, of type 2, the account codes. The read before it shows which
    // slots are free.
    EXPECT_EQ(pedidos[1].direcao, 0);
    EXPECT_EQ(pedidos[1].tipo, 2);
    const QStringList respostas = r.mid(1, r.size() - 2).split(QChar(LF));
    ASSERT_EQ(respostas.size(), 2) << qPrintable(r);
    const auto linhas = linhasCodigo();
    ASSERT_EQ(linhas.size(), 2);
    // Without USUARIO the row gets the description SISTEMA INTEGRADO. The quotes in the other text
    // must reach the table unchanged: they may neither end the SQL string nor be halved.
    const QStringList descricoes{"Hóspede 'O''Neil'", "SISTEMA INTEGRADO"};
    for (int i = 0; i < 2; ++i) {
        // The test does not know beforehand which slot and password a creation gets, so it takes
        // both from the reply and compares them with the image, the table and the log. Password
        // digits run from 0 to 8.
        const QRegularExpression forma("^PABX=VORN;Operacao=22;Conta=(\\d+);Senha=([0-8]{4});" + Ok + "$");
        const auto m = forma.match(respostas[i]);
        ASSERT_TRUE(m.hasMatch()) << qPrintable(respostas[i]);
        const int slot = m.captured(1).toInt();
        EXPECT_GE(slot, 1);
        EXPECT_NE(c.imagem.EstadoCodigos[size_t(slot)], CodigoLivre);
        EXPECT_EQ(DesempacotaSenha(c.imagem.SenhasCodigos[size_t(slot)]), m.captured(2));
        const QStringList* linha = nullptr;
        // The table key has at least two digits, "07" for slot 7, while the reply gives the bare
        // number.
        for (const auto& l : linhas)
            if (l[0] == QStringLiteral("%1").arg(slot, 2, 10, QLatin1Char('0')))
                linha = &l;
        ASSERT_TRUE(linha) << slot;
        EXPECT_EQ((*linha)[1], "201");
        EXPECT_EQ((*linha)[2], m.captured(2));
        EXPECT_TRUE(descricoes.contains((*linha)[3])) << qPrintable((*linha)[3]);
        EXPECT_FALSE(logInt().contains("Senha=" + m.captured(2)));
    }
    EXPECT_TRUE(logInt().contains("Senha=****"));
}

TEST_F(Trabalho, creationIsRefusedWhenNoSlotBeyondZeroIsFreeAndNothingIsWritten) {
    Cliente& cli = conecta();
    for (bool zeroLivre : {false, true}) {
        pedidos.clear();
        c.imagem.EstadoCodigos.fill(0);
        // Slot 0 is not handed out: with it as the one free slot the answer is the same as with
        // none.
        c.imagem.EstadoCodigos[0] = zeroLivre ? CodigoLivre : 0;
        // This refusal repeats the request in the short form "22;x;" and not as
        // "PABX=VORN;Operacao=22;".
        EXPECT_EQ(executa(cli, {"PABX=1;OPERACAO=22;USUARIO=x"}),
                  q("22;x;RESULT=ERRO: alcançado limite de códigos de conta"));
        ASSERT_EQ(pedidos.size(), 1u); // the read only
        EXPECT_TRUE(linhasCodigo().isEmpty());
    }
}

TEST_F(Trabalho, suspendReactivateAndDeleteKeepTheTableInStep) {
    Cliente& cli = conecta();
    c.imagem.EstadoCodigos[7] = 0;
    c.imagem.SenhasCodigos[7] = EmpacotaSenha("1234");
    c.imagem.EstadoCodigos[8] = 0;
    c.imagem.SenhasCodigos[8] = EmpacotaSenha("5678");

    // Suspending takes the password off the exchange, so it has to be kept in the table, with a
    // new row if there is none. The slot stays in use; marked free, it could be given to a new
    // code.
    EXPECT_EQ(executa(cli, {"PABX=1;OPERACAO=20;CONTA=7"}), q("PABX=VORN;Operacao=20;Conta=7;" + Ok));
    EXPECT_EQ(linhasCodigo(), (QList<QStringList>{{"07", "201", "1234", "", ""}}));
    EXPECT_EQ(c.imagem.SenhasCodigos[7], CodigoSemSenha);
    EXPECT_NE(c.imagem.EstadoCodigos[7], CodigoLivre);

    // Reactivating puts back the password found in the row, 1234 for slot 7. Slot 8 has no row, so
    // there is nothing to put back.
    EXPECT_EQ(executa(cli, {"PABX=1;OPERACAO=21;CONTA=7", "PABX=1;OPERACAO=21;CONTA=8"}),
              QString(QChar(STX)) + "PABX=VORN;Operacao=21;Conta=7;" + Ok + QChar(LF) +
                  "PABX=VORN;Operacao=21;Conta=8;" + Ok + QChar(ETX));
    EXPECT_EQ(DesempacotaSenha(c.imagem.SenhasCodigos[7]), "1234");
    // No row: the slot stays in use with no password.
    EXPECT_EQ(c.imagem.SenhasCodigos[8], CodigoSemSenha);
    EXPECT_NE(c.imagem.EstadoCodigos[8], CodigoLivre);

    // Deleting removes the row and frees the slot together; a row left behind would describe a
    // code the exchange no longer has.
    EXPECT_EQ(executa(cli, {"PABX=1;OPERACAO=23;CONTA=7"}), q("PABX=VORN;Operacao=23;Conta=7;" + Ok));
    EXPECT_TRUE(linhasCodigo().isEmpty());
    EXPECT_EQ(c.imagem.EstadoCodigos[7], CodigoLivre);

    // A free slot, alone in its queue: nothing to write.
    pedidos.clear();
    EXPECT_EQ(executa(cli, {"PABX=1;OPERACAO=23;CONTA=7"}),
              q("PABX=VORN;Operacao=23;Conta=7;RESULT=ERRO: código de conta inexistente"));
    EXPECT_EQ(pedidos.size(), 1u);
}

TEST_F(Trabalho, aBatchAcceptedDuringARunIsWorkedByTheNextRunNotDeliveredRaw) {
    Cliente& cli = conecta();
    c.integracao.FilaEnvio << "BILHETE;O;201";
    IniciaTrabalhoIntegracao(c);
    uint32_t t = c.integracao.Prazo - 10000;
    // Continua means that the run is still open, so the batch below arrives in the middle of it.
    EXPECT_EQ(PassoExecutaIntegra(c, t += 20), FimPasso::Continua); // the line is forwarded
    ASSERT_TRUE(processa({"PABX=1;OPERACAO=3"}, cli.chave()));
    // The new command stays out of the queue of the run in progress. Put there now, it could be
    // delivered at the end of that run without having been worked.
    EXPECT_TRUE(c.integracao.FilaDiversos.isEmpty());
    c.imagem.DataHoraPABX = QDateTime(QDate(2026, 12, 18), QTime(9, 0, 0));
    // One call covers both runs: at NovaExecucao the fixture starts the next one and goes on
    // stepping.
    EXPECT_GT(rodaTrabalho(), 0);
    cli.aguardaQuadros(1);
    EXPECT_EQ(cli.texto(), q("PABX=VORN;Operacao=3;RESULT=18/12/2026 09:00:00"));
    EXPECT_FALSE(c.integracao.TrabalhoRodando);
}

TEST_F(Trabalho, accountCodesBeyondTheModelsSlotsDoNotExist) {
    Cliente& cli = conecta();
    c.cfg.ModeloPABX = 3; // 40 slots; the rest were never read
    // Marked as in use, so a look at the state alone would take them for existing codes. The slot
    // count of the model must rule them out: its slots are 0 to 39, and 40 is the first number
    // beyond.
    for (int n = 40; n < MaxCodigosConta; ++n)
        c.imagem.EstadoCodigos[size_t(n)] = 0;
    const QString inexistente = QStringLiteral(";RESULT=ERRO: código de conta inexistente");
    EXPECT_EQ(executa(cli, {"PABX=1;OPERACAO=20;CONTA=50", "PABX=1;OPERACAO=23;CONTA=77",
                            "PABX=1;OPERACAO=21;CONTA=60", "PABX=1;OPERACAO=20;CONTA=40"}),
              QString(QChar(STX)) + "PABX=VORN;Operacao=20;Conta=50" + inexistente + QChar(LF) +
                  "PABX=VORN;Operacao=23;Conta=77" + inexistente + QChar(LF) +
                  "PABX=VORN;Operacao=21;Conta=60" + inexistente + QChar(LF) +
                  "PABX=VORN;Operacao=20;Conta=40" + inexistente + QChar(ETX));
    EXPECT_EQ(pedidos.size(), 1u); // the read only
    EXPECT_TRUE(linhasCodigo().isEmpty());
    // A creation draws among the model's slots only.
    for (int n = 1; n < 40; ++n)
        c.imagem.EstadoCodigos[size_t(n)] = n == 17 ? CodigoLivre : 0;
    EXPECT_TRUE(executa(cli, {"PABX=1;OPERACAO=22"}).contains(";Conta=17;"));
    ASSERT_EQ(linhasCodigo().size(), 1);
    EXPECT_EQ(linhasCodigo()[0][0], "17");
}

TEST_F(Trabalho, aTableThatRefusesWritesFailsTheChangeAndTheExchangeIsNotWritten) {
    Cliente& cli = conecta();
    // A SQLite trigger fires for the rows a statement touches, so refusing the delete of code 8
    // needs a row to delete. Code 7 has none, so suspending it meets the INSERT trigger.
    ASSERT_TRUE(c.db.executa(
        Base::Dados, QStringLiteral("INSERT INTO codigo (cdg_codigo, cdg_senha) VALUES ('08', '5678')")));
    for (const char* quando : {"INSERT", "UPDATE", "DELETE"})
        ASSERT_TRUE(
            c.db.executa(Base::Dados, QStringLiteral("CREATE TRIGGER recusa_%1 BEFORE %1 ON codigo BEGIN "
                                                     "SELECT RAISE(FAIL, 'somente leitura'); END")
                                          .arg(QLatin1String(quando))));
    c.imagem.EstadoCodigos[7] = 0;
    c.imagem.SenhasCodigos[7] = EmpacotaSenha("1234");
    c.imagem.EstadoCodigos[8] = 0;
    const auto estados = c.imagem.EstadoCodigos;
    const QString r =
        executa(cli, {"PABX=1;OPERACAO=22", "PABX=1;OPERACAO=20;CONTA=7", "PABX=1;OPERACAO=23;CONTA=8"});
    const QStringList respostas = r.mid(1, r.size() - 2).split(QChar(LF));
    ASSERT_EQ(respostas.size(), 3) << qPrintable(r);
    // Slot and password were already chosen when the table refused, so the failed reply still
    // shows them.
    EXPECT_TRUE(
        QRegularExpression("^PABX=VORN;Operacao=22;Conta=\\d+;Senha=\\d{4};RESULT=FALHA ao executar comando$")
            .match(respostas[0])
            .hasMatch())
        << qPrintable(respostas[0]);
    EXPECT_EQ(respostas[1], "PABX=VORN;Operacao=20;Conta=7;RESULT=FALHA ao executar comando");
    EXPECT_EQ(respostas[2], "PABX=VORN;Operacao=23;Conta=8;RESULT=FALHA ao executar comando");
    EXPECT_EQ(pedidos.size(), 1u); // the read only: nothing went to the exchange
    // The table is written before the exchange, and when it refuses, the image must be as it was
    // before. A state or password left changed here would no longer agree with the exchange.
    EXPECT_EQ(c.imagem.EstadoCodigos, estados);
    EXPECT_EQ(DesempacotaSenha(c.imagem.SenhasCodigos[7]), "1234");
}

TEST_F(Trabalho, aRefusedExchangeWritePutsTheTableRowsBack) {
    Cliente& cli = conecta();
    ASSERT_TRUE(c.db.executa(
        Base::Dados,
        QStringLiteral("INSERT INTO codigo (cdg_codigo, rml_ramal, cdg_senha, cdg_descri, cdg_usuario) "
                       "VALUES ('07', '201', '1234', 'Quarto 7', 'Ana'), "
                       "('08', '202', '5678', 'Quarto 8', 'Rui')")));
    c.imagem.EstadoCodigos[7] = 0;
    c.imagem.SenhasCodigos[7] = EmpacotaSenha("1234");
    c.imagem.EstadoCodigos[8] = 0;
    c.imagem.SenhasCodigos[8] = EmpacotaSenha("5678");
    const auto antes = linhasCodigo();
    // The reads succeed and the write fails, at a time when the table already holds the three
    // changes. Undoing them means removing the new row, restoring 07 and inserting 08 again with
    // its extension, description and user. Comparing whole rows would show a lost column.
    aoTransferir = [&](int direcao, int) { resultado = direcao == 0 ? 2 : 1; };
    const QString r = executa(
        cli, {"PABX=1;OPERACAO=22;USUARIO=Novo", "PABX=1;OPERACAO=20;CONTA=7", "PABX=1;OPERACAO=23;CONTA=8"});
    EXPECT_EQ(r.count("RESULT=FALHA ao executar comando"), 3) << qPrintable(r);
    EXPECT_EQ(linhasCodigo(), antes);
}

TEST_F(Trabalho, anAccountCodeListRepairsTheTableFromTheExchange) {
    Cliente& cli = conecta();
    ASSERT_TRUE(c.db.executa(
        Base::Dados,
        QStringLiteral("INSERT INTO codigo (cdg_codigo, rml_ramal, cdg_senha, cdg_descri) VALUES "
                       "('05', '201', '1111', 'nunca chegou ao PABX'), "
                       "('07', '201', '1111', 'Quarto 7'), ('08', '201', '2222', 'suspenso'), "
                       "('x5', '201', '3333', 'outro')")));
    // Sets the exchange's side on the transfer, so the list compares the table with what was just
    // read: 7, 8 and 9 are in use, 8 without a password, and the other slots are free.
    aoTransferir = [&](int, int) {
        c.imagem.EstadoCodigos.fill(CodigoLivre);
        c.imagem.EstadoCodigos[7] = 0;
        c.imagem.SenhasCodigos[7] = EmpacotaSenha("1234");
        c.imagem.EstadoCodigos[8] = 0;
        c.imagem.SenhasCodigos[8] = CodigoSemSenha;
        c.imagem.EstadoCodigos[9] = 0;
        c.imagem.SenhasCodigos[9] = EmpacotaSenha("4321");
    };
    EXPECT_EQ(executa(cli, {"PABX=1;OPERACAO=8"}), q("PABX=VORN;Operacao=8;RESULT=7:1234;8:0;9:4321"));
    // Slot 5 is free in the exchange, so its row goes. 07 gets the exchange's password and keeps
    // its description. 08 has no password there, as after a suspension, so the row keeps 2222,
    // which reactivating would need. 09 had no row and gets one. "x5" is not a slot number and is
    // left alone.
    EXPECT_EQ(linhasCodigo(), (QList<QStringList>{{"07", "201", "1234", "Quarto 7", ""},
                                                  {"08", "201", "2222", "suspenso", ""},
                                                  {"09", "201", "4321", "", ""},
                                                  {"x5", "201", "3333", "outro", ""}}));
    const QString log = QString::fromUtf8(pasta.le("DADOS/LOG-" + Agora().toString("MMyyyy") + ".DAT"));
    // The three repaired codes are named in the log, but the passwords involved must not appear
    // there.
    for (const char* codigo : {"05", "07", "09"})
        EXPECT_TRUE(log.contains(QStringLiteral("Código de conta %1").arg(QLatin1String(codigo)))) << codigo;
    EXPECT_FALSE(log.contains("1234")) << qPrintable(log);
    // Agreeing sides: nothing more to repair.
    EXPECT_EQ(ReconciliaCodigos(c), 0);
}
