#pragma once
#include <QString>

namespace kolvane {
class Coletor;
// The link alert of type 1..8: logs, shows the dialog with its 10 s automatic answer, acts.
void AlertaComunicacao(Coletor& c, int tipo, int codigo = 0);

// The texts of one alert: the logged line (also the text's first line), the status panel, the
// lines after it and the question. Type 6 does not exist and gives an empty `primeira`.
struct TextosAlerta {
    QString primeira;
    QString painel;
    QString segunda; // for type 8 both lines of the text
    QString pergunta;
    bool padraoSim = true;
};
TextosAlerta TextosDoAlerta(const Coletor& c, int tipo, int codigo);
// Text of the CTI server's error codes 1..5.
QString TextoErroZUNI(int codigo);
} // namespace kolvane
