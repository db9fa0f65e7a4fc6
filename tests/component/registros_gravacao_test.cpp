// The pipeline's own files on a real file system that refuses them: each failure reaches the
// operation log once, until the file can be written again.
#include "collector/records/arquivo_bruto.h"
#include "collector/records/memoria_bilhetes.h"
#include "platform/relogio.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>
#include <QDir>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

QString logOperacao(const PastaTemporaria& pasta) {
    return QString::fromUtf8(pasta.le(QStringLiteral("DADOS/LOG-") +
                                      Agora().toString(QStringLiteral("MMyyyy")) + QStringLiteral(".DAT")));
}

QByteArray bilhete(int n) {
    QByteArray b(32, char(0x40 + n));
    b[0] = char(n);
    return b;
}

} // namespace

TEST(GravacaoRegistros, eachRefusedFileIsReportedOnceUntilItCanBeWrittenAgain) {
    PastaTemporaria pasta;
    QDir raiz(pasta.caminho());
    // A folder where a file should be: no write can replace it, whoever runs the test.
    const QString bruto = NomeArquivoBruto(32);
    for (const QString& nome : {pasta.caminho(QStringLiteral("UBILHETE.DAD")),
                                pasta.caminho(QStringLiteral("ABILHETES.DAD")), bruto})
        ASSERT_TRUE(raiz.mkpath(nome));

    MemoriaBilhetes m;
    for (int i = 1; i <= 3; ++i) {
        const QByteArray b = bilhete(i);
        const auto* p = reinterpret_cast<const uint8_t*>(b.constData());
        const VerificacaoBilhete v = VerificaBilhete(m, p, 32, 10);
        ASSERT_TRUE(v.novo());
        RegistraBilhete(m, p, 32, 10, v);
        EXPECT_FALSE(GravaArquivoBruto(p, 32, 32));
    }
    // The memory still protects this run: a ticket seen is known although its file was refused.
    const QByteArray visto = bilhete(2);
    EXPECT_FALSE(VerificaBilhete(m, reinterpret_cast<const uint8_t*>(visto.constData()), 32, 10).novo());

    QString log = logOperacao(pasta);
    EXPECT_EQ(log.count(QStringLiteral("Não foi possível gravar UBILHETE.DAD")), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("Não foi possível gravar ABILHETES.DAD")), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("Não foi possível gravar RC32-")), 1) << log.toStdString();

    // Writable again, then refused again: a new cause, reported again.
    ASSERT_TRUE(QDir(bruto).removeRecursively());
    const QByteArray b = bilhete(4);
    EXPECT_TRUE(GravaArquivoBruto(reinterpret_cast<const uint8_t*>(b.constData()), 32, 32));
    ASSERT_TRUE(QFile::remove(bruto));
    ASSERT_TRUE(raiz.mkpath(bruto));
    EXPECT_FALSE(GravaArquivoBruto(reinterpret_cast<const uint8_t*>(b.constData()), 32, 32));
    log = logOperacao(pasta);
    EXPECT_EQ(log.count(QStringLiteral("Não foi possível gravar RC32-")), 2) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("Não foi possível gravar UBILHETE.DAD")), 1);
}
