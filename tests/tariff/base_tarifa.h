/*
 * Prepares a tariff database for a test and takes it down again. The constructor connects SQLite
 * or PostgreSQL, runs the schema scripts, copies the price libraries and sets the installation's
 * city and carrier. Tables are empty after that: a test fills them with dados or exemplo, or uses
 * carrega to fill and load in one call, and then builds calls with chamada to be priced.
 */
#pragma once
// A collector on a fresh DBDados holding the real tariff schema and a small tariff data set:
// installation Florianópolis (048, area 482, SC), carriers 21, 14, 31, plans priced by the
// project's price libraries, copied into the temporary program folder.
#include "collector/core/call_record.h"
#include "collector/shell/coletor.h"
#include "collector/tariff/carga_tarifacao.h"
#include "collector/tariff/custo.h"
#include "collector/tariff/tabelas_csv.h"
#include "platform/aviso.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace kolvane::teste {

// The environment variable wins; without it the price libraries are looked for beside the test
// program.
inline QString pastaBinarios() {
    const QString d = qEnvironmentVariable("KOLVANE_BIN_DIR");
    return d.isEmpty() ? QCoreApplication::applicationDirPath() : d;
}

// A file that cannot be opened gives empty text, and the constructor relies on this to skip schema
// files that are not in the tree.
inline QString leTexto(const QString& arquivo) {
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The demo's tariff tables from their CSV files, through the import kolvane-admin demo runs.
inline void carregaExemplo(BancoDados& db) {
    for (const QString& a : ArquivosCsvDaPasta(QStringLiteral(KOLVANE_SOURCE_DIR "/db/exemplo"))) {
        // The file name without its extension selects the table, and the result is dereferenced at
        // once, so a CSV added to the folder must carry the name of a known table. Rows are
        // appended, not replaced.
        const ResultadoImportacao r =
            ImportaCsv(db, *TabelaCsvPorNome(QFileInfo(a).completeBaseName()), a, ModoImportacao::Acrescenta);
        EXPECT_TRUE(r.gravou) << a.toStdString() << ": " << r.erro.toStdString();
    }
}

// The tables other schema files own, created here only when those files are not in the tree.
inline const char* TabelasDaSuite = R"(
CREATE TABLE IF NOT EXISTS sub_sistem (sub_ramal TEXT, sub_usuario TEXT);
CREATE TABLE IF NOT EXISTS agenda (age_codigo INTEGER, age_nome TEXT);
CREATE TABLE IF NOT EXISTS telefone (age_codigo INTEGER, tlf_numero TEXT);
)";

// Run this after the schema and TabelasDaSuite, since it also fills sub_sistem, agenda and
// telefone. Many rows overlap on purpose of the lookup: a number starting with 04832999 matches
// both '04832' (city 16721) and '04832999' (city 16500). Plan 2 starts later than plan 1 for the
// same carrier, plan 9 has plt_estado 0, and the '+10' of plan 7 sits in per_tipo2. Keep the codes
// consistent across tables: optarifa and percentual refer to plans by the text of plt_codigo, for
// example '7' for plan 7.
inline const char* DadosTarifa = R"(
INSERT INTO cidade (cid_codigo, cid_descri, ddd_codigo, cid_area, uf_codigo, setor, cid_capital) VALUES
 (16721, 'FLORIANOPOLIS', '048', '482', 'SC', '01', 1),
 (16500, 'SAO JOSE', '048', '482', 'SC', '01', 0),
 (16600, 'PALHOCA', '048', '482', 'SC', '01', 0),
 (14000, 'JOINVILLE', '047', '474', 'SC', '02', 0),
 (12000, 'CURITIBA', '041', '411', 'PR', '03', 1),
 (10000, 'SAO PAULO', '011', '111', 'SP', '04', 1);
INSERT INTO locais (cid_codigo, loc_codigo) VALUES (16721, 16600);
INSERT INTO conurba (cid_codigo, cnb_sigla) VALUES (16721, 'GFL'), (16500, 'GFL'), (16600, 'XYZ');
INSERT INTO prefixo (pre_prefix, pre_tipo, cid_codigo, pre_degrau, ope_codigo) VALUES
 ('04832', 'F', 16721, '', ''),
 ('04833', 'F', 16500, '', ''),
 ('04835', 'F', 16600, '', ''),
 ('0473', 'F', 12000, '', ''),
 ('047344', 'F', 14000, '', ''),
 ('01130', 'F', 10000, '', ''),
 ('04799', 'CA', 10000, 'C2', '31'),
 ('04891', 'CP', 16721, '', '31'),
 ('01191', 'CB', 10000, '', '31'),
 ('0119876', 'FX', 10000, '', ''),
 ('04830001234', 'F', 16721, 'D4', ''),
 ('04832999', 'F', 16500, '', '');
