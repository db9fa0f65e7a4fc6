/*
 * Feeds hand-built ticket blocks to the pipeline and checks what reaches the stores, the raw and
 * log files, the polling counters and the integration queue. A test fills DadosBloco through
 * poeBloco and runs ProcessaDadosBloco; the fixture's stores append to `armazenados`, where an
 * accepted ticket normally leaves an archive row and then a LIGTMP row. Repeats are caught by a
 * small memory kept in UBILHETE.DAD and by a longer comparison list kept in ABILHETES.DAD. State
 * carries over from one block to the next within a test, so the order of the blocks matters.
 */
#include "collector/core/carrega_configuracao.h"
#include "collector/records/arquivo_bruto.h"
#include "collector/records/pipeline.h"
#include "pipeline_fixture.h"

#include <gtest/gtest.h>
#include <QDir>
#include <stdexcept>

using namespace kolvane;
using namespace kolvane::teste;

using B32 = std::array<uint8_t, 32>;

class PipelineBloco : public PipelineTeste {};

// 0x85 is 0x80, the more-waiting bit, plus a count of 5. Five is less than a full block of seven,
// so the next poll waits the fixture's IntervaloColeta of 100.
TEST_F(PipelineBloco, countByteCarriesTicketsAndTheMoreWaitingBit) {
    std::vector<B32> bloco;
    for (int i = 1; i <= 5; ++i)
        bloco.push_back(Bilhete32(i));
    poeBloco(c, 0x85, bloco);
    c.est.ContagemResposta = 40;
    EXPECT_TRUE(ProcessaDadosBloco(c));
    EXPECT_TRUE(c.enlace.MaisBilhetes);
    EXPECT_EQ(c.est.ContagemResposta, 0);
    EXPECT_EQ(contaTabela("LIGORI"), 5);
    EXPECT_EQ(contaTabela("LIGTMP"), 5);
    EXPECT_EQ(armazenados[0].ndisc, "32221001");
    EXPECT_EQ(c.est.ContagemColeta, 100);
    EXPECT_TRUE(vista.paineis.contains(QString::fromUtf8("Tratando informações recebidas")));
    // The name takes month and year from the fixture's fixed clock, and the tickets lie in the
    // file back to back with no framing, so the fifth starts at byte 128.
    const QByteArray bruto = pasta.le("DADOS/RC32-122026.DAT");
    ASSERT_EQ(bruto.size(), 5 * 32);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bloco[4].data()), 32), bruto.mid(4 * 32));
}

// Full means seven 32-byte tickets or fifteen 16-byte ones; both set the counter to 2, while an
// empty block goes back to the interval of 100. Model 15 is the exception: its full block sets
// 6000.
TEST_F(PipelineBloco, fullBlocksAskAgainAfterTwoTicksAndEmptyOnesWriteNothing) {
    std::vector<B32> bloco;
    for (int i = 1; i <= 7; ++i)
        bloco.push_back(Bilhete32(i));
    poeBloco(c, 7, bloco);
    ProcessaDadosBloco(c);
    EXPECT_EQ(c.est.ContagemColeta, 2);
    EXPECT_FALSE(c.enlace.MaisBilhetes);

    poeBloco(c, 0, std::vector<B32>{});
    ProcessaDadosBloco(c);
    EXPECT_EQ(c.est.ContagemColeta, 100);
    EXPECT_EQ(pasta.le("DADOS/RC32-122026.DAT").size(), 7 * 32);

    // The ticket family is worked out from the configuration at each call, so this switches the
    // same collector to 16-byte tickets and to a separate RC16 raw file.
    c.cfg.ModeloPABX = 0;
    c.cfg.ProtocoloNovo = false;
    std::vector<std::array<uint8_t, 16>> b16(15);
    for (int i = 0; i < 15; ++i) {
        b16[size_t(i)][0] = 2;
        b16[size_t(i)][1] = 1;
        b16[size_t(i)][2] = uint8_t(0x30 + i % 10);
        // Byte 2 repeats after ten tickets; this byte keeps all fifteen different.
        b16[size_t(i)][9] = uint8_t(1 + i);
        b16[size_t(i)][8] = 0x0C;
    }
    poeBloco(c, 15, b16);
    ProcessaDadosBloco(c);
    EXPECT_EQ(c.est.ContagemColeta, 2);
    EXPECT_EQ(pasta.le("DADOS/RC16-122026.DAT").size(), 15 * 16);

    c.cfg.ModeloPABX = 15;
    c.cfg.ProtocoloNovo = true;
    poeBloco(c, 7, bloco);
    ProcessaDadosBloco(c);
    EXPECT_EQ(c.est.ContagemColeta, 6000);
    EXPECT_EQ(vista.paineis.last(), QString::fromUtf8("Aguardando envio de ligações registradas"));
}

