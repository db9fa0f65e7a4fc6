#include "tariff/base_tarifa.h"

#include "collector/records/finalizacao.h"
#include "collector/tariff/destino.h"

using namespace kolvane;
using namespace kolvane::teste;

namespace {

class Destino : public ::testing::Test, public BaseTarifa {
protected:
    void SetUp() override { carrega(); }
};

struct CasoDestino {
    const char* numero;
    const char* classe;
    const char* degrau;
    int codigo;
    const char* nome;
    const char* tipoCelular;
    const char* sigla;
};

TEST_F(Destino, fixedLineResolutionGivesClassStepAndName) {
    const std::vector<CasoDestino> casos{
        // The 6-character prefix wins over the 4-character one.
        {"04734412345", "DDD", "D2", 14000, "JOINVILLE", "", ""},
        {"04731112345", "DDD", "D3", 12000, "CURITIBA", "", ""},
        // A stored degrau decides the class whatever the city; the city still names it.
        {"0479912345", "CCE", "C2", 10000, "SAO PAULO", "Banda A", "MOV31"},
        // Installation city and a local city are local even though the matrix has 482 -> 482.
        {"04832221111", "LOC", "L9", 16721, "FLORIANOPOLIS", "", ""},
        {"04835551111", "LOC", "L9", 16600, "PALHOCA", "", ""},
        {"04833331111", "DDDC", "DC", 16500, "SAO JOSE", "", ""},
        {"01130001111", "DDD", "D4", 10000, "SAO PAULO", "", ""},
        // Mobile prefixes without a degrau: by area code against 048.
        {"0489112345", "CCR", "C1", 16721, "FLORIANOPOLIS", "SMP", "MOV31"},
        {"0119112345", "CCN", "C3", 10000, "SAO PAULO", "Banda B", "MOV31"},
        // Generic prefixes: mobile by area code; fixed to the matrix, never local (code 16600 is).
        {"04191234567", "CCE", "C2", 900, "CELULAR DDD 41", "", "MOV31"},
        {"04131234567", "DDD", "D3", 901, "CIDADES DDD 41", "", ""},
        {"04839123456", "DDD", "D1", 16600, "CIDADES DDD 48", "", ""},
        // A stored 11-character prefix is beyond the 10 candidates of a domestic number.
        {"048300012345", "", "", 0, "Destino não encontrado", "", ""},
        {"0483299912", "DDDC", "DC", 16500, "SAO JOSE", "", ""},
        {"05512345678", "", "", 0, "Destino não encontrado", "", ""},
        {"001555123", "DDI", "", 1, "ESTADOS UNIDOS", "False", ""},
        {"00113051234", "DDI", "", 1, "ESTADOS UNIDOS", "True", ""},
        {"0044123456", "", "", 0, "Destino não encontrado", "", ""}, // no domestic look-up for 00
    };
    for (const CasoDestino& k : casos) {
        SCOPED_TRACE(k.numero);
        const DestinoLigacao d = ResolveDestino(c, k.numero);
        EXPECT_EQ(d.classeDestino, k.classe);
        EXPECT_EQ(d.degrau, k.degrau);
        EXPECT_EQ(d.codigoDestino, k.codigo);
        EXPECT_EQ(c.tarifa.NomeDestino, QString::fromUtf8(k.nome));
        EXPECT_EQ(d.tipoCelular, k.tipoCelular);
        EXPECT_EQ(d.siglaOperadora, k.sigla);
    }
}

TEST_F(Destino, destinationFactsForLibrariesComeFromTheCity) {
    DestinoLigacao d = ResolveDestino(c, "01130001111");
    EXPECT_EQ(d.uf, "SP");
    EXPECT_TRUE(d.capital);
    EXPECT_FALSE(d.mesmaUF);
    EXPECT_EQ(d.DDDDestino, "011");
    d = ResolveDestino(c, "04734412345");
    EXPECT_TRUE(d.mesmaUF);
    EXPECT_FALSE(d.capital);
}

// Cities, the matrix and carrier abbreviations are held with the tariff data: a change to them
// shows once the reload that the suite asks for has run.
TEST_F(Destino, heldTariffTablesFollowTheReload) {
    sql("UPDATE cidade SET cid_descri = 'SAMPA' WHERE cid_codigo = 10000");
    sql("UPDATE matriz SET mtz_degrau = 'D9' WHERE mtz_aread = '111'");
    sql("UPDATE operadora SET ope_sigla = 'NOVA' WHERE ope_codigo = '31'");
    for (bool recarregado : {false, true}) {
        SCOPED_TRACE(recarregado);
        if (recarregado) {
            ASSERT_TRUE(RecarregaTarifacao(c));
        }
        DestinoLigacao d = ResolveDestino(c, "01130001111");
        EXPECT_EQ(c.tarifa.NomeDestino, recarregado ? "SAMPA" : "SAO PAULO");
        EXPECT_EQ(d.degrau, recarregado ? "D9" : "D4");
        d = ResolveDestino(c, "0119112345");
        EXPECT_EQ(d.siglaOperadora, recarregado ? "NOVA" : "MOV31");
    }
}

TEST_F(Destino, mobileTrunkResolutionUsesSevenCharactersAndTheAreaCodeAlone) {
    const std::vector<CasoDestino> casos{
        {"04832221111", "CCR", "C1", 16721, "FLORIANOPOLIS", "M-F", ""},
        {"01130001111", "CCN", "C3", 10000, "SAO PAULO", "M-F", ""},
        {"0479912345", "CCE", "C2", 10000, "SAO PAULO", "M-M", "MOV31"},
        {"01198765432", "CCN", "C3", 10000, "SAO PAULO", "M-M", ""}, // type FX; 7-character prefix
        {"04191234567", "CCE", "C2", 900, "Destino não encontrado", "M-M", "MOV31"},
        // An 8-character prefix is beyond the 7 candidates of a mobile trunk.
        {"0483299912", "CCR", "C1", 16721, "FLORIANOPOLIS", "M-F", ""},
        {"048300012345", "CCR", "C1", 0, "Destino não encontrado", "M-M", ""},
    };
    for (const CasoDestino& k : casos) {
        SCOPED_TRACE(k.numero);
        const DestinoLigacao d = ResolveDestinoMovel(c, k.numero);
        EXPECT_EQ(d.classeDestino, k.classe);
        EXPECT_EQ(d.degrau, k.degrau);
        EXPECT_EQ(d.codigoDestino, k.codigo);
        EXPECT_EQ(c.tarifa.NomeDestino, QString::fromUtf8(k.nome));
        EXPECT_EQ(d.tipoCelular, k.tipoCelular);
        EXPECT_EQ(d.siglaOperadora, k.sigla);
        EXPECT_FALSE(d.mesmaUF);
    }
}

TEST_F(Destino, subSystemExtensionsAreNamed) {
    EXPECT_TRUE(BuscaRamalSubSistema(c, " 2001 "));
    EXPECT_EQ(c.tarifa.NomeDestino, "RAMAL DO ANEXO");
    EXPECT_TRUE(BuscaRamalSubSistema(c, "2002"));
    EXPECT_EQ(c.tarifa.NomeDestino, "Ramal do PABX principal");
    EXPECT_FALSE(BuscaRamalSubSistema(c, "2003"));
    EXPECT_EQ(c.tarifa.NomeDestino, "");
    // A row added while the collector runs counts within a minute: the suite asks no reload for it.
    sql("INSERT INTO sub_sistem (sub_ramal, sub_usuario) VALUES ('2003', 'RAMAL NOVO')");
    pasta.relogio.avanca((IntervaloSubSistema - 1) * 1000);
    AtualizaSubSistema(c);
    EXPECT_FALSE(BuscaRamalSubSistema(c, "2003"));
    pasta.relogio.avanca(1000);
    AtualizaSubSistema(c);
    EXPECT_TRUE(BuscaRamalSubSistema(c, "2003"));
    EXPECT_EQ(c.tarifa.NomeDestino, "RAMAL NOVO");
}

TEST_F(Destino, branchNumberIsFoundAlikeOnTextAndByteTickets) {
    // Trunk 03 carries the carrier digits in the number: 021 + 48 + the branch 77150.
    c.cfg.FilialExiste = true;
    for (const bool texto : {false, true}) {
        SCOPED_TRACE(texto ? "text ticket" : "byte ticket");
        CallRecord r;
        r.tronco = QStringLiteral("03");
        r.ndisc = QStringLiteral("0214877150").leftJustified(20);
        r.dura = QStringLiteral("00:01:00");
        r.hora = QStringLiteral("10:00:00");
        r.data = QDate(2026, 12, 18);
        if (texto)
            FinalizaBilheteTexto(c, r, false);
        else
            FinalizaBilheteBinario(c, r, CallKind::Originated);
        EXPECT_EQ(r.tipo, 6);
        EXPECT_EQ(r.classe, "ESP");
        EXPECT_EQ(r.codpre, 3);
        EXPECT_EQ(r.destino, "FILIAL NORTE");
        EXPECT_EQ(r.valor, 0.0);
        EXPECT_EQ(r.opera, "21");
        EXPECT_EQ(r.ndisc.trimmed(), "77150");
    }
}

TEST_F(Destino, branchRangesMatchByTextAndLength) {
    CallRecord r;
    r.codpre = 99;
    EXPECT_FALSE(BuscaFilial(c, "77150", r)); // branches are off without DADOS/Filial.dat
    EXPECT_EQ(r.codpre, 0);
    c.cfg.FilialExiste = true;
    EXPECT_TRUE(BuscaFilial(c, " 77150 ", r));
    EXPECT_EQ(r.codpre, 3);
    EXPECT_EQ(c.tarifa.NomeDestino, "FILIAL NORTE");
    EXPECT_FALSE(BuscaFilial(c, "7715", r));   // inside the text range, but shorter
    EXPECT_FALSE(BuscaFilial(c, "771500", r)); // inside the text range, but longer
    EXPECT_EQ(c.tarifa.NomeDestino, "");
    EXPECT_FALSE(BuscaFilial(c, "77200", r));
}

TEST_F(Destino, agendaNameComesFromTheLastMatchingTelephone) {
    int32_t codigo = -1;
    QString nome;
    EXPECT_TRUE(BuscaNomeAgenda(c, "4832220000", &codigo, &nome));
    EXPECT_EQ(codigo, 31);
    EXPECT_EQ(nome, "CLIENTE BOM");
    EXPECT_FALSE(BuscaNomeAgenda(c, "4832220001", &codigo, &nome));
    EXPECT_EQ(codigo, 0);
    EXPECT_EQ(nome, "");
}

TEST_F(Destino, agendaNumbersWithWildcardsOrLettersStayPatterns) {
    sql("INSERT INTO telefone (age_codigo, tlf_numero) VALUES (32, 'RAMAL9')");
    struct Caso {
        const char* numero;
        bool literal;
        int codigo;
    } casos[] = {
        {"4832220000", true, 31}, {"483222%", false, 31}, {"48322_0000", false, 31},
        {"ramal9", false, 32},    {"4832*22", true, 0},   {"48322200", true, 0},
    };
    for (const Caso& k : casos) {
        EXPECT_EQ(PadraoLiteral(QString::fromLatin1(k.numero)), k.literal) << k.numero;
        int32_t codigo = -1;
        BuscaNomeAgenda(c, QString::fromLatin1(k.numero), &codigo, nullptr);
        EXPECT_EQ(codigo, k.codigo) << k.numero;
    }
}

TEST_F(Destino, lookupsOutsideATariffRequestFailSoftlyOnDatabaseErrors) {
    sql("DROP TABLE filial");
    sql("DROP TABLE telefone");
    c.tarifa.consultas.reset();
    c.cfg.FilialExiste = true;
    CallRecord r;
    EXPECT_FALSE(BuscaFilial(c, "77150", r));
    int32_t codigo = -1;
    EXPECT_FALSE(BuscaNomeAgenda(c, "4832220000", &codigo, nullptr));
}

} // namespace
