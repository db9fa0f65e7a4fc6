// What an administrator and a monitoring check see of a collector that runs but cannot do its
// whole work: `kolvane-admin status` and DADOS/ESTADO.TXT against the real programs.
#include "e2e/e2e_apoio.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>

using namespace kolvane::e2e;

namespace {

struct Saida {
    int codigo = -1;
    QString texto;
};

Saida status(const QString& home, const QStringList& extra = {}, const QStringList& antes = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList args = QStringList{QStringLiteral("status"), QStringLiteral("--home"), home} + extra;
    if (antes.isEmpty())
        p.start(binario(QStringLiteral("kolvane-admin")), args);
    else
        p.start(antes.first(), antes.mid(1) + QStringList{binario(QStringLiteral("kolvane-admin"))} + args);
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

QJsonObject json(const QString& home) {
    return QJsonDocument::fromJson(status(home, {QStringLiteral("--json")}).texto.toUtf8()).object();
}

QString hoje() {
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

QString duasLigacoes() {
    return QStringLiteral("kind=originated ext=201 trunk=1 number=32221234 start=%1T10:00:00 duration=125\n"
                          "kind=originated ext=202 trunk=1 number=33331234 start=%1T10:05:00 duration=61\n")
        .arg(hoje());
}

class Administrador : public ColetaE2E {};

// DBDados replaced by a file that is not a database: the calls wait in LIGTMP-PEND.DAT, and the
// tariff data never loaded. A check that said "OK" there let the site run blind.
TEST_F(Administrador, aDatabaseThatIsNotOneAndTariffsNotLoadedMakeAWarning) {
    escreveArquivo(QStringLiteral("DADOS/dados.db"),
                   QByteArray("isto não é um banco de dados\n").repeated(200));
    QFile::remove(caminho(QStringLiteral("DADOS/dados.db-wal")));
    QFile::remove(caminho(QStringLiteral("DADOS/dados.db-shm")));
    iniciaSimulador(duasLigacoes());
    iniciaColetor();
    ASSERT_TRUE(aguarda([&] { return json(pasta.path()).value("pendentesLigTmp").toInt() == 2; }, 30000))
        << status(pasta.path()).texto.toStdString() << logOperacao().toStdString();
    const Saida s = status(pasta.path());
    EXPECT_EQ(s.codigo, 1) << s.texto.toStdString();
    EXPECT_TRUE(s.texto.startsWith("KOLVANE AVISO: coletando com falhas")) << s.texto.toStdString();
    EXPECT_TRUE(s.texto.contains("Falha: DBDados: ")) << s.texto.toStdString();
    EXPECT_TRUE(s.texto.contains("Falha: Tarifas: ")) << s.texto.toStdString();
    const QJsonObject j = json(pasta.path());
    EXPECT_EQ(j.value("codigo").toInt(), 1);
    EXPECT_TRUE(j.value("falhas").toObject().contains("DBDados"));
    EXPECT_TRUE(j.value("falhas").toObject().contains("Tarifas"));
    encerraColetor();
}

} // namespace