// As a plain number 0x7F is 127 tickets, or 4064 bytes, yet 63 are read. Those 63 are identical
// and all land in the raw file, so raw writing comes without the repeat check.
TEST_F(PipelineBloco, countPastTheBufferReadsOnlyWhatTheBufferHolds) {
    c.DadosBloco.fill(0x11);
    c.DadosBloco[0] = 0x7F;
    EXPECT_TRUE(ProcessaDadosBloco(c));
    EXPECT_EQ(pasta.le("DADOS/RC32-122026.DAT").size(), 63 * 32);
}

// Ticket 2 closes one block and opens the next, so four tickets sent make three archive rows. The
// memory file keeps its fixed 240 bytes however many tickets it holds.
TEST_F(PipelineBloco, ticketResentInTheNextBlockIsStoredOnce) {
    poeBloco(c, 2, std::vector<B32>{Bilhete32(1), Bilhete32(2)});
    ProcessaDadosBloco(c);
    poeBloco(c, 2, std::vector<B32>{Bilhete32(2), Bilhete32(3)});
    ProcessaDadosBloco(c);
    EXPECT_EQ(contaTabela("LIGORI"), 3);
    EXPECT_EQ(pasta.le("UBILHETE.DAD").size(), 240);
}

// The memory holds seven 32-byte tickets, so the eighth overwrites ticket 1. Sending 1 and 8 again
// then stores 1 as new and refuses 8: 8 + 1 = 9 rows.
TEST_F(PipelineBloco, eighthDistinctTicketPushesTheOldestOutOfTheMemory) {
    for (int i = 1; i <= 8; ++i) {
        poeBloco(c, 1, std::vector<B32>{Bilhete32(i)});
        ProcessaDadosBloco(c);
    }
    poeBloco(c, 2, std::vector<B32>{Bilhete32(1), Bilhete32(8)});
    ProcessaDadosBloco(c);
    EXPECT_EQ(contaTabela("LIGORI"), 9); // 1 again, 8 still known
}

// After fifty tickets the seven-slot memory has long lost ticket 1, so it is the comparison list
// that refuses it. The file has 50 lines; split() adds an empty piece after the last line end,
// which makes 51.
TEST_F(PipelineBloco, comparisonListCatchesWhatTheMemoryForgot) {
    c.cfg.MaxBilComparacao = 100;
    for (int i = 1; i <= 50; ++i) {
        poeBloco(c, 1, std::vector<B32>{Bilhete32(i)});
        ProcessaDadosBloco(c);
    }
    poeBloco(c, 1, std::vector<B32>{Bilhete32(1)});
    ProcessaDadosBloco(c);
    EXPECT_EQ(contaTabela("LIGORI"), 50);
    const QList<QByteArray> linhas = pasta.le("ABILHETES.DAD").split('\n');
    EXPECT_EQ(linhas.size(), 51);
    EXPECT_EQ(linhas[0].trimmed(), HexBilhete(Bilhete32(1).data(), 32).toLatin1());
}

