// The configuration dialog, the password dialog and the calls-view panel, driven through the real
// main window offscreen, with the scripted prompt service answering the prompts.
#include "collector/core/carrega_configuracao.h"
#include "collector/core/senhas.h"
#include "collector/identification/identificacao.h"
#include "collector/identification/identificacao_hooks.h"
#include "collector/identification/ui/form_assina.h"
#include "collector/shell/ciclo.h"
#include "collector/shell/configura_programa.h"
#include "collector/shell/sessao.h"
#include "collector/shell/ui/form_config.h"
#include "collector/shell/ui/form_recebe.h"
#include "collector/shell/ui/form_senhas.h"
#include "dialogo_aberto.h"
#include "platform/banco_dados_esquema.h"
#include "support/pasta_temporaria.h"
#include "support/vista_gravada.h"

#include <gtest/gtest.h>
#include <memory>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// The index follows the SELECT order: 0 is the viewing password, 1 the configuration one, 2 the
// closing one. Just the first row is read. "?" means the stored text did not decode and "sem
// linha" that the table is empty, so a failed comparison tells the two cases apart.
QString senhaGravada(Coletor& c, int coluna) {
    QSqlQuery q = c.db.consulta(Base::Dados, "SELECT KOL_SENLIG, KOL_SENCFG, KOL_SENFIM FROM acessotv");
    return q.next() ? DecodificaSenha(q.value(coluna).toString()).value_or("?") : QString("sem linha");
}

// The window owns the Coletor that the tests work on. Members are destroyed in reverse order of
// declaration, so vigia stops its timer first and pasta goes last, after whatever used its files.
class DialogoConfig : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the window exists, so that the autostart entry written by these tests lands
        // in the temporary folder and not in the configuration of the user running them.
        qputenv("XDG_CONFIG_HOME", pasta.caminho("config").toUtf8());
        pasta.escreve("TARVEL.INI",
                      "[Parametros Gerais]\nELocal=1\n[Localidade]\nOperadora=21\n[Comunicacao]\n"
                      "Serial=COM3\nModelo=Hesto 2\nIntervalo=05 seg\n[Bilhetagem]\nOriginada=1\n"
                      "Recebida=1\n");
        motor = std::make_unique<Motor>();
        janela = std::make_unique<TFormRecebe>(*motor);
        // The schemas are applied through the connections opened here, so this call comes first. A
        // failed ASSERT leaves SetUp, and googletest then skips the test body but still runs
        // TearDown.
        ConectaBancos(c());
        QString erro;
        ASSERT_TRUE(aplicaEsquemas(c().db, QStringLiteral(KOLVANE_SOURCE_DIR "/db"), &erro))
            << qPrintable(erro);
        // With no protection on any of the three, ConfiguraPrograma opens its dialog without
        // asking for a password. Tests that need one call senhas again.
        senhas(SemProtecao, SemProtecao, SemProtecao);
    }
    void TearDown() override {
        janela->RemoveConfirmacaoFechamento();
        // The window was built on *motor, so it has to go before the engine does.
        janela.reset();
        motor.reset();
        qunsetenv("XDG_CONFIG_HOME");
    }
    Coletor& c() { return janela->coletor(); }
    // Leaves exactly one row, encoded, in the order viewing, configuration, closing. The copies in
    // c().cfg are filled by CarregaConfiguracao, so call this before emExecucao or the old
    // passwords stay in force.
    void senhas(const QString& lig, const QString& cfg, const QString& fim) {
        ASSERT_TRUE(c().db.executa(Base::Dados, "DELETE FROM acessotv"));
        ASSERT_TRUE(c().db.executa(Base::Dados, "INSERT INTO acessotv VALUES (?, ?, ?)",
                                   {CodificaSenha(lig), CodificaSenha(cfg), CodificaSenha(fim)}));
    }
    // The collector as after its start-up, with the model the exchange reported.
    void emExecucao(bool conectado = true) {
        // The loads come first, so that they cannot replace the state set by hand below. Tests
        // later look for the 12 in ModeloPABX to see that closing the dialog did not lose it.
        CarregaConfiguracao(c());
        LeOpcoesBilhetagem(c());
        c().est.ContagemInicio = 0;
        c().est.EnlaceAtivo = conectado;
        c().cfg.ModeloPABX = 12;
    }
    // A caption alone is not taken as enough: the action must also be checkable for a tray entry
    // and not checkable for a window one. The first match is returned, or null when no action has
    // that caption.
    QAction* acao(const QString& texto, bool naBandeja) {
        for (QAction* a : janela->findChildren<QAction*>())
            if (a->text() == texto && a->isCheckable() == naBandeja)
                return a;
        return nullptr;
    }
    // Reads the stored setting through Tarvel(), so a test can check what was written apart from
    // what c().cfg holds in memory.
    QString ini(const QString& secao, const QString& chave) { return Tarvel().leTexto(secao, chave); }

    PastaTemporaria pasta;
    AvisoInstalado aviso;
    std::unique_ptr<Motor> motor;
    std::unique_ptr<TFormRecebe> janela;
    Vigia vigia;
};

} // namespace

