#include "platform/ini.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>
#include <QDir>

using namespace kolvane;

TEST(ArquivoIni, readsCaseInsensitivelyFirstOccurrenceAndDefaults) {
    teste::PastaTemporaria pasta;
    pasta.escreve("T.INI", "garbage line\r\n[Comunicacao]\r\nMODELO = \"Jalde 3\"\r\nmodelo=outro\r\n"
                           "Intervalo=x\r\n[Vazia]\r\n");
    ArquivoIni ini(pasta.caminho("T.INI"));
    EXPECT_EQ(ini.leTexto("comunicacao", "Modelo"), "Jalde 3");
    EXPECT_EQ(ini.leInteiro("Comunicacao", "Intervalo", 7), 7);
    EXPECT_EQ(ini.leInteiro("Falta", "X", 3), 3);
    EXPECT_TRUE(ini.leBooleano("Falta", "X", true));
}

TEST(ArquivoIni, writeKeepsOtherLinesLineEndsAndLatin1) {
    teste::PastaTemporaria pasta;
    const QByteArray original = "; coment\xe1rio\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n";
    pasta.escreve("T.INI", original);
    ArquivoIni ini(pasta.caminho("T.INI"));
    ASSERT_TRUE(ini.escreveTexto("a", "X", "9"));
    ASSERT_TRUE(ini.escreveTexto("A", "z", "Tr\u00eas"));
    ASSERT_TRUE(ini.escreveTexto("C", "w", "3"));
    EXPECT_EQ(
        pasta.le("T.INI"),
        QByteArray("; coment\xe1rio\r\n[A]\r\nX=9\r\nz=Tr\xeas\r\n\r\n[B]\r\ny=2\r\n\r\n[C]\r\nw=3\r\n"));
    EXPECT_EQ(ini.leTexto("A", "z"), QString::fromUtf8("Três"));
}

TEST(ArquivoIni, garbageDuplicatesAndMissingSections) {
    teste::PastaTemporaria pasta;
    pasta.escreve("T.INI",
                  "\xef\xbb\xbfsem secao=1\n=vazio\n[Quebrada\n[A]\nlixo sem igual\n ; c=3\nk = um \n"
                  "K=dois\n[B]\nk=tres\n[a]\nk=quatro\nnovo=5\n[C]\nn=12abc\nm= -7 \np=99999999999\nq=\n");
    ArquivoIni ini(pasta.caminho("T.INI"));
    EXPECT_EQ(ini.leTexto("A", "k"), "um");     // first occurrence wins
    EXPECT_EQ(ini.leTexto("A", "novo"), "5");   // a repeated section is searched too
    EXPECT_EQ(ini.leTexto("A", "c", "x"), "x"); // comment lines are not keys
    EXPECT_EQ(ini.leTexto("A", "lixo sem igual", "x"), "x");
    EXPECT_EQ(ini.leTexto("", "sem secao", "x"), "x"); // lines before any section belong to none
    EXPECT_EQ(ini.leTexto("Falta", "k", "padrao"), "padrao");
    EXPECT_EQ(ini.leChaves("A"), (QStringList{"k", "novo"}));
    EXPECT_EQ(ini.leInteiro("C", "n", 4), 4); // not a number
    EXPECT_EQ(ini.leInteiro("C", "m", 4), -7);
    EXPECT_EQ(ini.leInteiro("C", "p", 4), 4);  // out of range
    EXPECT_EQ(ini.leTexto("C", "q", "x"), ""); // present but empty is not missing
    EXPECT_EQ(ini.leInteiro("C", "q", 4), 4);
    EXPECT_FALSE(ini.leBooleano("C", "z", false));
    EXPECT_TRUE(ini.leBooleano("C", "m", false));

    ASSERT_TRUE(ini.escreveTexto("A", "K", "novo valor"));
    const QByteArray depois = pasta.le("T.INI");
    EXPECT_TRUE(depois.startsWith("\xef\xbb\xbfsem secao=1\n")); // the BOM stays
    EXPECT_TRUE(depois.contains("[A]\nlixo sem igual\n ; c=3\nK=novo valor\nK=dois\n"));
    EXPECT_TRUE(depois.endsWith("q=\n"));
}

TEST(ArquivoIni, writtenValuesCannotAddLines) {
    teste::PastaTemporaria pasta;
    ArquivoIni ini(pasta.caminho("T.INI"));
    ASSERT_TRUE(ini.escreveTexto("A", "x", "1\r\n[Parametros Gerais]\r\nELocal=1"));
    EXPECT_EQ(ini.leSecoes(), QStringList{"A"});
    EXPECT_FALSE(ini.escreveTexto("A", "a=b", "1"));
    EXPECT_FALSE(ini.escreveTexto("A", "[B]", "1"));
    EXPECT_FALSE(ini.escreveTexto("", "k", "1"));
}

TEST(ArquivoIni, encodingRoundTrip) {
    teste::PastaTemporaria pasta;
    const QString tres = QString::fromUtf8("Três ç");
    // A UTF-8 file stays UTF-8; a Latin-1 file stays Latin-1.
    pasta.escreve("U.INI", "[A]\nx=p\xc3\xa3o\n");
    ArquivoIni u(pasta.caminho("U.INI"));
    ASSERT_TRUE(u.escreveTexto("A", "y", tres));
    EXPECT_EQ(pasta.le("U.INI"), "[A]\nx=p\xc3\xa3o\ny=" + tres.toUtf8() + "\n");
    EXPECT_EQ(u.leTexto("A", "y"), tres);
    // New files and plain-ASCII files take the setting.
    defineCodificacaoNovosArquivos(CodificacaoTexto::Latin1);
    ArquivoIni novo(pasta.caminho("N.INI"));
    ASSERT_TRUE(novo.escreveTexto("A", "y", tres));
    pasta.escreve("S.INI", "[A]\r\nx=1\r\n");
    ArquivoIni ascii(pasta.caminho("S.INI"));
    ASSERT_TRUE(ascii.escreveTexto("A", "y", tres));
    defineCodificacaoNovosArquivos(CodificacaoTexto::Utf8);
    EXPECT_EQ(pasta.le("N.INI"), "[A]\ny=" + tres.toLatin1() + "\n");
    EXPECT_EQ(pasta.le("S.INI"), "[A]\r\nx=1\r\ny=" + tres.toLatin1() + "\r\n");
    EXPECT_EQ(ascii.leTexto("A", "y"), tres);
}

TEST(ArquivoIni, writeToAnUnwritablePathFails) {
    teste::PastaTemporaria pasta;
    QDir().mkpath(pasta.caminho("D.INI"));
    ArquivoIni ini(pasta.caminho("D.INI"));
    EXPECT_FALSE(ini.escreveBooleano("Comunicacao", "Carrega", false));
    EXPECT_FALSE(ini.leBooleano("Comunicacao", "Carrega", false));
}
