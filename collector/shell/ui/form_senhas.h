#pragma once
// The password dialog TFormSenhas ("Senhas da comunicação com PABX"): the three program
// passwords, stored through GravaSenhas (senhas.h).
#include <QDialog>

class QLineEdit;

namespace kolvane {
class Coletor;

class TFormSenhas : public QDialog {
    Q_OBJECT
public:
    explicit TFormSenhas(Coletor& c, QWidget* pai = nullptr);
    QLineEdit* Ligacoes = nullptr;
    QLineEdit* Configuracao = nullptr;
    QLineEdit* Encerramento = nullptr;

private:
    void confirma();
    Coletor& c_;
};

// Shows the dialog modally; true when the passwords were stored.
bool ExecutaFormSenhas(Coletor& c, QWidget* pai);

} // namespace kolvane