INSERT INTO prefgen (pfg_codigo, pfg_pref, pfg_area, pfg_tipo, pfg_ddd, uf_codigo, ope_codigo, setor) VALUES
 (900, '0419', '411', 'C', '41', 'PR', '31', '03'),
 (901, '0413', '411', 'F', '41', 'PR', '', '03'),
 (16600, '04839', '482', 'F', '48', 'SC', '', '01');
INSERT INTO matriz (mtz_areao, mtz_aread, mtz_degrau) VALUES
 ('482', '474', 'D2'), ('482', '411', 'D3'), ('482', '111', 'D4'), ('482', '482', 'D1');
INSERT INTO operadora (ope_codigo, ope_sigla, ope_descri, ope_fixo) VALUES
 ('21', 'LONGA', 'LONGA DISTANCIA', 1), ('14', 'TEL14', 'TELEFONICA 14', 1),
 ('31', 'MOV31 ', 'MOVEL 31', 0), ('41', 'CEL41', 'CELULAR 41', 0);
INSERT INTO tronco (tro_codigo, tro_descri, tro_celular, ope_codigo, tro_tipo, tro_rotas, tro_nutilope) VALUES
 ('01', 'FIXO', 0, '21', '1', ' 0;00 ', 1),
 ('02', 'FIXO 2', 0, '00', '0', '9', 0),
 ('05', 'CELULAR', 1, '41', '0', '', 0),
 ('7', 'CELULAR 7', 1, '41', '0', '', 0),
 ('47', 'FORA', 1, '99', '1', '', 0),
 ('x', 'RUIM', 1, '99', '1', '', 0);
INSERT INTO feriado (fer_data, fer_descri) VALUES ('2026-12-25', 'NATAL'), ('2027-01-01', 'ANO NOVO');
INSERT INTO excecao (numero) VALUES ('1058');
INSERT INTO numesp (nes_numero, nes_codigo, nes_descri, nes_valor, nes_tarifa, nes_nopera) VALUES
 ('190', 5, 'POLICIA', 0, '1', 1),
 ('102', 6, 'AUXILIO A LISTA', 0.5, '0', 0),
 ('103', 8, 'SERVICO 103', 0.5, '1', 0),
 ('10315', 9, 'SERVICO 10315', 2, '1', 0);
INSERT INTO sub_sistem (sub_ramal, sub_usuario) VALUES ('2001', 'RAMAL DO ANEXO'), ('2002', '');
INSERT INTO agenda (age_codigo, age_nome) VALUES (31, 'CLIENTE BOM');
INSERT INTO telefone (age_codigo, tlf_numero) VALUES (30, '4832220000'), (31, '4832220000');
INSERT INTO filial (fil_codigo, fil_descricao, fil_prefixo, fil_faixaini, fil_faixafim) VALUES
 (3, 'FILIAL NORTE', '77', '100', '199');
INSERT INTO pais (pai_codigo, pai_descri) VALUES (1, 'ESTADOS UNIDOS');
INSERT INTO prefixoint (pai_codigo, pi_prefixo, pi_subpref) VALUES (1, '001', 0), (1, '0011305', 1);
INSERT INTO grupoint (pai_codigo, ope_codigo, plt_codigo, gr_tipo, gr_ngrupo) VALUES
 (1, '21', '001', 1, 'G1'), (1, '21', '001', 2, 'G1M');
INSERT INTO planotar (ope_codigo, plt_codigo, plt_descri, plt_estado, plt_habili, plt_celular, plt_basico,
 plt_inivig, plt_ativac, plt_fimvig, plt_descon, plt_nomdll) VALUES
 ('21', 1, 'BASICO ANTIGO', 1, 1, 0, 1, '2020-01-01', NULL, NULL, 0, 'PLANOEX.DLL'),
 ('21', 2, 'BASICO NOVO', 1, 1, 0, 1, '2021-01-01', NULL, NULL, 0, 'PLANOEX.DLL'),
 ('21', 7, 'MOVEL DESCONTO', 1, 1, 0, 0, NULL, '2020-01-01', '2999-12-31', 1, 'PLANOEX.DLL'),
 ('21', 8, 'TRONCO CELULAR', 1, 1, 1, 0, NULL, '2020-01-01', '2999-12-31', 0, 'PLANOEX.DLL'),
 ('21', 9, 'DESLIGADO', 0, 1, 0, 0, NULL, '2020-01-01', '2999-12-31', 0, 'PLANOEX.DLL'),
 ('14', 10, 'BASICO 14', 1, 1, 0, 1, '2020-01-01', NULL, NULL, 0, 'PLANOECO.DLL'),
 ('14', 100, 'PLANO 100', 1, 1, 0, 0, NULL, '2020-01-01', '2999-12-31', 0, 'PLANOECO.DLL');
