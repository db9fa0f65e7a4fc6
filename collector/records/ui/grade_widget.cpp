#include "collector/records/ui/grade_widget.h"
#include <QTableWidget>
namespace kolvane {
QWidget* CriaGradeLigacoes(Coletor&, QWidget* pai) { return new QTableWidget(0, 14, pai); }
QWidget* CriaJanelaSimulacao(Coletor&, QWidget*) { return nullptr; }
}
