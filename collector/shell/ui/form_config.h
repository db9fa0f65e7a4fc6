#pragma once
// The configuration dialog TFormConfig. Which controls a model gets, the values it starts from
// and what "&Ok" checks and writes are the engine's (configura_programa.h); this only shows them.
#include "collector/shell/configura_programa.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kolvane {
class Coletor;

class TFormConfig : public QDialog {
    Q_OBJECT
public:
    // `portas`: the device paths of the available serial ports.
    TFormConfig(Coletor& c, const QStringList& portas, QWidget* pai = nullptr);
    void habilitaCancelar(bool habilitado);
    ValoresConfig valores() const;

    // Controls by their design names, for the window's own tests and pictures.
    QCheckBox* CheckBox(int n) const;
    QComboBox* ComboBox2 = nullptr; // ports
    QComboBox* ComboBox3 = nullptr; // interval
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* umIPEdit1 = nullptr;
    QLineEdit* MaskEdit1 = nullptr;
    QLineEdit* MaskEdit2 = nullptr;
    QPushButton* Ok = nullptr;
    QPushButton* Cancelar = nullptr;
    QPushButton* Senhas = nullptr;

public slots:
    void reject() override;

private:
    void carrega(const ValoresConfig& v);
    void escolheSerial(bool porUsuario);
    void confirma();
    Coletor& c_;
    OfertaConfig oferta_;
    QHash<int, QCheckBox*> caixas_;
    QList<QWidget*> camposCTI_;
};

} // namespace kolvane
