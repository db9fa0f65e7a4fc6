// A ticket block is acknowledged only when each of its calls is in its tables or in the files
// that replay it; otherwise the exchange keeps it and sends it again, and nothing of it is lost
// or doubled. The call's credit and cabin charge follow its archive row.
#include "armazenamento_fixture.h"
#include "collector/core/eventos.h"
#include "collector/extensions/perfil_ramal.h"
#include "collector/link/comandos.h"
#include "collector/link/quadro_cti.h"
#include "collector/link/transporte.h"
#include "collector/records/armazenamento.h"
#include "collector/records/pendentes_ligtmp.h"
#include "collector/records/pipeline.h"
#include "collector/records/recuperacao.h"
#include "pipeline_fixture.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

class Retencao : public BancoRegistros {
protected:
    void SetUp() override {
        BancoRegistros::SetUp();
        QFile f(QStringLiteral(KOLVANE_SOURCE_DIR "/db/sqlite/dados_suite.sql"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_TRUE(c.db.executaScript(Base::Dados, QString::fromUtf8(f.readAll())));
        c.cfg.ModeloPABX = 9;
        c.cfg.ProtocoloNovo = true;
        c.cfg.Hotel = false;
        c.cfg.MaxBilComparacao = 100;
        c.cfg.IntervaloColeta = 100;
        for (int i = 0; i < 96; ++i)
            c.imagem.NumerosRamais[size_t(i)] = uint16_t(200 + i);
    }
    void bloco(int primeiro, int n) {
        c.DadosBloco.fill(0);
        c.DadosBloco[0] = uint8_t(n);
        for (int i = 0; i < n; ++i) {
            const auto t = Bilhete32(primeiro + i);
            std::memcpy(c.DadosBloco.data() + 1 + i * 32, t.data(), 32);
        }
    }
    // A folder where the file should be: no write reaches it, not even as root (a full disk).
    static void bloqueia(const QString& arquivo) { QDir().mkpath(arquivo); }
    static void libera(const QString& arquivo) { QDir(arquivo).removeRecursively(); }
    void foraDoAr(Base b) { c.db.desconecta(b); }
    void deVolta(Base b) { ASSERT_TRUE(c.db.conecta(b, ConfigBanco())); }
    QString log() { return leArquivoTexto(pasta.caminho("DADOS/LOG-122026.DAT")); }
    int linhasMemoria() { return int(pasta.le("ABILHETES.DAD").count('\n')); }
    // The extension of the last call in LIGTMP.
    QString ramalGravado() {
        QSqlQuery q = c.db.consulta(Base::Dados, "SELECT RAMAL FROM LIGTMP ORDER BY SEQUEN DESC");
        return q.next() ? q.value(0).toString().trimmed() : QString();
    }
    // The recovery log into the archive, as kolvane-admin recupera does.
    void repoeRecuperacao() {
        const QString rbk = ArquivoRecuperacao(QDate(2026, 12, 18));
        for (const QString& l : leArquivoTexto(rbk).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            ASSERT_NE(RepoeLinhaRecuperacao(c, l), Reposicao::Falhou);
    }
    qint64 porNumero(Base b, const char* tabela, int n) {
        return conta(
            b, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE TRIM(ndisc) = ?").arg(QLatin1String(tabela)),
            {QStringLiteral("32221%1").arg(n, 3, 10, QLatin1Char('0'))});
    }
};

struct Caso {
    const char* nome;
    bool arquivoFora, rbkBloqueado, dadosFora, pendentesBloqueado;
    bool confirmado;
};

class RetencaoCasos : public Retencao, public ::testing::WithParamInterface<Caso> {};

TEST_P(RetencaoCasos, aBlockIsAcknowledgedOnlyWhenEveryCallIsKeptAndTheResendStoresEachOnce) {
    const Caso k = GetParam();
    const QString rbk = ArquivoRecuperacao(QDate(2026, 12, 18));
    const QString pend = ArquivoPendentesLigTmp();
    if (k.arquivoFora)
        foraDoAr(Base::Bilhetes);
    if (k.rbkBloqueado)
        bloqueia(rbk);
    if (k.dadosFora)
        foraDoAr(Base::Dados);
    if (k.pendentesBloqueado)
        bloqueia(pend);

    bloco(1, 3);
    EXPECT_EQ(ProcessaDadosBloco(c).confirma(), k.confirmado);
    if (!k.confirmado) {
        // Asked again at the normal rhythm, with nothing of the block taken for known.
        EXPECT_EQ(c.est.ContagemColeta, c.cfg.IntervaloColeta);
        EXPECT_EQ(linhasMemoria(), 0);
        bloco(1, 3);
        EXPECT_FALSE(ProcessaDadosBloco(c));
        EXPECT_EQ(log().count(QStringLiteral("Retendo os bilhetes do PABX")), 1) << qPrintable(log());
        EXPECT_FALSE(c.reg.Retencao.isEmpty());
    }

    // The disk has room again and the databases are back; the exchange sends the block again.
    libera(rbk);
    libera(pend);
    if (k.arquivoFora)
        deVolta(Base::Bilhetes);
    if (k.dadosFora)
        deVolta(Base::Dados);
    pasta.relogio.avanca(11000);
    bloco(1, 3);
    EXPECT_TRUE(ProcessaDadosBloco(c));
    CuidaPendentesLigTmp(c);
    repoeRecuperacao();
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(porNumero(Base::Bilhetes, "LIGORI", n), 1);
        EXPECT_EQ(porNumero(Base::Dados, "LIGTMP", n), 1);
    }
    EXPECT_EQ(c.reg.monitor.Sequencia, 3); // one grid row each
    EXPECT_TRUE(c.reg.Retencao.isEmpty());
    EXPECT_EQ(log().count(QStringLiteral("Bilhetes do PABX gravados de novo")), k.confirmado ? 0 : 1);
    // The back line counts the recovery lines really written.
    EXPECT_EQ(LinhasRecuperacaoGravadas(), k.arquivoFora && !k.rbkBloqueado ? 3 : 0);
    if (k.arquivoFora && k.rbkBloqueado) {
        EXPECT_TRUE(log().contains(QStringLiteral("DBBilhetes disponível novamente\n"))) << qPrintable(log());
        // One line per cause, whatever the number of calls and tries.
        EXPECT_EQ(log().count(QStringLiteral("Falha ao gravar DADOS/RBK-122026.DAT")), 1)
            << qPrintable(log());
    }
}

INSTANTIATE_TEST_SUITE_P(Falhas, RetencaoCasos,
                         ::testing::Values(Caso{"archiveAndRecoveryLog", true, true, false, false, false},
                                           Caso{"ligtmpAndPendingFile", false, false, true, true, false},
                                           Caso{"fullDisk", true, true, true, true, false},
                                           Caso{"bothDatabasesFilesWritable", true, false, true, false,
                                                true}),
                         [](const ::testing::TestParamInfo<Caso>& i) { return std::string(i.param.nome); });

// The first calls of a block stored, the next one nowhere to go: the resent block brings the
// stored ones again, and the memory and the digests keep them from being doubled.
TEST_F(Retencao, aBlockHeldHalfWayIsResentWholeAndNothingIsDoubled) {
    bool falhou = false;
    c.reg.Estacoes.Arquivo = [&](Registrador& k, const CallRecord& r, const QString& tabela, bool texto,
                                 const QString& digesto) {
        if (!falhou && r.ndisc.trimmed() == QLatin1String("32221002")) {
            falhou = true;
            foraDoAr(Base::Bilhetes);
            foraDoAr(Base::Dados);
            bloqueia(ArquivoRecuperacao(QDate(2026, 12, 18)));
            bloqueia(ArquivoPendentesLigTmp());
        }
        return ArmazenaArquivo(k, r, tabela, texto, digesto);
    };
    bloco(1, 3);
    using D = DestinoBilhete;
    EXPECT_EQ(ProcessaDadosBloco(c).bilhetes, (std::vector<D>{D::Armazenado, D::Retido, D::NaoTratado}));
    EXPECT_EQ(linhasMemoria(), 1);
    libera(ArquivoRecuperacao(QDate(2026, 12, 18)));
    libera(ArquivoPendentesLigTmp());
    deVolta(Base::Bilhetes);
    deVolta(Base::Dados);
    bloco(1, 3);
    EXPECT_TRUE(ProcessaDadosBloco(c));
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(porNumero(Base::Bilhetes, "LIGORI", n), 1);
        EXPECT_EQ(porNumero(Base::Dados, "LIGTMP", n), 1);
    }
    EXPECT_EQ(c.reg.monitor.Sequencia, 3);
}

// The archive row stored, LIGTMP nowhere to go: the resend finds the archive row by its digest
// and writes only the LIGTMP row, with the credit it owes.
TEST_F(Retencao, theResendOfACallWhoseArchiveRowIsStoredChargesItOnce) {
    c.cfg.ColetaAtiva = true;
    bloco(1, 1);
    ProcessaDadosBloco(c);
    const QString ramal = ramalGravado();
    ASSERT_FALSE(ramal.isEmpty());
    ASSERT_TRUE(c.db.executa(
        Base::Dados, "INSERT INTO ramal (rml_ramal, rml_ctrlram, rml_qlimit) VALUES (?, 1, 9)", {ramal}));
    foraDoAr(Base::Dados);
    bloqueia(ArquivoPendentesLigTmp());
    bloco(2, 1);
    EXPECT_FALSE(ProcessaDadosBloco(c));
    EXPECT_EQ(porNumero(Base::Bilhetes, "LIGORI", 2), 1);
    libera(ArquivoPendentesLigTmp());
    deVolta(Base::Dados);
    for (int vez = 0; vez < 2; ++vez) {
        bloco(2, 1);
        EXPECT_TRUE(ProcessaDadosBloco(c));
    }
    EXPECT_EQ(porNumero(Base::Bilhetes, "LIGORI", 2), 1);
    EXPECT_EQ(porNumero(Base::Dados, "LIGTMP", 2), 1);
    EXPECT_EQ(conta(Base::Dados, "SELECT rml_qatual FROM ramal"), 1);
}

struct CasoCobranca {
    const char* nome;
    Base fora; // held unwritable while the limit-reaching call is stored
};

class CobrancaCasos : public Retencao, public ::testing::WithParamInterface<CasoCobranca> {
protected:
    void SetUp() override {
        Retencao::SetUp();
        c.cfg.ColetaAtiva = true;
        c.cfg.PostoServico = true;
    }
};

TEST_P(CobrancaCasos, creditAndCabinAreChargedOnceWhenTheArchiveRowIsStored) {
    // The ticket's extension, learnt from a first call stored without control.
    bloco(1, 1);
    ProcessaDadosBloco(c);
    const QString ramal = ramalGravado();
    ASSERT_TRUE(
        c.db.executa(Base::Dados,
                     "INSERT INTO ramal (rml_ramal, rml_ctrlram, rml_qlimit, rml_cabine, rml_tipocab, "
                     "rml_extra) VALUES (?, 1, 1, 1, 2, 0.5)",
                     {ramal}));
    auto qatual = [&] { return conta(Base::Dados, "SELECT rml_qatual FROM ramal"); };
    auto cabine = [&] { return conta(Base::Dados, "SELECT COUNT(*) FROM lgcabpsi"); };

    foraDoAr(GetParam().fora);
    bloco(2, 1);
    EXPECT_TRUE(ProcessaDadosBloco(c)); // kept in the recovery log or the pending file
    deVolta(GetParam().fora);
    EXPECT_EQ(qatual(), 0);
    EXPECT_EQ(cabine(), 0);
    EXPECT_TRUE(c.enlace.RamalLimite.isEmpty());

    // Stored from the file that kept it: charged then, and the extension asked to be blocked.
    const QByteArray pendentes = pasta.le("DADOS/LIGTMP-PEND.DAT");
    pasta.relogio.avanca(11000);
    CuidaPendentesLigTmp(c);
    if (GetParam().fora == Base::Bilhetes) {
        // Replayed while DBDados is away: the row is written, its charges are owed to a later replay.
        foraDoAr(Base::Dados);
        repoeRecuperacao();
        EXPECT_EQ(porNumero(Base::Bilhetes, "LIGORI", 2), 1);
        deVolta(Base::Dados);
        EXPECT_EQ(qatual(), 0);
        repoeRecuperacao();
        repoeRecuperacao();
        EXPECT_EQ(porNumero(Base::Bilhetes, "LIGORI", 2), 1);
        // The replay is the administrator's tool: it charges what the collector could not.
        EXPECT_EQ(qatual(), 1);
        EXPECT_EQ(cabine(), 1);
    } else {
        EXPECT_EQ(qatual(), 1);
        EXPECT_EQ(cabine(), 1);
        EXPECT_EQ(c.enlace.RamalLimite, ramal);
        // A crash after the rows committed and before the file was rewritten charges nothing twice.
        pasta.escreve("DADOS/LIGTMP-PEND.DAT", pendentes);
        RepoePendentesLigTmp(c);
        EXPECT_EQ(qatual(), 1);
        EXPECT_EQ(cabine(), 1);
    }
    EXPECT_NE(conta(Base::Dados, "SELECT rml_tarefa FROM ramal") & TarefaBloquear, 0);
    EXPECT_EQ(porNumero(Base::Dados, "LIGTMP", 2), 1);
}

INSTANTIATE_TEST_SUITE_P(Bases, CobrancaCasos,
                         ::testing::Values(CasoCobranca{"DBDados", Base::Dados},
                                           CasoCobranca{"DBBilhetes", Base::Bilhetes}),
                         [](const ::testing::TestParamInfo<CasoCobranca>& i) {
                             return std::string(i.param.nome);
                         });

// Over CTI nothing is acknowledged: a block that cannot be kept waits in memory with the ones the
// server sends after it, and they are stored in order once the files can be written.
TEST_F(Retencao, ctiBlocksThatCannotBeKeptWaitInOrderAndAreStoredOnce) {
    c.cfg.ViaZUNI = true;
    c.cfg.ModeloPABX = 15;
    auto mensagem = [](int primeiro, int n) {
        QByteArray m("\x55\x00\x00", 3);
        m += char(TipoCTIDados);
        m += char(cmd::Bilhetes);
        m += char(n);
        for (int i = 0; i < n; ++i) {
            const auto t = Bilhete32(primeiro + i);
            m += QByteArray(reinterpret_cast<const char*>(t.data()), 32);
        }
        return m;
    };
    foraDoAr(Base::Bilhetes);
    foraDoAr(Base::Dados);
    bloqueia(ArquivoRecuperacao(QDate(2026, 12, 18)));
    bloqueia(ArquivoPendentesLigTmp());
    TrataMensagemCTI(c, mensagem(1, 2));
    TrataMensagemCTI(c, mensagem(3, 2));
    EXPECT_EQ(c.enlace.BlocosRetidos.size(), 2);
    EXPECT_FALSE(RepoeBlocosRetidos(c));
    EXPECT_EQ(c.enlace.BlocosRetidos.size(), 2);

    libera(ArquivoRecuperacao(QDate(2026, 12, 18)));
    libera(ArquivoPendentesLigTmp());
    deVolta(Base::Bilhetes);
    deVolta(Base::Dados);
    EXPECT_TRUE(RepoeBlocosRetidos(c));
    EXPECT_TRUE(c.enlace.BlocosRetidos.isEmpty());
    EXPECT_TRUE(c.reg.Retencao.isEmpty());
    QSqlQuery q = c.db.consulta(Base::Dados, "SELECT TRIM(NDISC) FROM LIGTMP ORDER BY SEQUEN");
    QStringList ordem;
    while (q.next())
        ordem << q.value(0).toString();
    EXPECT_EQ(ordem, QStringList({"32221001", "32221002", "32221003", "32221004"}));
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(porNumero(Base::Bilhetes, "LIGORI", n), 1) << n;
}

} // namespace

