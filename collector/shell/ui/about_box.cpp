/*
 * Builds the modal about dialog in one column, from the product name down to the OK button that
 * closes it.
 */
#include "collector/shell/ui/about_box.h"

#include "collector/core/modelos.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kolvane {

// The widgets belong to the dialog through Qt parenthood and are deleted with it, so no members
// are kept.
TAboutBox::TAboutBox(QWidget* pai) : QDialog(pai) {
    setWindowTitle(QStringLiteral("Comunicação com o PABX"));
    setModal(true);
    auto* raiz = new QVBoxLayout(this);
    auto* produto = new QLabel(QStringLiteral("KOLVANE"), this);
    QFont f = produto->font();
    f.setPointSize(18);
    f.setBold(true);
    produto->setFont(f);
    raiz->addWidget(produto);
    raiz->addWidget(new QLabel(QStringLiteral("Versão ") + QLatin1String(VersaoSobre), this));
    raiz->addWidget(new QLabel(QStringLiteral("Bilhetador das centrais de PABX"), this));
    auto* modelos = new QListWidget(this);
    // The names come from ModelosSuportados, so the list has no copy here to keep in step.
    modelos->addItems(ModelosSuportados());
    raiz->addWidget(modelos);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    raiz->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace kolvane
