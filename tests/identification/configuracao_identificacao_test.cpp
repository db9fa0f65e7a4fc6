/*
 * Drives the identification settings dialog as a user would and checks what is saved and what
 * takes effect at once. quandoAbrir arms a timer that waits for the modal dialog, fills it in and
 * presses a button; it has to run before ConfiguraIdentificacao, which returns only after the
 * dialog closes. The results are then read back through LeConfigIdentificacao and from the
 * collector's own state. A last run cancels the dialog and compares the settings file byte for
 * byte.
 */
#include "collector/identification/ui/form_id_conf.h"
#include "identificacao_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace kolvane;
using namespace kolvane::teste;

namespace {

// Runs `f` on the settings dialog once it is open (modal), then clicks the button `botao`.
void quandoAbrir(const std::function<void(TFormIdConf&)>& f, const QString& botao) {
    // The timer has no parent and deletes itself once the dialog is found. It polls, since the
    // dialog may not be visible at the first tick. The callback is copied, but locals it captures
    // by reference must outlive the dialog.
    auto* t = new QTimer;
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, f, botao] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<TFormIdConf*>(w);
            if (!d || !d->isVisible())
                continue;
            // Stopped before the callback and the click, so that events handled there cannot bring
            // a second tick for the same dialog.
            t->stop();
            t->deleteLater();
            f(*d);
            for (QPushButton* b : d->findChildren<QPushButton*>())
                if (b->text() == botao)
                    b->click();
            return;
        }
    });
    t->start();
}

QRadioButton* opcao(TFormIdConf& d, const QString& texto) {
    for (QRadioButton* r : d.findChildren<QRadioButton*>())
        if (r->text() == texto)
            return r;
    // The callers use the result without a check, so the text must match the button's label
    // exactly.
    return nullptr;
}

} // namespace

TEST_F(Identificacao, settingsDialogWritesTheSevenKeysAndAnEmptyDelayTurnsTheControlOff) {
    // The running count is the delay times 50, so "8" gives 400. An empty, zero or non-numeric
    // delay turns the control off although an option was chosen.
    struct Caso {
        const char* controle;
        const char* atraso;
        int ControleIDA, MinimizarIDA, Contagem;
        bool campoHabilitado;
    } casos[] = {
        {"Minimizar apresentação de informações automaticamente", "8", 2, 8, 400, true},
        {"Fechar apresentação de informações automaticamente", "", 0, 0, 0, true},
        {"Fechar apresentação de informações automaticamente", "000", 0, 0, 0, true},
        {"Minimizar apresentação de informações automaticamente", "ab", 0, 0, 0, true},
        {"Não fechar/minimizar identificação automaticamente", "12", 0, 0, 0, false},
    };
    for (const Caso& k : casos) {
        // Starts as the opposite of what is expected, so the check also proves that the callback
        // ran.
        bool ocupadaDentro = false;
        bool atrasoHabilitado = true;
        quandoAbrir(
            [&](TFormIdConf& d) {
                ocupadaDentro = c.est.IdentificacaoOcupada;
                opcao(d, "Ao registrar ligação recebida que contenha telefone de origem")->setChecked(true);
                opcao(d, QString::fromUtf8(k.controle))->setChecked(true);
                // setText works on a disabled field too: in the last case "12" is entered and must
                // still have no effect.
                d.findChild<QLineEdit*>()->setText(QString::fromUtf8(k.atraso));
                atrasoHabilitado = d.findChild<QLineEdit*>()->isEnabled();
                for (QCheckBox* b : d.findChildren<QCheckBox*>())
                    if (b->text().startsWith("&Sonorizar"))
                        b->setChecked(true);
            },
            "&Ok");
        ConfiguraIdentificacao(
            c, [this](ConfigIdentificacao& v, QString& a) { return ExecutaFormIdConf(janela.get(), v, a); });
        EXPECT_TRUE(ocupadaDentro);
        EXPECT_FALSE(c.est.IdentificacaoOcupada);
        EXPECT_EQ(atrasoHabilitado, k.campoHabilitado);
        const ConfigIdentificacao lida = LeConfigIdentificacao();
        EXPECT_EQ(lida.ControleIDA, k.ControleIDA) << k.controle << k.atraso;
        // With the control off, the stored delay is left unchecked.
        if (k.ControleIDA) {
            EXPECT_EQ(lida.MinimizarIDA, k.MinimizarIDA);
        }
        EXPECT_EQ(lida.AtivacaoIDA, 2);
        EXPECT_TRUE(lida.SonorizarIDA);
        EXPECT_EQ(c.ident.Contagem, k.Contagem);
        EXPECT_EQ(c.reg.AtivacaoIDA, 2);
    }
    // "&Cancelar" keeps everything.
    const QByteArray antes = pasta.le("TARVEL.INI");
    // Picks an option other than the one saved by the loop, so an unwanted save would alter the
    // file.
    quandoAbrir([](TFormIdConf& d) { opcao(d, "Não abrir apresentação automaticamente")->setChecked(true); },
                "&Cancelar");
    ConfiguraIdentificacao(
        c, [this](ConfigIdentificacao& v, QString& a) { return ExecutaFormIdConf(janela.get(), v, a); });
    EXPECT_EQ(pasta.le("TARVEL.INI"), antes);
    EXPECT_FALSE(c.est.IdentificacaoOcupada);
}