TEST_F(PipelineBloco, startUpKeepsTheTailOfAVeryLargeLog) {
    QByteArray log;
    // Number and trunk together repeat after 40000 lines, but the last hundred lines are distinct:
    // numbers 900 to 999, all on trunk 40.
    for (int i = 0; i < 200000; ++i)
        log += HexBilhete(Bilhete32(i % 1000, uint8_t(1 + i / 1000 % 40)).data(), 32).toLatin1() + "\r\n";
    pasta.escreve("ABILHETES.DAD", log);
    c.cfg.MaxBilComparacao = 100;
    CarregaComparacao(c);
    EXPECT_EQ(c.reg.Memoria.Comparacao.size(), 100u);
    EXPECT_EQ(pasta.le("ABILHETES.DAD").count('\n'), 100);
    const int ultimo = 199999;
    // The first ticket equals the last line of the log, number 999 on trunk 40, and must be
    // refused. The second uses trunk 45, which the loop can't produce, so it must be stored.
    poeBloco(c, 2,
             std::vector<B32>{Bilhete32(ultimo % 1000, uint8_t(1 + ultimo / 1000 % 40)), Bilhete32(5, 45)});
    ProcessaDadosBloco(c);
    ASSERT_EQ(contaTabela("LIGORI"), 1);
    EXPECT_EQ(armazenados[0].ndisc, "32221005");
}

// A file under 240 bytes is replaced, while a longer one is read first and then written back at
// 240. The second part uses a new collector, because the first already has its memory loaded.
TEST_F(PipelineBloco, memoryFileIsRecreatedWhenShortAndReadWhenLong) {
    pasta.escreve("UBILHETE.DAD", QByteArray(100, '\x01'));
    poeBloco(c, 1, std::vector<B32>{Bilhete32(1)});
    ProcessaDadosBloco(c);
    EXPECT_EQ(pasta.le("UBILHETE.DAD").size(), 240);

    Coletor outro;
    contaNosArmazenamentos(outro);
    outro.cfg = c.cfg;
    QByteArray longo(300, '\0');
    const B32 t = Bilhete32(9);
    std::memcpy(longo.data() + 64, t.data(), 32); // slot 3 of the 32-byte layout
    // Written after `outro` was constructed, so the block itself has to trigger the load.
    pasta.escreve("UBILHETE.DAD", longo);
    poeBloco(outro, 2, std::vector<B32>{t, Bilhete32(10)});
    ProcessaDadosBloco(outro);
    // Both collectors append to the same list: one row from the first, plus ticket 10 from the
    // second. Had slot 3 not been read there would be three.
    EXPECT_EQ(contaTabela("LIGORI"), 2);
    EXPECT_EQ(armazenados.back().ndisc, "32221010");
    EXPECT_EQ(pasta.le("UBILHETE.DAD").size(), 240);
}

TEST_F(PipelineBloco, unreadableMemoryFileDoesNotStopTheBlock) {
    // A directory with the file's name makes opening it for reading or writing fail.
    QDir().mkpath(pasta.caminho("UBILHETE.DAD"));
    poeBloco(c, 2, std::vector<B32>{Bilhete32(1), Bilhete32(1)});
    EXPECT_TRUE(ProcessaDadosBloco(c));
    EXPECT_EQ(contaTabela("LIGORI"), 1); // the memory still works in memory
}

// The limit is the last accepted time less the allowed hours: 12:00 - 2 h = 10:00, so 09:00 is
// dropped and 10:30 stored. The mark then follows the accepted ticket, even backwards from 12:00
// to 10:30, and is saved to the configuration file.
TEST_F(PipelineBloco, ageWindowDropsTicketsOlderThanItAllows) {
    pasta.relogio.define(QDateTime(QDate(2026, 12, 18), QTime(12, 30))); // the last accepted is not ahead
    c.cfg.HorasAtrasoBilhete = 2;
    c.cfg.BilheteRecente = QDateTime(QDate(2026, 12, 18), QTime(12, 0, 0));
    auto em = [](int n, int hora, int minuto) {
        B32 t = Bilhete32(n);
        t[20] = uint8_t(hora);
        t[19] = uint8_t(minuto);
        t[18] = 0;
        return t;
    };
    poeBloco(c, 2, std::vector<B32>{em(1, 9, 0), em(2, 10, 30)});
    ProcessaDadosBloco(c);
    ASSERT_EQ(contaTabela("LIGORI"), 1);
    EXPECT_EQ(armazenados[0].hora, "10:30:00");
    EXPECT_EQ(c.cfg.BilheteRecente, QDateTime(QDate(2026, 12, 18), QTime(10, 30)));
    EXPECT_EQ(Tarvel().leTexto("Comunicacao", "BilheteRecente"), "18/12/2026 10:30:00");

    // Zero hours turns the window off, so a ticket from 01:00 is stored although the mark stands
    // at 10:30.
    c.cfg.HorasAtrasoBilhete = 0;
    poeBloco(c, 1, std::vector<B32>{em(3, 1, 0)});
    ProcessaDadosBloco(c);
    EXPECT_EQ(contaTabela("LIGORI"), 2);
}

