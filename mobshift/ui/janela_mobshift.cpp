#include "mobshift/ui/janela_mobshift.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kolvane {

JanelaMobshift::JanelaMobshift(QWidget* pai) : QDialog(pai) {
    setWindowTitle(QStringLiteral("Insere 9 em prefixos celulares"));
    auto* texto = new QLabel(QStringLiteral("Aguarde..."), this);
    texto->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(texto);
    setFixedSize(320, 90);
    // Nobody answers this window: it has no close box and closes itself after the pass.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);
}

} // namespace kolvane
