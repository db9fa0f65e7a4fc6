#pragma once
// The identification settings dialog TFormIdConf ("Configuração identificação assinantes").
#include "collector/identification/estado_identificacao.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLineEdit;

namespace kolvane {

class TFormIdConf : public QDialog {
    Q_OBJECT
public:
    explicit TFormIdConf(QWidget* pai = nullptr);
    void carrega(const ConfigIdentificacao& v, const QString& atraso);
    ConfigIdentificacao valores() const;
    QString atraso() const;

private:
    void ajustaAtraso();
    QCheckBox* recebida_;
    QCheckBox* originada_;
    QButtonGroup* ativacao_;
    QCheckBox* sonorizar_;
    QCheckBox* autoAgendar_;
    QButtonGroup* controle_;
    QLineEdit* atraso_;
};

// Shows the dialog modally over `pai` with the values; on "&Ok" they hold the edited ones.
bool ExecutaFormIdConf(QWidget* pai, ConfigIdentificacao& v, QString& atraso);

} // namespace kolvane
