#include "platform/aviso.h"
#include "platform/espera.h"
#include "platform/instancia_unica.h"
#include "platform/programa_externo.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <unistd.h>

using namespace kolvane;

TEST(Espera, givesUpAtOnceOnAStopRequestAndRunsEventsMeanwhile) {
    bool encerrar = false;
    int disparos = 0;
    QTimer t;
    QObject::connect(&t, &QTimer::timeout, [&] {
        if (++disparos == 3)
            encerrar = true;
    });
    t.start(5);
    QElapsedTimer relogio;
    relogio.start();
    EXPECT_FALSE(Espera(
        600000, [] { return false; }, &encerrar));
    EXPECT_LT(relogio.elapsed(), 60000);
    EXPECT_EQ(disparos, 3);

    encerrar = true;
    bool pronto = true;
    EXPECT_TRUE(Espera(
        1000, [&] { return pronto; }, &encerrar)); // a met condition still counts
    pronto = false;
    EXPECT_FALSE(Espera(
        1000, [&] { return pronto; }, &encerrar));
    encerrar = false;
    EXPECT_FALSE(Espera(20, {}, &encerrar));
    EXPECT_EQ(ProfundidadeEspera(), 0);
}

TEST(ProgramaExterno, windowsNameMapsToTheFileOfTheProgramFolder) {
    teste::PastaTemporaria pasta;
    EXPECT_EQ(ExecutavelExterno("RIDudove.EXE"), "");
    pasta.escreve("ridudove", "#!/bin/sh\n");
    EXPECT_EQ(ExecutavelExterno("RIDudove.EXE"), ""); // not executable
    QFile::setPermissions(pasta.caminho("ridudove"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(ExecutavelExterno("RIDudove.EXE"), pasta.caminho("ridudove"));
    EXPECT_EQ(ExecutavelExterno("C:\\TARVEL\\RIDudove.exe"), pasta.caminho("ridudove"));
    pasta.escreve("RIDudove.EXE", "#!/bin/sh\n");
    QFile::setPermissions(pasta.caminho("RIDudove.EXE"), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(ExecutavelExterno("RIDudove.EXE"), pasta.caminho("RIDudove.EXE")); // the name as given first
    EXPECT_EQ(ExecutavelExterno(""), "");
}

// The local server lives in the private runtime folder: one of the test's own, for the test.
struct PastaExecucaoTeste {
    teste::PastaTemporaria pasta;
    QByteArray antes = qgetenv("XDG_RUNTIME_DIR");
    PastaExecucaoTeste() {
        QFile::setPermissions(pasta.caminho(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(pasta.caminho()));
    }
    ~PastaExecucaoTeste() { qputenv("XDG_RUNTIME_DIR", antes); }
};

TEST(InstanciaUnica, oneInstancePerProgramFolder) {
    PastaExecucaoTeste execucao;
    teste::PastaTemporaria a, b;
    EXPECT_NE(NomeInstancia(a.caminho()), NomeInstancia(b.caminho()));
    EXPECT_EQ(NomeInstancia(a.caminho()), NomeInstancia(a.caminho() + "/."));
    EXPECT_TRUE(NomeInstancia(a.caminho()).startsWith("KOLVANE-"));

    InstanciaUnica primeira(a.caminho());
    ASSERT_EQ(primeira.assume(), SituacaoInstancia::Assumida);
    EXPECT_EQ(primeira.arquivoTrava(), a.caminho(".kolvane.lock"));
    int avisos = 0;
    QObject::connect(&primeira, &InstanciaUnica::outraInstancia, [&] { ++avisos; });
    InstanciaUnica segunda(a.caminho());
    EXPECT_EQ(segunda.assume(), SituacaoInstancia::JaAtiva);
    EXPECT_EQ(segunda.pidDono(), QCoreApplication::applicationPid());
    EXPECT_TRUE(segunda.avisada());
    Espera(
        2000, [&] { return avisos > 0; }, nullptr);
    EXPECT_EQ(avisos, 1);
    InstanciaUnica outraPasta(b.caminho());
    EXPECT_EQ(outraPasta.assume(), SituacaoInstancia::Assumida);
}

// A collector killed while it wrote its lock leaves an empty file: once it is older than a write
// in progress could be, the next start takes the folder; a fresh one is still respected.
TEST(InstanciaUnica, anEmptyLockLeftByAKilledStartIsTakenOnceItIsOld) {
    PastaExecucaoTeste execucao;
    teste::PastaTemporaria a;
    a.relogio.define(QDateTime(QDate(2026, 12, 18), QTime(10, 0)));
    a.escreve(".kolvane.lock", {});
    QFile f(a.caminho(".kolvane.lock"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        f.setFileTime(QDateTime(QDate(2026, 12, 18), QTime(9, 59, 58)), QFileDevice::FileModificationTime));
    f.close();
    {
        InstanciaUnica cedo(a.caminho());
        EXPECT_EQ(cedo.assume(), SituacaoInstancia::OutroUsuario);
        EXPECT_TRUE(cedo.dono().contains(QString::fromUtf8("ilegível"))) << cedo.dono().toStdString();
    }
    a.relogio.avanca(10000);
    InstanciaUnica depois(a.caminho());
    EXPECT_EQ(depois.assume(), SituacaoInstancia::Assumida);
    InstanciaUnica segunda(a.caminho());
    EXPECT_EQ(segunda.assume(), SituacaoInstancia::JaAtiva);
}

// A lock whose file belongs to someone else is never taken for "already running here", even
// when the process it names is alive: the start must stop and say who holds it.
TEST(InstanciaUnica, aLockFileOfAnotherUserIsReportedNotObeyed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file to another user";
    PastaExecucaoTeste execucao;
    teste::PastaTemporaria a;
    {
        InstanciaUnica primeira(a.caminho());
        ASSERT_EQ(primeira.assume(), SituacaoInstancia::Assumida);
        // Leave the file behind as the holder's, and give it away.
        QFile::copy(a.caminho(".kolvane.lock"), a.caminho("copia"));
    }
    QFile::rename(a.caminho("copia"), a.caminho(".kolvane.lock"));
    ASSERT_EQ(::chown(QFile::encodeName(a.caminho(".kolvane.lock")).constData(), 65534, 65534), 0);
    InstanciaUnica segunda(a.caminho());
    EXPECT_EQ(segunda.assume(), SituacaoInstancia::OutroUsuario);
    EXPECT_TRUE(segunda.dono().contains(QString::number(QCoreApplication::applicationPid())))
        << segunda.dono().toStdString();
}

TEST(AvisoSemOperador, logsTitleAndTextAndAnswersTheDefault) {
    QStringList log;
    AvisoSemOperador s([&](const QString& t, const QString& x) { log << t + "|" + x; });
    PedidoAviso p;
    p.titulo = "Aviso";
    p.texto = "Texto";
    p.botoes = {Resposta::Sim, Resposta::Nao};
    p.padrao = Resposta::Nao;
    EXPECT_EQ(s.pergunta(p), Resposta::Nao);
    EXPECT_EQ(log, QStringList{"Aviso|Texto"});
    p.padrao = Resposta::Sim;
    p.confereSenha = [](const QString&) { return true; };
    EXPECT_EQ(s.pergunta(p), Resposta::Nao); // nobody types a password
}