TEST_F(PipelineBloco, ticketFromTheFutureIsStoredButDoesNotMoveTheAgeWindow) {
    // The computer's clock is 18/12/2026 10:00; the exchange's clock was set a day ahead once.
    c.cfg.HorasAtrasoBilhete = 2;
    c.cfg.BilheteRecente = QDateTime(QDate(2026, 12, 18), QTime(9, 0));
    auto em = [](int n, QDate dia, int hora, int minuto) {
        B32 t = Bilhete32(n);
        t[23] = uint8_t(dia.year() % 100);
        t[22] = uint8_t(dia.month());
        t[21] = uint8_t(dia.day());
        t[20] = uint8_t(hora);
        t[19] = uint8_t(minuto);
        t[18] = 0;
        return t;
    };
    const QDate hoje(2026, 12, 18), amanha(2026, 12, 19);
    // The mark goes from 09:00 to 09:40 and then 10:50, untouched by the first ticket. That puts
    // the limit at 08:50, which drops 07:00, and the fifth ticket is stored without moving the
    // mark.
    poeBloco(c, 5,
             std::vector<B32>{em(1, amanha, 9, 30), em(2, hoje, 9, 40), em(3, hoje, 10, 50),
                              em(4, hoje, 7, 0), em(5, amanha, 11, 0)});
    ProcessaDadosBloco(c);
    // Within the tolerance (10:50) the window moves; a day ahead it does not, and the genuine
    // tickets after it are stored. Only the one older than the window allows (07:00) is dropped.
    ASSERT_EQ(contaTabela("LIGORI"), 4);
    EXPECT_EQ(c.cfg.BilheteRecente, QDateTime(hoje, QTime(10, 50)));
    EXPECT_EQ(Tarvel().leTexto("Comunicacao", "BilheteRecente"), "18/12/2026 10:50:00");
    const QString log = QString::fromUtf8(pasta.le("DADOS/LOG-122026.DAT"));
    EXPECT_EQ(log.count(QStringLiteral("Bilhete descartado pela janela de atraso")), 1) << qPrintable(log);
    // Extension 205 comes from the builder's default second byte, 0x05, looked up in the fixture's
    // table that starts at 200.
    EXPECT_TRUE(
        log.contains(QStringLiteral("ramal 205, 32221004, 18/12/2026 07:00:00, último aceito 18/12/2026 "
                                    "10:50:00")))
        << qPrintable(log);
    EXPECT_EQ(log.count(QStringLiteral("Bilhete com data futura")), 1) << qPrintable(log); // once a run

    // A window already moved ahead by such a ticket (before this collector's time) counts as now.
    c.cfg.BilheteRecente = QDateTime(amanha, QTime(9, 30));
    // With the mark taken as 10:00 today the limit is 08:00: 09:00 is stored and 07:00 dropped.
    // Measured from tomorrow 09:30, both would be lost.
    poeBloco(c, 2, std::vector<B32>{em(6, hoje, 9, 0), em(7, hoje, 7, 0)});
    ProcessaDadosBloco(c);
    EXPECT_EQ(contaTabela("LIGORI"), 5);
    EXPECT_EQ(c.cfg.BilheteRecente, QDateTime(hoje, QTime(9, 0)));
}

