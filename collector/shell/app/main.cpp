// Program entry of the collector: arguments, program folder, display platform, single
// instance, then the main window (or the end, when the locality is not configured).
#include "collector/core/carrega_configuracao.h"
#include "collector/core/log_operacao.h"
#include "collector/shell/sessao.h"
#include "collector/shell/ui/aviso_janela.h"
#include "collector/shell/ui/form_recebe.h"
#include "platform/aviso.h"
#include "platform/ini.h"
#include "platform/instancia_unica.h"
#include "platform/pasta_programa.h"
#include "platform/sinais.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <QApplication>
#include <QFileInfo>

namespace {

const char uso[] = "Uso: kolvane [--home PASTA] [--unattended] [--help] [--version]\n"
                   "  --home PASTA   pasta do programa (padrão: KOLVANE_HOME, ou a pasta do executável)\n"
                   "  --unattended   sem operador: mensagens vão ao log e recebem a resposta padrão\n";

struct Argumentos {
    QString home;
    bool semOperador = false;
};

// Returns -1 to go on, otherwise the exit code.
int leArgumentos(int argc, char** argv, Argumentos* a) {
    for (int i = 1; i < argc; ++i) {
        const char* s = argv[i];
        if (!std::strcmp(s, "--help")) {
            std::fputs(uso, stdout);
            return 0;
        }
        if (!std::strcmp(s, "--version")) {
            std::printf("kolvane %s\n", KOLVANE_VERSION);
            return 0;
        }
        if (!std::strcmp(s, "--unattended")) {
            a->semOperador = true;
        } else if (!std::strcmp(s, "--home") && i + 1 < argc) {
            a->home = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strncmp(s, "--home=", 7)) {
            a->home = QString::fromLocal8Bit(s + 7);
        } else {
            std::fprintf(stderr, "kolvane: argumento desconhecido: %s\n%s", s, uso);
            return 2;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    Argumentos args;
    if (const int r = leArgumentos(argc, argv, &args); r >= 0)
        return r;
    const bool semTela =
        qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (semTela && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Qt's own arguments (-platform, ...) are not offered: nothing else depends on the command line.
    int argcQt = 1;
    QApplication app(argcQt, argv);
    QApplication::setApplicationName(QStringLiteral("kolvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Comunicação com PABX"));
    QApplication::setQuitOnLastWindowClosed(false);
    kolvane::definePastaPrograma(
        kolvane::resolvePastaPrograma(args.home, QApplication::applicationDirPath()));
    if (!QFileInfo(kolvane::pastaPrograma()).isDir()) {
        // A mistyped folder must not grow a new installation of its own.
        std::fprintf(stderr, "kolvane: a pasta do programa não existe: %s\n",
                     qPrintable(kolvane::pastaPrograma()));
        return 2;
    }

    kolvane::InstanciaUnica instancia(kolvane::pastaPrograma());
    if (!instancia.assume())
        return 0;

    const kolvane::OpcoesInicio opcoes = kolvane::LeOpcoesInicio();
    kolvane::defineCodificacaoNovosArquivos(opcoes.Codificacao);
    kolvane::AvisoSemOperador semOperador([](const QString& titulo, const QString& texto) {
        kolvane::LogOperacao(titulo + QStringLiteral(": ") + texto);
    });
    kolvane::AvisoJanela janela;
    // Without a display nobody could answer a dialog: prompts answer themselves there too.
    const bool semOperadorAtivo = args.semOperador || opcoes.SemOperador || semTela;
    kolvane::instalaServicoAviso(semOperadorAtivo ? static_cast<kolvane::ServicoAviso*>(&semOperador)
                                                  : &janela);

    if (!kolvane::LocalidadeConfigurada())
        return 0;

    kolvane::SinaisEncerramento sinais;
    auto principal = std::make_unique<kolvane::TFormRecebe>();
    principal->coletor().cfg.SemOperador = semOperadorAtivo;
    QObject::connect(&sinais, &kolvane::SinaisEncerramento::pedidoEncerramento, principal.get(),
                     &kolvane::TFormRecebe::encerraSessao);
    // Nobody sees a window without a display: it stays hidden, and so costs no layout or painting.
    if (!semTela)
        principal->show();
    const int codigo = app.exec();
    principal.reset();
    kolvane::instalaServicoAviso(nullptr);
    return codigo;
}