// ConfiguraPrograma does not return until the dialog closes. The lambda runs meanwhile, from the
// Vigia timer inside the modal loop, and hands its findings out through captured locals.
TEST_F(DialogoConfig, onlyANewIntervalReloadsWithoutReconnecting) {
    emExecucao();
    bool marcadaDentro = false;
    vigia.quandoAbrir<TFormConfig>([&](TFormConfig& d) {
        // Sampled while the dialog is open, because the tray entry is ticked just for that time;
        // the check after the call expects it unticked.
        marcadaDentro = acao("Configurar programa de comunicação", true)->isChecked();
        EXPECT_EQ(d.Edit2->text(), "Hesto 2");
        EXPECT_EQ(d.ComboBox2->currentText(), "COM3");
        EXPECT_TRUE(d.Cancelar->isEnabled());
        // This has to return at once. If it opened another modal dialog, the lines below would not
        // run and the test would hang here.
        acao("&Configurar", false)->trigger(); // a second "Configurar" only raises the dialog
        d.ComboBox3->setCurrentText("30 seg");
        d.Ok->click();
    });
    ConfiguraPrograma(c());
    EXPECT_EQ(vigia.vezes, 1);
    EXPECT_TRUE(marcadaDentro);
    EXPECT_FALSE(acao("Configurar programa de comunicação", true)->isChecked());
    EXPECT_FALSE(c().est.PedidoConfigurar);
    ASSERT_EQ(aviso.aviso.perguntas.size(), 1); // no password asked; the autostart question
    EXPECT_EQ(aviso.aviso.perguntas[0].titulo, "Confirmação");
    EXPECT_EQ(ini("Comunicacao", "Intervalo"), "30 seg");
    // The interval is held in counts of 20 to the second, so "30 seg" becomes 600.
    EXPECT_EQ(c().cfg.IntervaloColeta, 30 * 20);
    // Still the 0 set by emExecucao: with port and model unchanged, the start-up sequence is not
    // run again. Compare the 2 expected after a new port.
    EXPECT_EQ(c().est.ContagemInicio, 0);
    EXPECT_EQ(c().cfg.ModeloPABX, 12); // the model learned from the exchange is kept
    EXPECT_FALSE(c().enlace.ReprogramarBilhetagem);
    // Both timers must be on when ConfiguraPrograma returns. The path that is refused for a wrong
    // password checks the same.
    EXPECT_TRUE(c().est.TimerGeralAtivo);
    EXPECT_TRUE(c().est.TimerIDAssAtivo);
    EXPECT_FALSE(AutoInicioAtivo()); // the question's default is "Não"
}

TEST_F(DialogoConfig, aNewPortRunsTheStartupSequenceAgainAndAutostartIsWritten) {
    emExecucao();
    // One answer is enough, since no password is set and the autostart question is the only one
    // asked.
    aviso.aviso.respostas << Resposta::Sim; // "Deseja que ... seja executado ?"
    vigia.quandoAbrir<TFormConfig>([&](TFormConfig& d) {
        // On a combo box that is not editable, setCurrentText selects only an item already in the
        // list, so the device is added first.
        d.ComboBox2->addItem("/dev/ttyUSB0");
        d.ComboBox2->setCurrentText("/dev/ttyUSB0");
        d.CheckBox(7)->setChecked(false); // "Registrar ligações originadas"
        d.Ok->click();
    });
    ConfiguraPrograma(c());
    EXPECT_EQ(ini("Comunicacao", "Serial"), "/dev/ttyUSB0");
    // The port went from COM3 to /dev/ttyUSB0, which sends the count from 0 to 2 and so starts the
    // sequence over.
    EXPECT_EQ(c().est.ContagemInicio, 2);
    EXPECT_TRUE(c().enlace.ReprogramarBilhetagem); // programmed once the link is up again
    EXPECT_EQ(ini("Bilhetagem", "Originada"), "0");
    EXPECT_EQ(ini("Comunicacao", "Iniciar"), "1");
    ASSERT_TRUE(AutoInicioAtivo());
    // Read from under the XDG_CONFIG_HOME set in SetUp. The data folder is passed in quotes, so a
    // path with spaces remains a single argument.
    const QString entrada = QString::fromUtf8(pasta.le("config/autostart/kolvane.desktop"));
    EXPECT_TRUE(entrada.contains("--home \"" + pasta.caminho() + "\"")) << qPrintable(entrada);
    // Turning autostart off has to undo the entry that the answer created.
    ASSERT_TRUE(DefineAutoInicio(false));
    EXPECT_FALSE(AutoInicioAtivo());
}