TEST_F(PipelineBloco, integrationQueueIsBoundedByDroppingTheOldestTicketLine) {
    QStringList& fila = c.integracao.FilaEnvio;
    fila << QStringLiteral("ENVIATMP;1;BILHETE");
    for (int i = 1; i < MaxFilaEnvio; ++i)
        fila << QStringLiteral("BILHETE;%1").arg(i);
    for (int i = 0; i < 3; ++i)
        EnfileiraEnvio(c, QStringLiteral("BILHETE;novo%1").arg(i));
    ASSERT_EQ(fila.size(), MaxFilaEnvio);
    EXPECT_EQ(fila.first(), "ENVIATMP;1;BILHETE"); // a subscription request is not a ticket line
    EXPECT_EQ(fila[1], "BILHETE;4");
    EXPECT_EQ(fila.last(), "BILHETE;novo2");
    const QString log = QString::fromUtf8(pasta.le("DADOS/LOG-122026.DAT"));
    EXPECT_EQ(log.count(QStringLiteral("Fila de envio da integração cheia")), 1) << qPrintable(log);
    // Once the queue has room again a later overflow is reported again.
    fila.removeLast();
    // This line fills the one free place; the next one overflows and causes the second log entry.
    EnfileiraEnvio(c, QStringLiteral("BILHETE;outro"));
    EnfileiraEnvio(c, QStringLiteral("BILHETE;mais"));
    EXPECT_EQ(QString::fromUtf8(pasta.le("DADOS/LOG-122026.DAT")).count("Fila de envio da integração cheia"),
              2);
}

// A second byte of 0xFF and trunk 47 both lead to a discard. Posicao stands at 4 after three
// tickets, so the discarded ones took slots too and would be recognised if resent.
TEST_F(PipelineBloco, discardedTicketsAreNotStoredButRemembered) {
    poeBloco(c, 3, std::vector<B32>{Bilhete32(1, 3, 0xFF), Bilhete32(2, 47), Bilhete32(3)});
    ProcessaDadosBloco(c);
    ASSERT_EQ(contaTabela("LIGORI"), 1);
    EXPECT_EQ(armazenados[0].ndisc, "32221003");
    EXPECT_EQ(c.reg.Memoria.Posicao, 4);
}

// With 0x83 in the first byte, the second byte picks the archive table: 0x01, 0x69 and 0x68 go to
// three different ones. All three tickets also get a LIGTMP row.
TEST_F(PipelineBloco, receivedAndIdentificationTicketsGoToTheirTables) {
    B32 rec = Bilhete32(1, 0x83, 0x01);
    B32 ida = Bilhete32(2, 0x83, 0x69);
    B32 natd = Bilhete32(3, 0x83, 0x68);
    poeBloco(c, 3, std::vector<B32>{rec, ida, natd});
    ProcessaDadosBloco(c);
    EXPECT_EQ(contaTabela("LIGREC"), 1);
    EXPECT_EQ(contaTabela("L_AATEND"), 1);
    EXPECT_EQ(contaTabela("LIGNATE"), 1);
    EXPECT_EQ(contaTabela("LIGTMP"), 3);
}

// The flag is cleared when it is acted on; otherwise the second and third tickets would each
// reload again.
TEST_F(PipelineBloco, reloadRequestTriggersExactlyOneReload) {
    Tarvel().escreveBooleano("Comunicacao", "Carrega", true);
    poeBloco(c, 3, std::vector<B32>{Bilhete32(1), Bilhete32(2), Bilhete32(3)});
    ProcessaDadosBloco(c);
    EXPECT_FALSE(Tarvel().leBooleano("Comunicacao", "Carrega", true));
    EXPECT_EQ(vista.paineis.count(QString::fromUtf8("Recarregando informações para tarifação...")), 1);
    EXPECT_EQ(contaTabela("LIGORI"), 3);
}

