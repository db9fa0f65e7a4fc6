/*
 * Sets up the state that the identification tests share and tears it down in a fixed order. Tests
 * store calls with chamada(), add entries and numbers with agenda() and telefone(), and then look
 * at the grid, the window or LIGTMP. The agenda module is optional: a test that needs it copies
 * one in with moduloAgenda() and reads the calls it received with chamadasAgenda().
 */
#pragma once
// A collector on a temporary program folder with the suite's tables, LIGTMP, a day of calls
// stored through the real store, and the real identification window offscreen.
#include "collector/identification/identificacao.h"
#include "collector/identification/identificacao_hooks.h"
#include "collector/identification/ui/form_assina.h"
#include "collector/records/armazenamento.h"
#include "collector/records/ligtmp.h"
#include "collector/shell/coletor.h"
#include "collector/shell/sessao.h"
#include "platform/aviso.h"
#include "platform/banco_dados_esquema.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>
#include <memory>
#include <QCoreApplication>
#include <QFile>
#include <QMainWindow>

namespace kolvane::teste {

class Identificacao : public ::testing::Test {
protected:
    void SetUp() override {
        pasta.escreve("TARVEL.INI", "[Parametros Gerais]\nELocal=1\n[Localidade]\nOperadora=21\n");
        ConectaBancos(c);
        QString erro;
        ASSERT_TRUE(aplicaEsquemas(c.db, QStringLiteral(KOLVANE_SOURCE_DIR "/db"), &erro))
            << qPrintable(erro);
        ASSERT_TRUE(CriaLigTmp(c));
        instalaServicoAviso(&aviso);
        principal.resize(900, 500);
        janela = std::make_unique<TFormaAssina>(c, &principal, [this](bool m) { menuMarcado = m; });
    }
    void TearDown() override {
        // The window goes first, while the collector and the module it may use are still there.
        // The notice service is removed last, since it points to a member of this fixture.
        janela.reset();
        DescarregaAgenda(c);
        instalaServicoAviso(nullptr);
    }
    // Stores one call through the real store; returns its grid row.
    int chamada(const QString& numero, bool entrada, int tipo = -1, const QString& tronco = "01") {
        CallRecord r;
        r.data = pasta.relogio.agora().date();
        r.hora = QStringLiteral("10:00:00");
        r.tronco = tronco;
        r.ramal = QStringLiteral("201");
        r.ndisc = numero;
        r.dura = QStringLiteral("00:01:00");
        // An explicit tipo wins, even 0; the default -1 picks 58 for an incoming call and 7 for an
        // outgoing one.
        r.tipo = uint8_t(tipo >= 0 ? tipo : (entrada ? 58 : 7));
        return ArmazenaLigTmp(c, r).linha;
    }
    void agenda(int codigo, const QString& nome, bool mostra = true, int grupo = 0) {
        // The address fields are fixed, and the look-up test compares against these same values. A
        // false mostra makes the entry hidden.
        ASSERT_TRUE(c.db.executa(
            Base::Dados,
            "INSERT INTO agenda (age_codigo, age_nome, age_kolvsh, age_rua, age_cidade, age_cep, "
            "age_email, age_contat, gru_codigo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {codigo, nome, mostra, "Rua A, 10", "Florianópolis", "88000-000", "a@b.c", "Ana", grupo}));
    }
    void telefone(int codigo, const QString& numero) {
        // Numbers hang on the entry by age_codigo, so one entry can have several.
        ASSERT_TRUE(c.db.executa(Base::Dados, "INSERT INTO telefone (age_codigo, tlf_numero) VALUES (?, ?)",
                                 {codigo, numero}));
    }
    // Puts a stand-in agenda module (AGENDA.so or AGENDASEM.so) into the program folder as AGENDA.so.
    void moduloAgenda(const QString& arquivo = "AGENDA.so") {
        const QString origem =
            qEnvironmentVariable("KOLVANE_BIN_DIR", QCoreApplication::applicationDirPath()) +
            QLatin1Char('/') + arquivo;
        // QFile::copy does not overwrite, so a test can install one module at most.
        ASSERT_TRUE(QFile::copy(origem, pasta.caminho("AGENDA.so"))) << qPrintable(origem);
    }
    QString chamadasAgenda() const { return QString::fromUtf8(pasta.le("AGENDA-CHAMADAS.TXT")); }
    QString destinoLigTmp(int sequen) {
        QSqlQuery q =
            c.db.consulta(Base::Dados, "SELECT DESTINO, CODAGE FROM LIGTMP WHERE SEQUEN = ?", {sequen});
        // Name and code in one string, such as "Padaria/31"; empty when the row does not exist.
        return q.next() ? q.value(0).toString().trimmed() + "/" + q.value(1).toString() : QString();
    }

    PastaTemporaria pasta;
    AvisoRoteirizado aviso;
    Coletor c;
    QMainWindow principal;
    // Declared after the collector and the main window it is given, so it is destroyed before
    // them.
    std::unique_ptr<TFormaAssina> janela;
    bool menuMarcado = false;
};

} // namespace kolvane::teste
