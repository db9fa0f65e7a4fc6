// The service layer: the notification protocol against a socket the test listens on, the status
// file's rhythm, the unit file's verification and the journal lines of the operation log.
#include "collector/core/log_operacao.h"
#include "collector/link/transporte.h"
#include "collector/records/ligtmp.h"
#include "collector/shell/coletor.h"
#include "collector/shell/servico.h"
#include "platform/notificacao_servico.h"
#include "platform/relogio.h"
#include "support/pasta_temporaria.h"

#include <cstring>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// A datagram socket standing in for the service manager's, named by NOTIFY_SOCKET while it lives.
class SocketNotificacao {
public:
    // Opens the socket, binds it at a path in dir_ or at an abstract name, and only then exports
    // the address. The environment is shared by the whole process, so one instance at a time makes
    // sense: a second would take over the variable.
    explicit SocketNotificacao(bool abstrato = false) {
        // SOCK_NONBLOCK lets recebidas() stop at an empty queue instead of waiting for a datagram
        // that may never come.
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        QByteArray nome;
        socklen_t tamanho;
        if (abstrato) {
            // The pid and the object's address keep the name from colliding with that of another
            // test process on the same machine, since an abstract name has no directory of its
            // own.
            nome =
                "@kolvane-teste-" + QByteArray::number(::getpid()) + "-" + QByteArray::number(qintptr(this));
            std::memcpy(a.sun_path, nome.constData(), size_t(nome.size()));
            // The kernel marks an abstract name by a leading zero byte, while the environment
            // variable writes that byte as "@". Only the copy in the address changes; nome keeps
            // its "@" for qputenv below.
            a.sun_path[0] = '\0';
            // The length is part of an abstract name. Passing sizeof(a) would bind a name padded
            // with zeros, and a sender using the exact length would not find it.
            tamanho = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(nome.size()));
        } else {
            nome = dir_.filePath(QStringLiteral("notify")).toLocal8Bit();
            std::memcpy(a.sun_path, nome.constData(), size_t(nome.size()));
            // A path ends at its first zero byte, which the zeroed structure supplies, so the full
            // size can be given here.
            tamanho = socklen_t(sizeof(a));
        }
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), tamanho), 0) << std::strerror(errno);
        qputenv("NOTIFY_SOCKET", nome);
    }
    // The watchdog variables are set by the tests, not by the constructor, but are cleared here
    // too so that they do not reach the next test, even when an assertion ended this one early.
    ~SocketNotificacao() {
        ::close(fd_);
        qunsetenv("NOTIFY_SOCKET");
        qunsetenv("WATCHDOG_USEC");
        qunsetenv("WATCHDOG_PID");
    }
    // Every datagram waiting now.
    QList<QByteArray> recebidas() {
        QList<QByteArray> r;
        char b[4096];
        ssize_t n;
        // Each recv takes one whole datagram, so the boundaries between messages survive in the
        // list. The empty queue gives -1 and ends the loop; what was read is gone, so the next
        // call returns only newer messages.
        while ((n = ::recv(fd_, b, sizeof(b), 0)) > 0)
            r << QByteArray(b, int(n));
        return r;
    }

private:
    // Holds the socket file of the path variant and removes it after the destructor has closed the
    // descriptor.
    QTemporaryDir dir_;
    int fd_ = -1;
};

// Runs the same exchange over both kinds of address. The protocol is one assignment per line, so
// the line break inside the status text must arrive as a space, or "do PABX" would be read as a
// line of its own. READY and its STATUS share one datagram, and the later status comes in a
// second.
TEST(NotificacaoServico, readyAndStatusReachAPathOrAnAbstractSocket) {
    for (bool abstrato : {false, true}) {
        SCOPED_TRACE(abstrato ? "abstract" : "path");
        SocketNotificacao s(abstrato);
        NotificadorServico n;
        ASSERT_TRUE(n.ativo());
        EXPECT_TRUE(n.pronto(QStringLiteral("Coletando\ndo PABX")));
        EXPECT_TRUE(n.estado(QStringLiteral("Sem comunicação com o PABX")));
        EXPECT_EQ(s.recebidas(),
                  (QList<QByteArray>{"READY=1\nSTATUS=Coletando do PABX",
                                     QStringLiteral("STATUS=Sem comunicação com o PABX").toUtf8()}));
    }
}

