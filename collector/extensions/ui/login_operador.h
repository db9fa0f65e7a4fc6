#pragma once
// The operator login of the service post ("Informe a senha") and the window services the post
// needs, installed by the main window.
#include <optional>
#include <QDialog>
#include <utility>

class QComboBox;
class QLineEdit;
class QWidget;

namespace kolvane {

class LoginOperadorDialogo : public QDialog {
    Q_OBJECT
public:
    LoginOperadorDialogo(const QStringList& itens, QWidget* pai = nullptr);
    QString item() const;
    QString senha() const;

private:
    QComboBox* usuario_ = nullptr;
    QLineEdit* senha_ = nullptr;
};

// Installs the dialog, the screen width and the window handle of `janela`. While *semOperador
// is set nobody can type a password: the login is cancelled.
void InstalaJanelasPostoServico(QWidget* janela, const bool* semOperador);

} // namespace kolvane