TEST_F(DialogoConfig, cancelWritesNothingAndReprogramsNothing) {
    emExecucao();
    // Raised beforehand so that the check below means something: cancelling must clear a request
    // already pending, not merely avoid making one.
    c().enlace.ReprogramarBilhetagem = true;
    // The whole file is compared byte for byte, so even rewriting the same values in another
    // layout would fail.
    const QByteArray antes = pasta.le("TARVEL.INI");
    vigia.quandoAbrir<TFormConfig>([&](TFormConfig& d) {
        d.CheckBox(8)->setChecked(false);
        d.ComboBox3->setCurrentText("1 hora");
        d.Cancelar->click();
    });
    ConfiguraPrograma(c());
    EXPECT_EQ(vigia.vezes, 1);
    EXPECT_EQ(pasta.le("TARVEL.INI"), antes);
    EXPECT_FALSE(c().enlace.ReprogramarBilhetagem);
    EXPECT_EQ(c().est.ContagemInicio, 0);
    EXPECT_EQ(c().cfg.ModeloPABX, 12);
}

TEST_F(DialogoConfig, configurationPasswordIsAskedAndAWrongOneOpensNothing) {
    // The outer spaces are dropped while the inner space and the accents count: "  cfg çã  " is
    // matched by "cfg çã", and "cfg" alone is refused.
    senhas(SemProtecao, "  cfg çã  ", SemProtecao);
    emExecucao();
    vigia.quandoAbrir<TFormConfig>([](TFormConfig& d) { d.Cancelar->click(); });
    aviso.aviso.respostas << Resposta::Ok;
    aviso.aviso.senhas << "cfg"
                       << "cfg çã";
    ConfiguraPrograma(c());
    EXPECT_EQ(vigia.vezes, 1);
    // Cancelling the dialog skips the autostart question, which leaves the password request and
    // the refusal as the two entries.
    ASSERT_EQ(aviso.aviso.perguntas.size(), 2);
    EXPECT_EQ(aviso.aviso.perguntas[0].texto,
              "Para acessar as configurações do programa\rinforme a senha para configuração.");
    EXPECT_EQ(aviso.aviso.perguntas[0].rotuloSenha, "Senha para configuração");
    EXPECT_EQ(aviso.aviso.perguntas[0].rotulos, (QStringList{"&Cancela", "&Ok"}));
    EXPECT_EQ(aviso.aviso.perguntas[1].texto, "Senha incorreta");

    aviso.aviso.perguntas.clear();
    aviso.aviso.respostas << Resposta::Ok;
    aviso.aviso.senhas << "errada";
    // Arming the watch again sets vezes back to 0, so the count below belongs to this second run
    // alone. The handler stays ready to cancel, so a dialog opened by mistake fails the test
    // instead of blocking it.
    vigia.quandoAbrir<TFormConfig>([](TFormConfig& d) { d.Cancelar->click(); });
    ConfiguraPrograma(c());
    EXPECT_EQ(vigia.vezes, 0);
    EXPECT_TRUE(c().est.TimerGeralAtivo);
    EXPECT_TRUE(c().est.TimerIDAssAtivo);
    EXPECT_FALSE(acao("Configurar programa de comunicação", true)->isChecked());
}