TEST(NotificacaoServico, watchdogPingsAreSpacedAndOnlyForOurProcess) {
    PastaTemporaria pasta; // its manual clock spaces the pings
    SocketNotificacao s;
    // The value is in microseconds: 400000 is 400 ms, so a quarter of the period is 100 ms. The
    // first ping goes out at once, the one after 99 ms is held back and the one after 99 + 1 ms is
    // sent.
    qputenv("WATCHDOG_USEC", "400000");
    NotificadorServico n;
    EXPECT_EQ(n.periodoWatchdog().count(), 400000);
    EXPECT_TRUE(n.pulsoWatchdog());
    EXPECT_FALSE(n.pulsoWatchdog()) << "a ping every tick would flood the manager";
    pasta.relogio.avanca(99);
    EXPECT_FALSE(n.pulsoWatchdog());
    // Spacing taken from the calendar would now see a negative interval and hold the pings back
    // for a day. Only the elapsed time of avanca may count.
    pasta.relogio.define(pasta.relogio.agora().addDays(-1)); // the date stepping back spaces nothing
    pasta.relogio.avanca(1);                                 // a quarter of the period
    EXPECT_TRUE(n.pulsoWatchdog());
    EXPECT_EQ(s.recebidas(), (QList<QByteArray>{"WATCHDOG=1", "WATCHDOG=1"}));

    qputenv("WATCHDOG_PID", QByteArray::number(::getpid() + 1)); // the watchdog is another process's
    // A new object is built after each change of the variables. A period of 0 means that no
    // watchdog is expected of this process.
    EXPECT_EQ(NotificadorServico().periodoWatchdog().count(), 0);
    // With WATCHDOG_PID removed as well, the unreadable number is the only reason left for the
    // ping to be refused.
    qputenv("WATCHDOG_USEC", "garbage");
    qunsetenv("WATCHDOG_PID");
    EXPECT_FALSE(NotificadorServico().pulsoWatchdog());
}

// The test never reads from the socket, so its queue fills up. From then on estado must return
// false at once; each accepted message adds 1 to the count.
TEST(NotificacaoServico, aManagerThatDoesNotReadNeverStallsTheSender) {
    SocketNotificacao s;
    NotificadorServico n;
    int aceitas = 0;
    for (int i = 0; i < 5000; ++i) // far more than a socket queue holds; a blocking send would hang here
        aceitas += n.estado(QStringLiteral("Coletando do PABX"));
    EXPECT_GT(aceitas, 0);
    // At least one refusal proves that the queue really filled, and so that the full case was
    // exercised.
    EXPECT_LT(aceitas, 5000);
}

TEST(NotificacaoServico, withoutTheVariableNothingIsSent) {
    qunsetenv("NOTIFY_SOCKET");
    NotificadorServico n;
    EXPECT_FALSE(n.ativo());
    EXPECT_FALSE(n.pronto(QStringLiteral("x")));
    // A relative path is no valid address, and it must be refused just as a missing variable is.
    qputenv("NOTIFY_SOCKET", "relativo/nao/vale");
    EXPECT_FALSE(NotificadorServico().pronto(QStringLiteral("x")));
    qunsetenv("NOTIFY_SOCKET");
}

