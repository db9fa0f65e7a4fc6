// The console's password: the hash kolvane-admin web-senha writes, and what it refuses.
#include "platform/ini.h"
#include "support/pasta_temporaria.h"
#include "web/senha_web.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QProcess>

namespace kolvane::teste {
namespace {

// KOLVANE_BIN_DIR names the folder holding kolvane-admin; unset or empty, the folder of the test
// executable itself is used, so both programs must then sit side by side.
QString bin() {
    const QString b = qEnvironmentVariable("KOLVANE_BIN_DIR");
    return b.isEmpty() ? QCoreApplication::applicationDirPath() : b;
}

TEST(SenhaWeb, aHashIsSaltedAndOnlyItsPasswordMatchesIt) {
    const QString a = web::GeraHashSenha(QStringLiteral("segredo-longo"), 1000);
    const QString b = web::GeraHashSenha(QStringLiteral("segredo-longo"), 1000);
    // One password hashed twice must give two different strings, yet both match below, so what
    // ConfereSenha needs besides the password has to come from the hash string itself.
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(QStringLiteral("pbkdf2-sha256$1000$")));
    EXPECT_TRUE(web::ConfereSenha(QStringLiteral("segredo-longo"), a));
    EXPECT_TRUE(web::ConfereSenha(QStringLiteral("segredo-longo"), b));
    EXPECT_FALSE(web::ConfereSenha(QStringLiteral("segredo-longO"), a));
    EXPECT_FALSE(web::ConfereSenha(QString(), a));
    // Hashes that do not read, or ask for a silly amount of work, match nothing.
    QString cortado = a;
    // Cutting the end leaves the prefix and the count of 1000 intact, so this case fails on the
    // shortened tail alone.
    cortado.chop(4);
    for (const QString& ruim : {QString(), QStringLiteral("segredo-longo"),
                                QStringLiteral("pbkdf2-sha256$1000$$"), QStringLiteral("md5$1000$YQ==$YQ=="),
                                cortado, QString(a).replace(QStringLiteral("$1000$"), QStringLiteral("$10$")),
                                QString(a).replace(QStringLiteral("$1000$"), QStringLiteral("$99999999$"))})
        EXPECT_FALSE(web::ConfereSenha(QStringLiteral("segredo-longo"), ruim)) << ruim.toStdString();
}

TEST(SenhaWeb, theAdminCommandStoresOnlyTheHashAndRefusesAShortPassword) {
    PastaTemporaria pasta;
    pasta.escreve(QStringLiteral("TARVEL.INI"), "[Parametros Gerais]\nELocal=1\n");
    // Runs the real program with the password on its standard input and returns the exit code.
    // Closing the write channel gives the child its end of input. EXPECT_TRUE is used since
    // ASSERT_ macros cannot stand in a lambda that returns a value.
    const auto roda = [&](const QByteArray& entrada) {
        QProcess p;
        p.start(bin() + QStringLiteral("/kolvane-admin"),
                {QStringLiteral("web-senha"), QStringLiteral("--home"), pasta.caminho()});
        p.write(entrada);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(20000));
        return p.exitCode();
    };
    EXPECT_EQ(roda("curta\n"), 1);
    EXPECT_FALSE(pasta.le(QStringLiteral("TARVEL.INI")).contains("[Web]"));
    EXPECT_EQ(roda("uma senha boa\n"), 0);
    const QByteArray ini = pasta.le(QStringLiteral("TARVEL.INI"));
    EXPECT_FALSE(ini.contains("uma senha boa"));
    // The key written before the command ran must survive, so the INI is updated and not replaced.
    EXPECT_TRUE(ini.contains("ELocal=1"));
    const QString hash = ArquivoIni(pasta.caminho(QStringLiteral("TARVEL.INI")))
                             .leTexto(QStringLiteral("Web"), QStringLiteral("Senha"));
    EXPECT_TRUE(web::ConfereSenha(QStringLiteral("uma senha boa"), hash));
}

} // namespace
} // namespace kolvane::teste