// One call of the block refused by the day's table: the block's transaction does not commit, and
// its calls are stored one by one, the refused one kept in the pending file, each call once.
TEST_F(Retencao, aBlockWhoseDayTableRefusesOneCallIsStoredCallByCall) {
    ASSERT_TRUE(c.db.executa(Base::Dados,
                             "CREATE TRIGGER recusa BEFORE INSERT ON LIGTMP WHEN TRIM(NEW.NDISC) = "
                             "'32221002' BEGIN SELECT RAISE(ABORT, 'recusada'); END"));
    bloco(1, 3);
    using D = DestinoBilhete;
    EXPECT_EQ(ProcessaDadosBloco(c).bilhetes, (std::vector<D>{D::Armazenado, D::Armazenado, D::Armazenado}));
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(porNumero(Base::Bilhetes, "LIGORI", n), 1) << n;
    EXPECT_EQ(porNumero(Base::Dados, "LIGTMP", 1), 1);
    EXPECT_EQ(porNumero(Base::Dados, "LIGTMP", 2), 0);
    EXPECT_EQ(porNumero(Base::Dados, "LIGTMP", 3), 1);
    EXPECT_EQ(conta(Base::Dados, "SELECT COUNT(*) FROM LIGDIGESTO WHERE TABELA = 'LIGTMP'"), 2);
    EXPECT_EQ(c.reg.monitor.Grade.RowCount() - 1, 3); // the grid shows the waiting call too

    ASSERT_TRUE(c.db.executa(Base::Dados, "DROP TRIGGER recusa"));
    EXPECT_EQ(RepoePendentesLigTmp(c).gravadas, 1);
    bloco(1, 3); // resent all the same: the memory knows every call
    EXPECT_EQ(ProcessaDadosBloco(c).bilhetes, (std::vector<D>{D::Repetido, D::Repetido, D::Repetido}));
    EXPECT_EQ(conta(Base::Dados, "SELECT COUNT(*) FROM LIGTMP"), 3);
    EXPECT_EQ(conta(Base::Bilhetes, "SELECT COUNT(*) FROM LIGORI"), 3);
}

// The same ticket twice in one block is one call.
TEST_F(Retencao, aTicketTwiceInOneBlockIsStoredOnce) {
    c.DadosBloco.fill(0);
    c.DadosBloco[0] = 2;
    for (int i = 0; i < 2; ++i)
        std::memcpy(c.DadosBloco.data() + 1 + i * 32, Bilhete32(4).data(), 32);
    using D = DestinoBilhete;
    EXPECT_EQ(ProcessaDadosBloco(c).bilhetes, (std::vector<D>{D::Armazenado, D::Repetido}));
    EXPECT_EQ(porNumero(Base::Bilhetes, "LIGORI", 4), 1);
    EXPECT_EQ(porNumero(Base::Dados, "LIGTMP", 4), 1);
}
