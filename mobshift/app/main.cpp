// Program entry of the mobile-prefix updater: one switch, the program folder, then the pass,
// inside its window when there is a display.
#include "collector/core/log_operacao.h"
#include "collector/shell/ui/aviso_janela.h"
#include "mobshift/programa_mobshift.h"
#include "mobshift/ui/janela_mobshift.h"
#include "platform/ambiente_qt.h"
#include "platform/aviso.h"
#include "platform/pasta_programa.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

int main(int argc, char** argv) {
    kolvane::ProtegeArquivosNovos();
    kolvane::EncaminhaMensagensQt(false);
    // With no display the offscreen platform, and a runtime folder Qt accepts.
    const bool semTela = kolvane::PreparaAmbienteQt();
    // Help is answered before any Qt application exists, so it needs neither a window nor the
    // program folder.
    if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(kolvane::UsoMobshift, stdout);
        return kolvane::MobshiftCerto;
    }
    // Qt is told of one argument, the program name, so it cannot take the switch as an option of
    // its own. It keeps a reference to this variable, which is therefore declared before app and
    // outlives it.
    int argcQt = 1;
    std::unique_ptr<QCoreApplication> app;
    if (semTela)
        app = std::make_unique<QCoreApplication>(argcQt, argv);
    else
        app = std::make_unique<QApplication>(argcQt, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mobshift"));
    kolvane::definePastaPrograma(
        kolvane::resolvePastaPrograma(QString(), QCoreApplication::applicationDirPath()));

    // Checked only now because the message box needs the QApplication.
    if (argc < 2) {
        std::fprintf(stderr, "mobshift: Parâmetro incorreto\n%s", kolvane::UsoMobshift);
        if (!semTela) {
            kolvane::AvisoJanela janela;
            kolvane::PedidoAviso p;
            p.titulo = QStringLiteral("Erro");
            p.icone = kolvane::Icone::Erro;
            p.texto = QStringLiteral("Parâmetro incorreto");
            janela.pergunta(p);
        }
        return kolvane::MobshiftArgumento;
    }
    // An unknown switch is reported but does not end the run here: Nenhuma goes on to
    // ExecutaPassagem, whose result becomes the exit code.
    const kolvane::Passagem passagem = kolvane::PassagemDoArgumento(QString::fromLocal8Bit(argv[1]));
    if (passagem == kolvane::Passagem::Nenhuma)
        std::fprintf(stderr, "mobshift: opção desconhecida: %s\n%s", argv[1], kolvane::UsoMobshift);
    if (semTela)
        return kolvane::ExecutaPassagem(passagem);

    kolvane::JanelaMobshift janela;
    int codigo = kolvane::MobshiftCerto;
    // The timer fires once exec() is running, after show(). The pass then works on this same
    // thread and stores its result in codigo before quit() lets exec() return.
    QTimer::singleShot(0, &janela, [&] {
        // The window paints before the pass holds the thread.
        QCoreApplication::processEvents();
        codigo = kolvane::ExecutaPassagem(passagem);
        janela.close();
        QCoreApplication::quit();
    });
    janela.show();
    app->exec();
    return codigo;
}