TEST_F(DialogoConfig, shortGeneralPasswordKeepsTheDialogOpen) {
    // Replaces the file from SetUp and must come before emExecucao, which loads it. "Jalde 3" is
    // shown by the dialog under its family name, "Jalde 3 ou Jalde 4".
    pasta.escreve("TARVEL.INI", "[Parametros Gerais]\nELocal=1\n[Localidade]\nOperadora=21\n[Comunicacao]\n"
                                "Serial=COM3\nModelo=Jalde 3\nZUNI=1\nIP=10.0.0.5\n");
    emExecucao();
    int erros = 0;
    vigia.quandoAbrir<TFormConfig>([&](TFormConfig& d) {
        EXPECT_EQ(d.Edit2->text(), "Jalde 3 ou Jalde 4");
        EXPECT_TRUE(d.RadioButton2->isChecked());
        EXPECT_EQ(d.RadioButton2->text(), "Utiliza comunicação através da interface ZUNI B");
        EXPECT_FALSE(d.ComboBox3->isVisibleTo(&d)); // the Jalde 3/4 family has no interval
        EXPECT_TRUE(d.CheckBox(15)->isVisibleTo(&d));
        d.MaskEdit1->setText("12");
        d.Ok->click();
        // Counted between the two clicks on Ok, so the one error expected comes from the two-digit
        // password "12".
        for (const PedidoAviso& p : aviso.aviso.perguntas)
            erros += p.texto == "A senha geral do PABX deve possuir 3 digitos.";
        EXPECT_TRUE(d.isVisible());
        d.MaskEdit1->setText("123");
        d.umIPEdit1->setText("10.0.0.9");
        d.Ok->click();
    });
    ConfiguraPrograma(c());
    EXPECT_EQ(erros, 1);
    // Each digit is stored as the decimal code of its character: in "123" the "1" becomes 49 and
    // the "3" becomes 51.
    EXPECT_EQ(ini("Comunicacao", "SZUNI01"), "49");
    EXPECT_EQ(ini("Comunicacao", "SZUNI03"), "51");
    EXPECT_EQ(c().est.ContagemInicio, 2); // the address changed
}

TEST_F(DialogoConfig, controlsOfferedByModel) {
    // One row for each model, with the controls it should offer. Brenta-2, for instance, has an
    // interval and recording of originated calls but no unanswered calls, collect-call option or
    // CTI link.
    struct Caso {
        const char* modelo;
        bool intervalo, originada, naoAtendida, ramais, recebidas, cobrar, cti;
    } casos[] = {
        {"Arvo 2", false, false, false, false, false, false, false},
        {"Brenta-2", true, true, false, true, true, false, false},
        {"Hesto 2", true, true, true, true, true, false, false},
        {"Jalde 1 ou Jalde 2", true, true, true, true, true, true, true},
        {"Jalde 3", false, true, true, true, true, true, true},
    };
    for (const Caso& k : casos) {
        // Only the model is written, so the other keys are missing and the defaults checked
        // further down apply to each row.
        pasta.escreve("TARVEL.INI", QByteArray("[Comunicacao]\nModelo=") + k.modelo + "\n");
        // The dialog takes the model from the file just written, with no CarregaConfiguracao in
        // between. It is not shown, so the checks use isVisibleTo, since isVisible is false for
        // the children of a hidden window.
        TFormConfig d(c(), {"/dev/ttyS0", "/dev/ttyS1"});
        EXPECT_EQ(d.ComboBox3->isVisibleTo(&d), k.intervalo) << k.modelo;
        EXPECT_EQ(d.CheckBox(7)->isVisibleTo(&d), k.originada) << k.modelo;
        EXPECT_EQ(d.CheckBox(9)->isVisibleTo(&d), k.naoAtendida) << k.modelo;
        EXPECT_EQ(d.CheckBox(12)->isVisibleTo(&d), k.ramais) << k.modelo;
        EXPECT_EQ(d.CheckBox(14)->isVisibleTo(&d), k.recebidas) << k.modelo;
        EXPECT_EQ(d.CheckBox(15)->isVisibleTo(&d), k.cobrar) << k.modelo;
        EXPECT_EQ(d.RadioButton2->isVisibleTo(&d), k.cti) << k.modelo;
        // The dialog's own defaults when the keys are missing.
        EXPECT_TRUE(d.CheckBox(7)->isChecked());
        EXPECT_TRUE(d.CheckBox(8)->isChecked());
        EXPECT_FALSE(d.CheckBox(9)->isChecked());
        EXPECT_TRUE(d.CheckBox(5)->isChecked());
        EXPECT_FALSE(d.CheckBox(6)->isChecked());
        EXPECT_EQ(d.umIPEdit1->text(), "127.0.0.1");
        EXPECT_EQ(d.MaskEdit2->text(), "2000");
        EXPECT_EQ(d.ComboBox2->currentText(), "COM2");
        // Unticking the export also unticks and disables the per-extension files.
        d.CheckBox(3)->setChecked(true);
        // Ticked before the export is unticked, otherwise there would be nothing for that step to
        // clear.
        d.CheckBox(4)->setChecked(true);
        d.CheckBox(3)->setChecked(false);
        EXPECT_FALSE(d.CheckBox(4)->isChecked());
        EXPECT_FALSE(d.CheckBox(4)->isEnabled());
    }
}

