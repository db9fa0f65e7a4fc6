/*
 * Shows the three program passwords in masked fields and stores them together when "&Ok" is
 * pressed. The constructor fills the fields from c_.cfg, confirma hands their texts to
 * GravaSenhas, and only a successful write closes the dialog as accepted. ExecutaFormSenhas wraps
 * this in one modal call.
 */
#include "collector/shell/ui/form_senhas.h"

#include "collector/core/log_operacao.h"
#include "collector/core/senhas.h"
#include "collector/core/ui/abre_ajuda.h"
#include "collector/shell/coletor.h"
#include "platform/aviso.h"
#include "platform/pasta_programa.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kolvane {

TFormSenhas::TFormSenhas(Coletor& c, QWidget* pai) : QDialog(pai), c_(c) {
    setWindowTitle(QStringLiteral("Senhas da comunicação com PABX"));
    setModal(true);
    auto* raiz = new QVBoxLayout(this);
    // Adds a caption with its field below it and returns the field, so the order of the calls is
    // the order on screen.
    auto campo = [this, raiz](const QString& rotulo, const QString& valor) {
        raiz->addWidget(new QLabel(rotulo, this));
        auto* e = new QLineEdit(SenhaNoCampo(valor), this);
        e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(10);
        // A field of spaces only starts empty as soon as something is typed.
        connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
            // Three spaces are cleared, while " a" stays as typed. clear() does not emit
            // textEdited, so the handler does not call itself.
            if (!t.isEmpty() && t.trimmed().isEmpty())
                e->clear();
        });
        raiz->addWidget(e);
        return e;
    };
    Ligacoes =
        campo(QStringLiteral("Senha para controle da apresentação das ligações"), c_.cfg.SenhaLigacoes);
    Configuracao =
        campo(QStringLiteral("Senha para configuração do programa de comunicação"), c_.cfg.SenhaConfiguracao);
    Encerramento =
        campo(QStringLiteral("Senha para encerramento do programa de comunicação"), c_.cfg.SenhaEncerramento);

    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
    auto* cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    auto* ajuda = new QPushButton(QStringLiteral("&Ajuda"), this);
    // Enter in a field therefore confirms.
    ok->setDefault(true);
    botoes->addWidget(ok);
    botoes->addWidget(cancelar);
    botoes->addWidget(ajuda);
    raiz->addLayout(botoes);
    connect(ok, &QPushButton::clicked, this, &TFormSenhas::confirma);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    LigaAjuda(ajuda, 33);
}

// On failure the cause goes to the log and the user sees a general message. The dialog stays open
// with the typed texts, so the user can try again or cancel.
void TFormSenhas::confirma() {
    QString erro;
    if (!GravaSenhas(c_, Ligacoes->text(), Configuracao->text(), Encerramento->text(), &erro)) {
        LogOperacao(QStringLiteral("Não foi possível gravar as senhas em acessotv: ") + erro);
        PedidoAviso p;
        p.titulo = QStringLiteral("Erro");
        p.icone = Icone::Erro;
        p.texto = QStringLiteral("Não foi possível gravar as senhas.");
        Pergunta(p);
        return;
    }
    accept();
}

// False covers a cancelled dialog, including one cancelled after a failed write.
bool ExecutaFormSenhas(Coletor& c, QWidget* pai) {
    TFormSenhas d(c, pai);
    return d.exec() == QDialog::Accepted;
}

} // namespace kolvane
