#include "platform/ini.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(pasta.le("T.INI"), QByteArray("; coment\xe1rio\r\n[A]\r\nX=9\r\nz=Tr\xeas\r\n\r\n[B]\r\ny=2\r\n\r\n[C]\r\nw=3\r\n"));
    EXPECT_EQ(ini.leTexto("A", "z"), QString::fromUtf8("Três"));
}