// AcompanhaServico is called by hand where the running program would call it repeatedly, and the
// manual clock decides what is due. The time stamp in the file shows whether a call wrote it
// again.
TEST(ArquivoEstadoServico, writtenAtReadyEveryMinuteAndAtOnceWhenTheLinkChanges) {
    PastaTemporaria pasta;
    SocketNotificacao s;
    Coletor c;
    c.cfg.Modelo = QStringLiteral("Jalde 1 ou Jalde 2");
    c.integracao.FilaEnvio << QStringLiteral("linha");
    // Reads the file back through LeEstado, so each check also covers that what is written can be
    // parsed.
    auto le = [&] {
        EstadoColetor e;
        QString erro;
        EXPECT_TRUE(LeEstado(pasta.le(QStringLiteral("DADOS/ESTADO.TXT")), &e, &erro)) << erro.toStdString();
        return e;
    };
    AcompanhaServico(c);
    EXPECT_FALSE(QFile::exists(ArquivoEstado())) << "nothing before the start-up sequence ends";
    ServicoPronto(c);
    // The link is still down at this point, so the service reports itself ready and without
    // communication in the same message: readiness does not wait for the exchange.
    EXPECT_EQ(s.recebidas().value(0), "READY=1\nSTATUS=Sem comunicação com o PABX");
    EstadoColetor e = le();
    EXPECT_EQ(e.pid, qint64(::getpid()));
    EXPECT_EQ(e.gravado, pasta.relogio.agora());
    EXPECT_FALSE(e.enlaceAtivo);
    EXPECT_EQ(e.modelo, "Jalde 1 ou Jalde 2");
    EXPECT_EQ(e.filaIntegracao, 1);

    // At 59 s without a change the old time stamp must still be there.
    pasta.relogio.avanca(59000);
    AcompanhaServico(c);
    EXPECT_EQ(le().gravado, e.gravado);
    // The clock does not move between this change and the next call, so only the link state can
    // cause the write.
    c.est.EnlaceAtivo = true;
    AcompanhaServico(c);
    e = le();
    EXPECT_TRUE(e.enlaceAtivo) << "a change of link state is written at once";
    EXPECT_EQ(e.gravado, pasta.relogio.agora());
    // The queue was emptied after ServicoPronto. Finding this message first shows that the quiet
    // call at 59 s sent nothing.
    EXPECT_EQ(s.recebidas().value(0), "STATUS=Coletando do PABX");
    // The minute counts from the last write, the one the link change caused, and not from
    // ServicoPronto.
    pasta.relogio.avanca(60000);
    AcompanhaServico(c);
    EXPECT_EQ(le().gravado, pasta.relogio.agora());
}

TEST(ArquivoEstadoServico, theDaysCallsAndTheLastTicketComeFromTheDaysTable) {
    PastaTemporaria pasta;
    Coletor c;
    QString erro;
    ASSERT_TRUE(c.db.conecta(Base::Dados, ConfigBanco{}, &erro)) << erro.toStdString();
    ASSERT_TRUE(CriaLigTmp(c));
    const QDate hoje = pasta.relogio.agora().date();
    // Yesterday's row has the highest SEQUEN and the largest value on purpose. A query that forgot
    // the date would report 3 calls, 12.75 and extension 203 instead of 2 calls, 1.25 + 2.5 = 3.75
    // and extension 202.
    for (const auto& [seq, dia, valor] :
         {std::tuple{1, hoje, 1.25}, std::tuple{2, hoje, 2.5}, std::tuple{3, hoje.addDays(-1), 9.0}})
        ASSERT_TRUE(c.db.executa(Base::Dados,
                                 "INSERT INTO LIGTMP (SEQUEN, RAMAL, HORA, DATA, VALOR, DESTINO, DATASIS) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?)",
                                 {seq, QStringLiteral("20%1").arg(seq), QDateTime(dia, QTime(9, seq)), dia,
                                  valor, QStringLiteral("CIDADE %1").arg(seq), dia},
                                 &erro))
            << erro.toStdString();
    // Two lines of text and an empty one: the empty line must not count as a call waiting for
    // recovery, so the result is 2.
    pasta.escreve(QStringLiteral("DADOS/RBK-") + hoje.toString("MMyyyy") + ".DAT", "a\nb\n\n");
    const EstadoColetor e = EstadoAtual(c);
    EXPECT_EQ(e.ligacoesHoje, 2);
    EXPECT_DOUBLE_EQ(e.valorHoje, 3.75);
    EXPECT_EQ(e.ultimoRamal, "202");
    EXPECT_EQ(e.ultimoDestino, "CIDADE 2");
    EXPECT_EQ(e.ultimoBilhete, QDateTime(hoje, QTime(9, 2)));
    EXPECT_EQ(e.linhasRecuperacao, 2);
}