TEST(ListaPortas, mappedNamesDefaultNamesAndDevicesSorted) {
    PastaTemporaria pasta;
    pasta.escreve("TARVEL.INI", "[Portas Seriais]\nCOM4=/dev/ttyUSB0\n");
    // /dev/ttyUSB0 appears as COM4 through the mapping, /dev/ttyS0 and /dev/ttyS2 as COM1 and COM3
    // by default, and /dev/ttyS12 and /dev/ttyACM0 keep their device names. COM2 has no device
    // here but is listed because it is the current port.
    EXPECT_EQ(ListaPortas({"/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyS2", "/dev/ttyACM0", "/dev/ttyS12"},
                          Tarvel(), "COM2"),
              (QStringList{"/dev/ttyACM0", "/dev/ttyS12", "COM1", "COM2", "COM3", "COM4"}));
    // With no device found, the current port is still offered, so the configured choice is not
    // lost from the list.
    EXPECT_EQ(ListaPortas({}, Tarvel(), "/dev/pts/3"), QStringList{"/dev/pts/3"});
}

TEST_F(DialogoConfig, emptyingTheThreePasswordsStoresNoProtectionForEach) {
    senhas("ver", "cfg", "fim");
    emExecucao();
    aviso.aviso.respostas << Resposta::Ok;
    aviso.aviso.senhas << "cfg";
    // A second watch is needed because the password dialog opens while the first one's handler is
    // running; arming vigia again would reset its count and disconnect that handler.
    Vigia vigiaSenhas;
    vigia.quandoAbrir<TFormConfig>([&](TFormConfig& d) {
        vigiaSenhas.quandoAbrir<TFormSenhas>([](TFormSenhas& s) {
            EXPECT_EQ(s.Ligacoes->text(), "ver");
            s.Ligacoes->clear();
            s.Configuracao->clear();
            // Spaces alone count as empty, so this field ends as SemProtecao like the two that are
            // cleared.
            s.Encerramento->setText("   ");
            for (QPushButton* b : s.findChildren<QPushButton*>())
                if (b->text() == "&Ok")
                    b->click();
        });
        // Blocks in a nested modal loop until the password dialog closes, which is why its watch
        // is armed first.
        d.Senhas->click();
        // Cancelling the configuration does not take the passwords back: the Ok of their own
        // dialog has already stored them.
        d.Cancelar->click();
    });
    ConfiguraPrograma(c());
    EXPECT_EQ(vigiaSenhas.vezes, 1);
    for (int coluna = 0; coluna < 3; ++coluna)
        EXPECT_EQ(senhaGravada(c(), coluna), SemProtecao) << coluna;
    EXPECT_EQ(c().cfg.SenhaLigacoes, SemProtecao);
    EXPECT_EQ(c().cfg.SenhaConfiguracao, SemProtecao);
    EXPECT_EQ(c().cfg.SenhaEncerramento, SemProtecao);
}

TEST_F(DialogoConfig, passwordsAreStoredWhateverTheTableHolds) {
    // linhas is the number of rows in the table beforehand. Outer spaces are removed and the text
    // is cut at 20 characters, so the 30 typed in the last case end at "t".
    struct Caso {
        int linhas;
        const char* digitada;
        const char* gravada;
    } casos[] = {
        {0, "nova", "nova"},
        {1, "  com espaço ", "com espaço"},
        {2, "çãõ€ñ", "çãõ€ñ"},
        {1, "abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrst"},
    };
    for (const Caso& k : casos) {
        ASSERT_TRUE(c().db.executa(Base::Dados, "DELETE FROM acessotv"));
        for (int i = 0; i < k.linhas; ++i)
            ASSERT_TRUE(c().db.executa(Base::Dados, "INSERT INTO acessotv VALUES ('', '', '')"));
        const QString digitada = QString::fromUtf8(k.digitada);
        ASSERT_TRUE(GravaSenhas(c(), digitada, "", digitada));
        QSqlQuery q = c().db.consulta(Base::Dados, "SELECT KOL_SENLIG, KOL_SENCFG, KOL_SENFIM FROM acessotv");
        int n = 0;
        while (q.next()) {
            ++n;
            EXPECT_EQ(DecodificaSenha(q.value(0).toString()).value_or("?"), QString::fromUtf8(k.gravada));
            // The middle password was passed as "", which is stored as SemProtecao and not as an
            // empty text.
            EXPECT_EQ(DecodificaSenha(q.value(1).toString()).value_or("?"), SemProtecao);
        }
        // An empty table gains one row; otherwise the count stays and the loop above expects the
        // new passwords in each row, as with the two of the third case.
        EXPECT_EQ(n, qMax(1, k.linhas)) << k.digitada;
        EXPECT_EQ(c().cfg.SenhaEncerramento, QString::fromUtf8(k.gravada));
    }
    // The dialog's fields take 10 characters, as the prompts compare them.
    TFormSenhas s(c());
    s.Ligacoes->setText("abcdefghijklmnopqrstuvwxyz0123");
    EXPECT_EQ(s.Ligacoes->text(), "abcdefghij");
}

