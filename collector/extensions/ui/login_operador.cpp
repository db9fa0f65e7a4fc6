/*
 * Builds the operator login dialog and hands the service post the three window functions it calls:
 * the password request, the screen width and the window handle. The dialog is created anew for
 * each request and only returns what was chosen and typed; checking the password and asking again
 * are left to the caller.
 */
#include "collector/extensions/ui/login_operador.h"

#include "collector/extensions/posto_servico.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kolvane {

LoginOperadorDialogo::LoginOperadorDialogo(const QStringList& itens, QWidget* pai) : QDialog(pai) {
    setWindowTitle(QStringLiteral("Informe a senha"));
    auto* layout = new QVBoxLayout(this);
    auto* cabecalho = new QLabel(QStringLiteral("Acesso ao Posto de Serviço"), this);
    QFont f = cabecalho->font();
    f.setBold(true);
    cabecalho->setFont(f);
    layout->addWidget(cabecalho);
    auto* form = new QFormLayout;
    usuario_ = new QComboBox(this);
    usuario_->addItems(itens);
    usuario_->setCurrentIndex(0);
    senha_ = new QLineEdit(this);
    senha_->setEchoMode(QLineEdit::Password);
    auto* rotuloUsuario = new QLabel(QStringLiteral("&Usuário"), this);
    // The buddy is what makes the label's "&" shortcut move the focus to its field.
    rotuloUsuario->setBuddy(usuario_);
    auto* rotuloSenha = new QLabel(QStringLiteral("&Senha de acesso"), this);
    rotuloSenha->setBuddy(senha_);
    form->addRow(rotuloUsuario, usuario_);
    form->addRow(rotuloSenha, senha_);
    layout->addLayout(form);
    auto* botoes = new QDialogButtonBox(this);
    QPushButton* ok = botoes->addButton(QStringLiteral("&Ok"), QDialogButtonBox::AcceptRole);
    botoes->addButton(QStringLiteral("&Cancela"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    layout->addWidget(botoes);
    connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Enter in the password field acts as "&Ok".
    connect(senha_, &QLineEdit::returnPressed, this, &QDialog::accept);
    // The first operator is already selected, so typing can start at the password.
    senha_->setFocus();
}

QString LoginOperadorDialogo::item() const {
    return usuario_->currentText();
}
QString LoginOperadorDialogo::senha() const {
    return senha_->text();
}

// The functions keep both pointers and read *semOperador at each request, so the flag and the
// window must outlive the installed interface.
void InstalaJanelasPostoServico(QWidget* janela, const bool* semOperador) {
    InterfacePostoServico i;
    i.pedeSenha = [janela,
                   semOperador](const QStringList& itens) -> std::optional<std::pair<QString, QString>> {
        if (semOperador && *semOperador)
            return std::nullopt;
        LoginOperadorDialogo d(itens, janela);
        if (d.exec() != QDialog::Accepted)
            return std::nullopt;
        // Both texts are copied out before the dialog is destroyed at the end of the function.
        return std::pair{d.item(), d.senha()};
    };
    i.larguraTela = [] {
        const QScreen* s = QGuiApplication::primaryScreen();
        // With no screen to measure, 1024 passes the 800-pixel test of AcaoPSI.
        return s ? s->geometry().width() : 1024;
    };
    // Without a window the handle is 0, the same value AcaoPSI uses when this function is not
    // installed.
    i.janela = [janela] { return janela ? uintptr_t(janela->winId()) : uintptr_t(0); };
    instalaInterfacePostoServico(i);
}

} // namespace kolvane