// Calls stored show in the file within a second; the end of the session writes the link down and
// keeps the day's figures.
TEST(ArquivoEstadoServico, rewrittenWhenCallsAreStoredAndAtTheEnd) {
    PastaTemporaria pasta;
    Coletor c;
    QString erro;
    ASSERT_TRUE(c.db.conecta(Base::Dados, ConfigBanco{}, &erro)) << erro.toStdString();
    ASSERT_TRUE(CriaLigTmp(c));
    auto le = [&] {
        EstadoColetor e;
        EXPECT_TRUE(LeEstado(pasta.le(QStringLiteral("DADOS/ESTADO.TXT")), &e, &erro)) << erro.toStdString();
        return e;
    };
    // Stores a call the way the status code can notice it: the row in LIGTMP and the monitor's
    // Sequencia moved to the same number. seq is also the minute of the call, so it has to stay
    // below 60.
    auto guarda = [&](int seq) {
        const QDate hoje = pasta.relogio.agora().date();
        ASSERT_TRUE(
            c.db.executa(Base::Dados,
                         "INSERT INTO LIGTMP (SEQUEN, RAMAL, HORA, DATA, VALOR, DATASIS) "
                         "VALUES (?, ?, ?, ?, ?, ?)",
                         {seq, QStringLiteral("201"), QDateTime(hoje, QTime(9, seq)), hoje, 1.5, hoje}));
        c.reg.monitor.Sequencia = seq;
    };
    c.est.EnlaceAtivo = true;
    ServicoPronto(c);
    // ServicoPronto has just written the file and the clock stands still, so this call has to wait
    // until 1000 ms have passed.
    guarda(1);
    AcompanhaServico(c);
    EXPECT_EQ(le().ligacoesHoje, 0) << "not twice in one second";
    pasta.relogio.avanca(1000);
    AcompanhaServico(c);
    EXPECT_EQ(le().ligacoesHoje, 1);
    guarda(2);
    pasta.relogio.avanca(1000);
    AcompanhaServico(c);
    EXPECT_EQ(le().ligacoesHoje, 2);
    const QDateTime antes = le().gravado;
    pasta.relogio.avanca(1000);
    AcompanhaServico(c);
    EXPECT_EQ(le().gravado, antes) << "nothing new, nothing written";
    // From here on LIGTMP cannot be queried, so the 2 calls and 1.5 + 1.5 = 3.0 expected below
    // must come from figures kept earlier.
    c.db.desconectaTodas(); // the end may come after the databases went
    pasta.relogio.avanca(1000);
    ServicoEncerrado(c);
    const EstadoColetor fim = le();
    // EnlaceAtivo is still true in the collector; the closing write reports the link as down
    // regardless.
    EXPECT_FALSE(fim.enlaceAtivo);
    EXPECT_EQ(fim.ligacoesHoje, 2);
    EXPECT_DOUBLE_EQ(fim.valorHoje, 3.0);
    EXPECT_EQ(fim.gravado, pasta.relogio.agora());
}

// A port another program holds: said once, shown in the status file, tried again each minute.
TEST(ArquivoEstadoServico, aServerThatCannotListenIsShownAndTriedAgainEachMinute) {
    PastaTemporaria pasta;
    // Port 0 lets the system pick a free port, which this server then holds until reset() releases
    // it.
    auto ocupante = std::make_unique<QTcpServer>();
    ASSERT_TRUE(ocupante->listen(QHostAddress::LocalHost, 0));
    Coletor c;
    c.cfg.PortaServidor = ocupante->serverPort();
    AbreServidorTunel(c);
    EXPECT_EQ(PortaServidorTunel(c), 0);
    EXPECT_TRUE(FalhaServidorTunel(c).contains(QString::number(c.cfg.PortaServidor)))
        << FalhaServidorTunel(c).toStdString();
    EXPECT_TRUE(EstadoAtual(c).falhas.contains("Servidor"));
    // The port is free from now on, so at 59 s only the waiting time keeps the server closed.
    ocupante.reset();
    pasta.relogio.avanca(59000);
    VerificaServidorTunel(c);
    EXPECT_EQ(PortaServidorTunel(c), 0) << "not before a minute";
    pasta.relogio.avanca(1000);
    VerificaServidorTunel(c);
    EXPECT_EQ(PortaServidorTunel(c), c.cfg.PortaServidor);
    EXPECT_TRUE(FalhaServidorTunel(c).isEmpty());
    EXPECT_FALSE(EstadoAtual(c).falhas.contains("Servidor"));
    const QString log = QString::fromUtf8(
        pasta.le(QStringLiteral("DADOS/LOG-") + pasta.relogio.agora().toString("MMyyyy") + ".DAT"));
    EXPECT_EQ(log.count(QStringLiteral("não foi possível escutar")), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("escutando na porta"))) << log.toStdString();
    FechaServidorTunel(c);
}

