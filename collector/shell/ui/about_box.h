#pragma once
// TAboutBox ("Comunicação com o PABX"): product, version and the supported exchange models.
#include <QDialog>

namespace kolvane {

// The version the about box shows.
inline constexpr char VersaoSobre[] = "5.04.72";

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* pai = nullptr);
};

} // namespace kolvane
