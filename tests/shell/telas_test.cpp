// Saves offscreen pictures of the configuration dialog, the password dialog, the
// caller-identification window with its settings, and the about box (to docs/ with
// `make fotos`; the README shows them).
#include "collector/core/senhas.h"
#include "collector/identification/ui/form_assina.h"
#include "collector/identification/ui/form_id_conf.h"
#include "collector/shell/coletor.h"
#include "collector/shell/ui/about_box.h"
#include "collector/shell/ui/form_config.h"
#include "collector/shell/ui/form_senhas.h"
#include "support/foto.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QMainWindow>
#include <QPixmap>

using namespace kolvane;
using namespace kolvane::teste;

namespace {
// Layout is finished by processing events after show, because cortados measures real sizes and
// would misjudge a window not yet laid out. Captions that are cut are reported as a failure, but
// the picture is still saved, and the result tells whether the file was written.
bool salva(QWidget& w, const char* nome) {
    w.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(cortados(w), QStringList()) << nome;
    return w.grab().save(destinoFoto(QLatin1String(nome)));
}
} // namespace

TEST(Telas, configurationPasswordAndIdentificationWindowsAreSavedToDocs) {
    PastaTemporaria pasta;
    // Points Qt's per-user settings into the temporary folder before any window is made, so the
    // pictures do not depend on, or change, the settings of whoever runs them.
    qputenv("XDG_CONFIG_HOME", pasta.caminho("config").toUtf8());
    pasta.escreve("TARVEL.INI",
                  "[Comunicacao]\nModelo=Jalde 1 ou Jalde 2\nSerial=COM1\nIntervalo=30 seg\n"
                  "ZUNI=1\nIP=192.168.0.20\nPorta=2000\nIntegracao=1\n[Bilhetagem]\nOriginada=1\n"
                  "Recebida=1\nNaoAtendida=1\n[Recursos]\nControleRamais=1\n");
    Coletor c;
    c.cfg.SenhaLigacoes = QStringLiteral("ver");
    c.cfg.SenhaConfiguracao = QStringLiteral("config");
    c.cfg.SenhaEncerramento = QLatin1String(SemProtecao);

    // The port list is passed in, so the picture does not vary with the serial ports of the
    // machine.
    TFormConfig config(c, {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB0"});
    EXPECT_TRUE(salva(config, "janela-configuracao.png"));
    TFormSenhas senhas(c);
    EXPECT_TRUE(salva(senhas, "janela-senhas.png"));

    // Declared before the identification window, which receives its pointer, so it is destroyed
    // after that window.
    QMainWindow principal;
    TFormaAssina assina(c, &principal, {});
    DadosAssinante d;
    d.tronco = QStringLiteral("Tronco 04");
    d.direcao = QStringLiteral("Recebida");
    d.numero = QStringLiteral("4832225000");
    d.valores = {QStringLiteral("Padaria Pão de Açúcar"),
                 QStringLiteral("Rua Felipe Schmidt, 120"),
                 QStringLiteral("Florianópolis"),
                 QStringLiteral("88010-000"),
                 QStringLiteral("contato@padaria.com.br"),
                 QStringLiteral("Maria Conceição"),
                 QStringLiteral("Fornecedores")};
    d.agendar = false;
    // The window is filled before it is shown by salva, so the sizes measured there are those of
    // the texts in the picture.
    assina.Exibe(d);
    EXPECT_TRUE(salva(assina, "janela-identificacao.png"));
    TFormIdConf idConf;
    EXPECT_TRUE(salva(idConf, "janela-config-identificacao.png"));
    TAboutBox sobre;
    EXPECT_TRUE(salva(sobre, "janela-sobre.png"));
    // Removed again because the folder it points to disappears with pasta, while the variable
    // would stay for the rest of the process.
    qunsetenv("XDG_CONFIG_HOME");
}