// The number in angle brackets is the syslog priority that the journal takes from the start of a
// line, 6 for information and 4 for a warning. A line break would start a second entry without its
// priority, so "\r\n" becomes a single space.
TEST(LogJournal, linesCarryThePriorityOnOneLine) {
    EXPECT_EQ(LinhaJournal(QStringLiteral("Inicializando"), Prioridade::Info), "<6>Inicializando\n");
    EXPECT_EQ(LinhaJournal(QStringLiteral("Não há\r\ncomunicação"), Prioridade::Aviso),
              QStringLiteral("<4>Não há comunicação\n").toUtf8());
}

// Qt's own warnings (seen: seventeen "database not open" in a row) become one line each with our
// priority, in the log and on standard error; its debug chatter stays out.
TEST(LogJournal, qtsOwnMessagesBecomeOurLinesOncePerText) {
    PastaTemporaria pasta;
    EncaminhaMensagensQt(true);
    for (int i = 0; i < 3; ++i)
        qWarning("QSqlQuery::prepare: database not open (caso de teste)");
    qDebug("conversa de depuração");
    qCritical("driver de teste ausente");
    // The handler is global to the process. Putting Qt's own back before the checks keeps later
    // messages out of this log and later tests free of it.
    qInstallMessageHandler(nullptr);
    const QString log = QString::fromUtf8(pasta.le(
        QStringLiteral("DADOS/LOG-") + Agora().toString(QStringLiteral("MMyyyy")) + QStringLiteral(".DAT")));
    EXPECT_EQ(log.count(QStringLiteral(" -> Qt: QSqlQuery::prepare: database not open (caso de teste)\n")), 1)
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(" -> Qt: driver de teste ausente\n"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("depuração")));
    QString linha;
    Prioridade p = Prioridade::Info;
    // Checks the translation directly, without the handler. p starts as Info, so the <3> of an
    // error can only come from LinhaMensagemQt.
    ASSERT_TRUE(LinhaMensagemQt(QtCriticalMsg, QStringLiteral("x"), &linha, &p));
    EXPECT_EQ(LinhaJournal(linha, p), "<3>Qt: x\n");
}

TEST(UnidadeSystemd, verifiesCleanly) {
    const QString analisa = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analisa.isEmpty())
        GTEST_SKIP() << "systemd-analyze not installed";
    QFile modelo(QStringLiteral(KOLVANE_SOURCE_DIR "/dist/kolvane@.service"));
    ASSERT_TRUE(modelo.open(QIODevice::ReadOnly));
    QByteArray texto = modelo.readAll();
    // The verifier checks that the program exists: point it at the build's.
    QString bin = qEnvironmentVariable("KOLVANE_BIN_DIR");
    if (bin.isEmpty())
        bin = QCoreApplication::applicationDirPath();
    // The replacement below does nothing if the text is not found, so a changed ExecStart must
    // stop the test here.
    ASSERT_TRUE(texto.contains("ExecStart=/usr/bin/kolvane "));
    if (!bin.isEmpty() && QFile::exists(bin + QStringLiteral("/kolvane")))
        texto.replace("ExecStart=/usr/bin/kolvane ", "ExecStart=" + bin.toLocal8Bit() + "/kolvane ");
    QTemporaryDir d;
    const QString unidade = d.filePath(QStringLiteral("kolvane@teste.service"));
    QFile f(unidade);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(texto);
    f.close();
    QProcess p;
    p.start(analisa, {QStringLiteral("verify"), unidade});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString saida = QString::fromUtf8(p.readAllStandardError() + p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << saida.toStdString();
    // Unknown keys and bad values are only warned about: any line naming the unit is a fault.
    EXPECT_FALSE(saida.contains(QLatin1String("kolvane@"))) << saida.toStdString();
    // The verifier accepts a unit that lacks these settings, so their presence is checked in the
    // text itself.
    for (const char* chave :
         {"Type=notify", "WatchdogSec=", "Restart=on-failure", "SupplementaryGroups=dialout",
          "RestartPreventExitStatus=", "StartLimitBurst=", "User=kolvane"})
        EXPECT_TRUE(texto.contains(chave)) << chave;
}

} // namespace
