#include "collector/core/log_operacao.h"
#include "platform/pasta_programa.h"
#include "tools/admin/admin.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    kolvane::ProtegeArquivosNovos();
    kolvane::EncaminhaMensagensQt(false);
    // As the service unit does: without TZ the C library checks /etc/localtime at every clock read,
    // and re-rating reads the date once per call.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    QTextStream saida(stdout);
    QTextStream erros(stderr);
    return kolvane::admin::executa(app.arguments().mid(1), saida, erros);
}