TEST_F(PipelineBloco, aReloadRequestWrittenWhileTicketsFlowReloadsOnceAtTheNextTicket) {
    const QString recarrega = QString::fromUtf8("Recarregando informações para tarifação...");
    poeBloco(c, 2, std::vector<B32>{Bilhete32(1), Bilhete32(2)});
    ProcessaDadosBloco(c);
    EXPECT_EQ(vista.paineis.count(recarrega), 0);
    // Written within the same moment the collector last read the file: its time stamp alone
    // might not tell the two versions apart.
    Tarvel().escreveBooleano("Comunicacao", "Carrega", true);
    poeBloco(c, 2, std::vector<B32>{Bilhete32(3), Bilhete32(4)});
    ProcessaDadosBloco(c);
    EXPECT_EQ(vista.paineis.count(recarrega), 1);
    EXPECT_FALSE(Tarvel().leBooleano("Comunicacao", "Carrega", true));
    poeBloco(c, 2, std::vector<B32>{Bilhete32(5), Bilhete32(6)});
    ProcessaDadosBloco(c);
    EXPECT_EQ(vista.paineis.count(recarrega), 1);
    EXPECT_EQ(contaTabela("LIGORI"), 6);
}

// The archive store runs first, so when it throws for ticket 2 its LIGTMP row is not written
// either. EmProcesso must end empty, or the failed ticket would still count as being handled.
TEST_F(PipelineBloco, aStoreThatThrowsLosesOnlyItsTicket) {
    c.reg.Estacoes.Arquivo = [this](Registrador&, const CallRecord& r, const QString& tabela, bool,
                                    const QString&) {
        if (r.ndisc.startsWith("32221002"))
            throw std::runtime_error("disco cheio");
        armazenados.push_back({tabela, r.ramal, r.ndisc.trimmed(), r.hora});
        return ResultadoArquivo{};
    };
    poeBloco(c, 3, std::vector<B32>{Bilhete32(1), Bilhete32(2), Bilhete32(3)});
    EXPECT_TRUE(ProcessaDadosBloco(c));
    EXPECT_EQ(contaTabela("LIGORI"), 2);
    EXPECT_EQ(contaTabela("LIGTMP"), 2);
    EXPECT_TRUE(c.reg.Memoria.EmProcesso.isEmpty());
}

// The result lists one destination per ticket, in block order. Tickets 4 and 5 fail with the same
// message, which is logged once, and the block is still confirmed.
TEST_F(PipelineBloco, eachTicketSaysWhatBecameOfItAndAnErrorIsSaidOncePerCause) {
    c.reg.Estacoes.Arquivo = [this](Registrador&, const CallRecord& r, const QString& tabela, bool,
                                    const QString&) {
        if (r.ndisc.startsWith("32221004") || r.ndisc.startsWith("32221005"))
            throw std::runtime_error("disco cheio");
        armazenados.push_back({tabela, r.ramal, r.ndisc.trimmed(), r.hora});
        return ResultadoArquivo{};
    };
    poeBloco(c, 5,
             std::vector<B32>{Bilhete32(1), Bilhete32(2), Bilhete32(3, 3, 0xFF), Bilhete32(4), Bilhete32(5)});
    using D = DestinoBilhete;
    EXPECT_EQ(ProcessaDadosBloco(c).bilhetes,
              (std::vector<D>{D::Armazenado, D::Armazenado, D::Descartado, D::Falhou, D::Falhou}));
    poeBloco(c, 2, std::vector<B32>{Bilhete32(2), Bilhete32(6)});
    const ResultadoBloco r = ProcessaDadosBloco(c);
    EXPECT_EQ(r.bilhetes, (std::vector<D>{D::Repetido, D::Armazenado}));
    EXPECT_TRUE(r.confirma());
    // Tickets 1, 2 and 6; the discarded, failed and repeated ones leave no row.
    EXPECT_EQ(contaTabela("LIGTMP"), 3);
    const QString log = QString::fromUtf8(pasta.le("DADOS/LOG-122026.DAT"));
    EXPECT_EQ(log.count(QStringLiteral("Bilhete descartado por erro: disco cheio")), 1) << log.toStdString();
}