INSERT INTO optarifa (ope_codigo, plt_codigo, opt_sequen, opt_vigen, opt_contro, opt_descri, opt_tipo, opt_dados) VALUES
 ('21', '1', 1, '2020-01-01', 0, 'L9', 0, '0,10/0,05'),
 ('21', '1', 2, '2020-01-01', 0, 'D1', 1, '0,20/0,10'),
 ('21', '1', 3, '2020-01-01', 0, 'G1', 3, '3,00/2,00'),
 ('21', '1', 4, '2020-01-01', 0, 'G1M', 9, '4,00/3,00'),
 ('21', '2', 1, '2021-01-01', 0, 'L9', 0, '0,12/0,06'),
 ('21', '2', 2, '2021-01-01', 0, 'DC', 1, '0,15/0,08'),
 ('21', '2', 3, '2021-01-01', 0, 'D1', 1, '0,30/0,15'),
 ('21', '2', 4, '2021-01-01', 0, 'D2', 1, '0,40/0,20'),
 ('21', '2', 5, '2021-01-01', 0, 'D3', 1, '0,50/0,25'),
 ('21', '2', 6, '2021-01-01', 0, 'D4', 1, '0,60/0,30/1,00'),
 ('21', '2', 7, '2021-01-01', 0, 'C1', 2, '0,70/0,35'),
 ('21', '2', 8, '2021-01-01', 1, 'D1', 1, '9,99'),
 ('21', '7', 1, '2020-01-01', 0, 'C1', 2, '1,00/0,50'),
 ('21', '7', 2, '2020-01-01', 0, 'C2', 2, '2,00/1,00'),
 ('21', '7', 3, '2020-01-01', 0, 'C3', 2, '3,00/1,50'),
 ('21', '8', 1, '2020-01-01', 0, 'C1', 2, '0,80'),
 ('21', '8', 2, '2020-01-01', 0, 'C2', 2, '0,90'),
 ('21', '8', 3, '2020-01-01', 0, 'C3', 2, '1,10'),
 ('14', '10', 1, '2020-01-01', 0, 'BASE', 1, '1,00'),
 ('14', '10', 2, '2020-01-01', 0, 'BASE', 2, '1,00'),
 ('14', '100', 1, '2020-01-01', 0, 'CEM', 1, '1,00'),
 ('14', '100', 2, '2020-01-01', 0, 'CEM', 2, '1,00');
INSERT INTO percentual (ope_codigo, plt_codigo, per_tipo0, per_tipo1, per_tipo2, per_tipo3, per_tipo4, per_tipo5,
 per_tipo6, per_tipo7, per_tipo8, per_tipo9) VALUES ('21', '7', '', '', '+10', '', '', '', '', '', '', '');
)";

