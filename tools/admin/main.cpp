#include "tools/admin/admin.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream saida(stdout);
    QTextStream erros(stderr);
    return kolvane::admin::executa(app.arguments().mid(1), saida, erros);
}
