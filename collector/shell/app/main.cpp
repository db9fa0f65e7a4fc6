// Program entry of the collector: arguments, program folder, display platform, single
// instance, then the engine with the main window attached, or without any widget when there is
// no display (or the end, when the locality is not configured).
#include "collector/core/carrega_configuracao.h"
#include "collector/core/log_operacao.h"
#include "collector/shell/aplicacao.h"
#include "collector/shell/codigos_saida.h"
#include "collector/shell/motor.h"
#include "collector/shell/sessao.h"
#include "collector/shell/ui/aviso_janela.h"
#include "collector/shell/ui/form_recebe.h"
#include "platform/ambiente_qt.h"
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
                   "  --unattended   sem operador: mensagens vão ao log e recebem a resposta padrão\n"
                   "  -h, --help     mostra esta ajuda\n";

struct Argumentos {
    QString home;
    bool semOperador = false;
};

// Returns -1 to go on, otherwise the exit code.
int leArgumentos(int argc, char** argv, Argumentos* a) {
    for (int i = 1; i < argc; ++i) {
        const char* s = argv[i];
        if (!std::strcmp(s, "--help") || !std::strcmp(s, "-h")) {
            std::fputs(uso, stdout);
            return 0;
        }
        if (!std::strcmp(s, "--version")) {
            std::printf("kolvane %s\n", KOLVANE_VERSION);
            return 0;
        }
        if (!std::strcmp(s, "--unattended")) {
            a->semOperador = true;
        } else if (!std::strcmp(s, "--home") || !std::strncmp(s, "--home=", 7)) {
            // The next option is not a folder: "--home --unattended" lacks its value.
            const char* valor = s[6] == '='                                          ? s + 7
                                : i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) ? argv[++i]
                                                                                     : "";
            if (!*valor) {
                std::fprintf(stderr, "kolvane: falta o valor de --home\n%s", uso);
                return kolvane::SaidaUso;
            }
            a->home = QString::fromLocal8Bit(valor);
        } else {
            std::fprintf(stderr, "kolvane: argumento desconhecido: %s\n%s", s, uso);
            return kolvane::SaidaUso;
        }
    }
    return -1;
}

// A start that cannot go on: why, on standard error, with the journal's error priority.
void falhaInicio(const QString& motivo) {
    kolvane::SaidaErros(QStringLiteral("kolvane: ") + motivo, kolvane::Prioridade::Erro);
}

} // namespace

int main(int argc, char** argv) {
    kolvane::ProtegeArquivosNovos();
    kolvane::EncaminhaMensagensQt(false);
    Argumentos args;
    if (const int r = leArgumentos(argc, argv, &args); r >= 0)
        return r;
    const bool semTela = kolvane::PreparaAmbienteQt();

    // Qt's own arguments (-platform, ...) are not offered: nothing else depends on the command line.
    // Without a display no widget may exist, so there is no widget application to make one.
    int argcQt = 1;
    std::unique_ptr<QCoreApplication> app;
    if (semTela)
        app = std::make_unique<QCoreApplication>(argcQt, argv);
    else
        app = std::make_unique<QApplication>(argcQt, argv);
    kolvane::IdentificaAplicacao();
    if (!semTela)
        QApplication::setQuitOnLastWindowClosed(false);
    kolvane::definePastaPrograma(
        kolvane::resolvePastaPrograma(args.home, QCoreApplication::applicationDirPath()));
    if (!QFileInfo(kolvane::pastaPrograma()).isDir()) {
        // A mistyped folder must not grow a new installation of its own.
        falhaInicio(QStringLiteral("a pasta do programa não existe: ") + kolvane::pastaPrograma());
        return kolvane::SaidaUso;
    }
    kolvane::EncaminhaMensagensQt(true);

    // Before the instance check: a second start's log line is written in the folder's encoding.
    const kolvane::OpcoesInicio opcoes = kolvane::LeOpcoesInicio();
    kolvane::defineCodificacaoNovosArquivos(opcoes.Codificacao);
    kolvane::InstanciaUnica instancia(kolvane::pastaPrograma());
    switch (instancia.assume()) {
    case kolvane::SituacaoInstancia::Assumida:
        break;
    case kolvane::SituacaoInstancia::JaAtiva:
        // Nothing to do here, but the one who started it must see why nothing happened.
        kolvane::LogEvento(
            QStringLiteral("Esta pasta já tem o coletor em execução (%1); esta execução termina%2")
                .arg(instancia.dono(), !semTela && instancia.avisada()
                                           ? QStringLiteral(" e a janela dele vem à frente")
                                           : QString()),
            kolvane::Prioridade::Aviso);
        return kolvane::SaidaNormal;
    case kolvane::SituacaoInstancia::OutroUsuario:
        falhaInicio(QStringLiteral("a pasta do programa está em uso por %1 (trava %2)")
                        .arg(instancia.dono(), instancia.arquivoTrava()));
        return kolvane::SaidaSemGravacao;
    }

    kolvane::AvisoSemOperador semOperador(nullptr);
    semOperador.registraPedido(kolvane::RegistraAvisoSemOperador);
    kolvane::AvisoJanela janela;
    // Without a display nobody could answer a dialog: prompts answer themselves there too.
    const bool semOperadorAtivo = args.semOperador || opcoes.SemOperador || semTela;
    kolvane::instalaServicoAviso(semOperadorAtivo ? static_cast<kolvane::ServicoAviso*>(&semOperador)
                                                  : &janela);

    if (!kolvane::LocalidadeConfigurada()) {
        const kolvane::FalhaInicio f = kolvane::MotivoSemLocalidade();
        falhaInicio(f.motivo);
        kolvane::instalaServicoAviso(nullptr);
        return f.codigo;
    }

    kolvane::SinaisEncerramento sinais;
    auto motor = std::make_unique<kolvane::Motor>();
    motor->coletor().cfg.SemOperador = semOperadorAtivo;
    QObject::connect(&sinais, &kolvane::SinaisEncerramento::pedidoEncerramento, motor.get(),
                     &kolvane::Motor::encerraSessao);
    std::unique_ptr<kolvane::TFormRecebe> principal;
    if (!semTela) {
        principal = std::make_unique<kolvane::TFormRecebe>(*motor);
        principal->show();
        QObject::connect(&instancia, &kolvane::InstanciaUnica::outraInstancia, principal.get(),
                         &kolvane::TFormRecebe::MostraJanela);
    }
    const int codigo = app->exec();
    principal.reset();
    motor.reset();
    kolvane::instalaServicoAviso(nullptr);
    return codigo;
}
