#pragma once
// The one window of the companion program: a fixed dialog that says "Aguarde..." while a pass
// runs. It holds no logic; the program entry runs the pass once it is shown.
#include <QDialog>

namespace kolvane {

class JanelaMobshift : public QDialog {
    Q_OBJECT
public:
    explicit JanelaMobshift(QWidget* pai = nullptr);
};

} // namespace kolvane