TEST_F(DialogoConfig, viewPasswordHidesTheCallsThroughStartupUntilItIsTyped) {
    senhas("ver", SemProtecao, SemProtecao);
    // Undoes the connection made in SetUp, so that the password has to be read over one made
    // during the ticks below.
    c().db.desconectaTodas();
    for (int i = 0; i < 10; ++i)
        TickGeral(c()); // the whole start-up sequence, with the link that cannot open
    QAction* identificacao = acao("&Identificação", false);
    QAction* bandejaIdentificacao = acao("Visualizar identificação de assinante", true);
    QAction* ligacoes = acao("Ligações", false);
    QLineEdit* campo = nullptr;
    // The password field is recognised by its echo mode, and the button is then looked up in the
    // same panel. A second password field in the main window would make this choice ambiguous.
    for (QLineEdit* e : janela->findChildren<QLineEdit*>())
        if (e->echoMode() == QLineEdit::Password)
            campo = e;
    ASSERT_TRUE(campo && identificacao && bandejaIdentificacao && ligacoes);
    QPushButton* ok = campo->parentWidget()->findChild<QPushButton*>();
    EXPECT_TRUE(campo->parentWidget()->isVisibleTo(janela.get()));
    EXPECT_FALSE(identificacao->isEnabled());
    EXPECT_FALSE(bandejaIdentificacao->isEnabled());
    EXPECT_FALSE(ligacoes->isVisible());

    // Nothing shows a call by itself meanwhile.
    c().ident.cfg.AtivacaoIDA = 1;
    EnfileiraIdentificacao(c(), "4832221000", 1);
    TickIDAss(c());
    EXPECT_FALSE(janela->formaAssina()->isVisible());
    // The number is taken off the queue although the window stayed closed, so it cannot pop up
    // once the password is accepted.
    EXPECT_TRUE(c().ident.FilaNumeros.isEmpty());

    // Case matters: "VER" does not match "ver". The next attempt, " ver ", is accepted because
    // outer spaces are ignored.
    campo->setText("VER");
    ok->click();
    EXPECT_EQ(aviso.aviso.perguntas.last().texto, "Senha para visualização está incorreta");
    EXPECT_FALSE(identificacao->isEnabled());

    campo->setText(" ver ");
    ok->click();
    EXPECT_FALSE(campo->parentWidget()->isVisibleTo(janela.get()));
    // The accepted password must not stay in the hidden field, or the next unlocking would find it
    // already typed.
    EXPECT_TRUE(campo->text().isEmpty());
    EXPECT_FALSE(campo->isEnabled());
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_TRUE(ligacoes->isVisible());
    EXPECT_TRUE(identificacao->isEnabled());
    EXPECT_TRUE(bandejaIdentificacao->isEnabled());

    identificacao->trigger();
    EXPECT_TRUE(janela->formaAssina()->isVisible());
    // The tray tick follows the subscriber window: on when it opens from the toolbar, off when it
    // is hidden below.
    EXPECT_TRUE(bandejaIdentificacao->isChecked());
    // With a viewing password set, this action locks the view again: it closes the subscriber
    // window and brings the panel back, ready for typing.
    ligacoes->trigger();
    EXPECT_FALSE(janela->formaAssina()->isVisible());
    EXPECT_FALSE(bandejaIdentificacao->isChecked());
    EXPECT_TRUE(campo->parentWidget()->isVisibleTo(janela.get()));
    EXPECT_TRUE(campo->isEnabled());
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_FALSE(identificacao->isEnabled());
    EXPECT_FALSE(ligacoes->isVisible());
}
