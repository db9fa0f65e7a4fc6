// The passwords come from a table of the data database, so the session connects it first.
#include "collector/core/carrega_configuracao.h"
#include "collector/core/senhas.h"
#include "collector/shell/coletor.h"
#include "collector/shell/sessao.h"
#include "support/coletor_teste.h"
#include "support/pasta_temporaria.h"
#include "support/vista_gravada.h"

#include <gtest/gtest.h>

using namespace kolvane;

namespace {

// Adds nothing of its own; the folder, the collector and the recording view used below come from
// ColetorTeste.
struct Carga : teste::ColetorTeste {};

} // namespace

TEST(CarregaConfiguracao, passwordsFromAcessotvAndViewProtection) {
    Carga k;
    k.pasta.escreve("TARVEL.INI", "[Localidade]\nOperadora=21\n");
    ConectaBancos(k.c);
    ASSERT_TRUE(k.c.db.conectado(Base::Dados));
    ASSERT_TRUE(k.c.db.executa(Base::Dados,
                               "CREATE TABLE acessotv (KOL_SENLIG TEXT, KOL_SENCFG TEXT, KOL_SENFIM TEXT)"));
    // Three kinds of stored value: no protection, a password padded with spaces, which loads as
    // "cfg", and a null, which loads as an empty text and not as SemProtecao.
    ASSERT_TRUE(k.c.db.executa(Base::Dados, "INSERT INTO acessotv VALUES (?, ?, ?)",
                               {CodificaSenha(SemProtecao), CodificaSenha("  cfg  "), QString()}));
    CarregaConfiguracao(k.c);
    EXPECT_EQ(k.c.cfg.SenhaLigacoes, SemProtecao);
    EXPECT_EQ(k.c.cfg.SenhaConfiguracao, "cfg");
    EXPECT_EQ(k.c.cfg.SenhaEncerramento, "");
    EXPECT_TRUE(k.vista.grade);
    EXPECT_FALSE(k.vista.painelSenha);

    ASSERT_TRUE(k.c.db.executa(Base::Dados, "UPDATE acessotv SET KOL_SENLIG = ?", {CodificaSenha("ver")}));
    // Loading again must swap the view over: the grid goes and the password panel takes its place.
    CarregaConfiguracao(k.c);
    EXPECT_EQ(k.c.cfg.SenhaLigacoes, "ver");
    EXPECT_FALSE(k.vista.grade);
    EXPECT_TRUE(k.vista.painelSenha);
    // The fallback is true, so the check also fails if the action was not reported as disabled at
    // all.
    EXPECT_FALSE(k.vista.habilitadas.value(int(Acao::Assinantes), true));
}
