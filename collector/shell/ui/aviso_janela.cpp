/*
 * Turns a PedidoAviso into a modal dialog, waits for it to end and returns the chosen Resposta.
 * The request's fields decide which parts are built: heading, icon, highlighted text, password
 * field, buttons and time limit. The button handlers and the timer write the same local answer
 * before accepting the dialog, and a wrong password leaves it open.
 */
#include "collector/shell/ui/aviso_janela.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace kolvane {
namespace {

// Used for a button without a label of its own in the request. The switch has no default, so a
// compiler can warn when a new Resposta is not handled.
QString rotuloPadrao(Resposta r) {
    switch (r) {
    case Resposta::Ok:
        return QStringLiteral("&Ok");
    case Resposta::Sim:
        return QStringLiteral("&Sim");
    case Resposta::Nao:
        return QStringLiteral("&Não");
    case Resposta::Cancelar:
        return QStringLiteral("&Cancelar");
    }
    return {};
}

// Icone::Nenhum would fall into the default, but pergunta tests for it first and shows no icon.
QStyle::StandardPixmap pixmap(Icone i) {
    switch (i) {
    case Icone::Aviso:
        return QStyle::SP_MessageBoxWarning;
    case Icone::Erro:
        return QStyle::SP_MessageBoxCritical;
    case Icone::Pergunta:
        return QStyle::SP_MessageBoxQuestion;
    default:
        return QStyle::SP_MessageBoxInformation;
    }
}

QString linhas(QString t) {
    // The pair must be replaced first; otherwise "a\r\nb" would become "a\n\nb", with an extra
    // blank line.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

} // namespace

// A dismissed dialog returns its button when there is exactly one, since such a notice has nothing
// to refuse; otherwise recusa(p) decides.
Resposta AvisoJanela::pergunta(const PedidoAviso& p) {
    QDialog d(QApplication::activeWindow());
    d.setWindowTitle(p.titulo);
    d.setModal(true);
    if (p.destaque)
        d.setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* raiz = new QVBoxLayout(&d);
    if (!p.cabecalho.isEmpty()) {
        auto* c = new QLabel(p.cabecalho, &d);
        QFont f = c->font();
        f.setBold(true);
        c->setFont(f);
        raiz->addWidget(c);
    }
    auto* corpo = new QHBoxLayout;
    if (p.icone != Icone::Nenhum) {
        auto* icone = new QLabel(&d);
        icone->setPixmap(d.style()->standardIcon(pixmap(p.icone)).pixmap(32, 32));
        icone->setAlignment(Qt::AlignTop);
        corpo->addWidget(icone);
    }
    if (p.destaque) {
        // textoLocal takes precedence over texto when it is not empty, here and in the plain label
        // below.
        auto* area = new QPlainTextEdit(linhas(p.textoLocal.isEmpty() ? p.texto : p.textoLocal), &d);
        area->setReadOnly(true);
        area->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #ffff80; }"));
        area->setMinimumSize(360, 110);
        corpo->addWidget(area);
    } else {
        corpo->addWidget(new QLabel(linhas(p.textoLocal.isEmpty() ? p.texto : p.textoLocal), &d));
    }
    raiz->addLayout(corpo);

    QLineEdit* senha = nullptr;
    if (p.confereSenha) {
        raiz->addWidget(new QLabel(p.rotuloSenha.isEmpty() ? QStringLiteral("Senha") : p.rotuloSenha, &d));
        senha = new QLineEdit(&d);
        senha->setEchoMode(QLineEdit::Password);
        senha->setMaxLength(10);
        raiz->addWidget(senha);
    }

    Resposta resposta = p.padrao;
    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    QPushButton* padrao = nullptr;
    for (int i = 0; i < p.botoes.size(); ++i) {
        const Resposta r = p.botoes[i];
        // Labels are matched by position: with two labels and three buttons, the third gets its
        // standard text.
        auto* b = new QPushButton(i < p.rotulos.size() ? p.rotulos[i] : rotuloPadrao(r), &d);
        // Buttons in a QDialog are auto-default, so one with the focus would take over Enter from
        // the marked default.
        b->setAutoDefault(false);
        botoes->addWidget(b);
        if (r == p.padrao)
            padrao = b;
        // r and senha are copied because r ends with its loop pass. The references stay valid
        // because exec() returns before the other locals go.
        QObject::connect(b, &QPushButton::clicked, &d, [&, r, senha] {
            // The password is checked for confirming answers only, so the prompt can be cancelled
            // without one. The early return keeps the dialog open.
            if (senha && confirma(r) && !p.confereSenha(senha->text())) {
                PedidoAviso erro;
                erro.titulo = QStringLiteral("Erro");
                erro.icone = Icone::Erro;
                erro.texto = QStringLiteral("Senha incorreta");
                Pergunta(erro);
                senha->setFocus();
                senha->selectAll();
                return;
            }
            resposta = r;
            d.accept();
        });
    }
    raiz->addLayout(botoes);
    if (padrao) {
        padrao->setDefault(true);
        padrao->setFocus();
    }
    // Comes after the default button took the focus, so that typing goes to the password field.
    if (senha)
        senha->setFocus();

    // Being local, the timer ends with the call and cannot fire after an answer. Zero or less
    // means no time limit.
    QTimer saida;
    if (p.respostaAutomaticaMs > 0) {
        saida.setSingleShot(true);
        QObject::connect(&saida, &QTimer::timeout, &d, [&] {
            resposta = p.padrao;
            d.accept();
        });
        saida.start(p.respostaAutomaticaMs);
    }
    if (p.destaque)
        QApplication::beep();
    // Closing the dialog from the title bar (or a session end) refuses.
    if (d.exec() != QDialog::Accepted)
        return p.botoes.size() == 1 ? p.botoes.first() : recusa(p);
    return resposta;
}

} // namespace kolvane