// Used as a member or base of a test's own setup. An empty connection string selects SQLite, so
// the same checks can run on both engines.
class BaseTarifa {
public:
    // SQLite in the temporary folder, or PostgreSQL in the given schema (dropped first).
    explicit BaseTarifa(const QString& conexaoPg = {},
                        const QString& esquema = QStringLiteral("tariff_teste")) {
        // Installed before the connection, so a prompt raised during the set-up goes to the script
        // and does not wait for a person.
        instalaServicoAviso(&avisos);
        ConfigBanco cfg;
        if (!conexaoPg.isEmpty()) {
            cfg.motor = MotorBanco::PostgreSQL;
            cfg.conexao = conexaoPg;
            cfg.esquemaDados = esquema;
        }
        QString erro;
        conectado = c.db.conecta(Base::Dados, cfg, &erro);
        EXPECT_TRUE(conectado) << erro.toStdString();
        // A constructor cannot use a fatal assertion, so the failure is recorded and the set-up
        // stops here, without tables or libraries. Check conectado before going on.
        if (!conectado)
            return;
        if (!conexaoPg.isEmpty()) {
            // The order matters: notices are silenced before the drop that may cause them, the old
            // schema goes with everything left in it by an earlier run, and a new empty one is
            // made. The name is pasted into the SQL because identifiers cannot be bound as values,
            // so it must be a plain identifier.
            QSqlQuery q(c.db.conexao(Base::Dados));
            q.exec(QStringLiteral("SET client_min_messages TO warning"));
            q.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(esquema));
            q.exec(QStringLiteral("CREATE SCHEMA %1").arg(esquema));
            // The tables in the scripts below are named without a schema, so this path decides
            // where they are created and found.
            q.exec(QStringLiteral("SET search_path TO %1").arg(esquema));
        }
        const QString motor = conexaoPg.isEmpty() ? QStringLiteral("sqlite") : QStringLiteral("postgresql");
        // The general schema runs before the tariff one, from db/sqlite or db/postgresql according
        // to the engine.
        for (const QString& arq : {QStringLiteral("dados_suite.sql"), QStringLiteral("dados_tarifas.sql")}) {
            const QString texto = leTexto(QStringLiteral(KOLVANE_SOURCE_DIR "/db/%1/%2").arg(motor, arq));
            if (!texto.isEmpty())
                script(texto);
        }
        // Comes after the schema files because of IF NOT EXISTS: where a file has already created
        // agenda, say, its full definition stays, and the short one here is ignored.
        script(QString::fromUtf8(TabelasDaSuite));
        // The libraries must be in the program folder, which is the temporary one. The plan rows
        // name PLANOEX.DLL and PLANOECO.DLL, while the files on disk end in .so. The result of the
        // copy is not looked at, so a library that was not built shows up later, when a price is
        // asked of it.
        for (const char* lib : {"PLANOEX.so", "PLANOECO.so", "PLANORUIM.so", "PLANOSEM.so"})
            QFile::copy(pastaBinarios() + QLatin1Char('/') + QLatin1String(lib),
                        pasta.caminho(QLatin1String(lib)));
        // These four must agree with DadosTarifa: city 16721 is the FLORIANOPOLIS row, with code
        // 048 and area 482, and 21 is the carrier that owns plans 1, 2 and 7 to 9.
        c.cfg.CodigoCidade = QStringLiteral("16721");
        c.cfg.DDD = QStringLiteral("048");
        c.cfg.Area = QStringLiteral("482");
        c.cfg.Operadora = QStringLiteral("21");
    }
    ~BaseTarifa() {
        // Releases the tariff data while the collector, the database and the folder with the
        // libraries still exist, as members are destroyed after this body.
        LiberaTarifacao(c);
        instalaServicoAviso(nullptr);
    }

    // A failing script marks the test as failed and shows the database's message, but the caller
    // carries on.
    void script(const QString& texto) {
        QString erro;
        EXPECT_TRUE(c.db.executaScript(Base::Dados, texto, &erro)) << erro.toStdString();
    }
    // For single statements with bound values, typically to change a row between checks.
    void sql(const QString& texto, const QVariantList& valores = {}) {
        QString erro;
        EXPECT_TRUE(c.db.executa(Base::Dados, texto, valores, &erro)) << erro.toStdString();
    }
    // The inserts are plain, so call it once per base; a second call would add the same rows again
    // or fail on a key.
    void dados() { script(QString::fromUtf8(DadosTarifa)); }
    void exemplo() { carregaExemplo(c.db); }
    // Data and a start-up load.
    void carrega() {
        // The rows go in before the load, so that the load finds them. The assertion leaves this
        // method only: after a failed load the calling test still continues unless it checks for
        // that.
        dados();
        ASSERT_TRUE(CarregaTarifacao(c));
    }

    // The defaults describe an ordinary two-minute call on trunk 01 with carrier 21, at 10:00 on
    // Wednesday 16 December 2026, which is not one of the holidays in DadosTarifa. A test
    // therefore names just what it varies. Fields not set here keep the defaults of CallRecord.
    CallRecord chamada(const QString& numero, const QString& operadora = QStringLiteral("21"),
                       const QString& tronco = QStringLiteral("01"),
                       const QString& dura = QStringLiteral("00:02:00"),
                       const QString& hora = QStringLiteral("10:00:00"), QDate data = QDate(2026, 12, 16)) {
        CallRecord r;
        r.ntarifa = numero;
        r.opera = operadora;
        r.tronco = tronco;
        r.dura = dura;
        r.hora = hora;
        r.data = data;
        return r;
    }

    // The order of these members matters. The folder is installed before the collector is built
    // and, since destruction runs backwards, is removed after the collector and its database
    // connection are gone.
    PastaTemporaria pasta;
    AvisoRoteirizado avisos;
    Coletor c;
    bool conectado = false;
};

} // namespace kolvane::teste
