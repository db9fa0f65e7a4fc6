#pragma once
#include <QString>

namespace kolvane {
class Comunicador;

// The link alert's types, by their numbers (there is no type 6).
enum class TipoAlerta {
    PortaSerial = 1,   // the serial port failed to open
    SemResposta = 2,   // the exchange (or the CTI server) does not answer
    Calendario = 3,    // the exchange's calendar differs from the computer's
    ConexaoZUNI = 4,   // the CTI socket was lost or refused
    ErroZUNI = 5,      // the CTI server reported an error
    Programacao = 7,   // programming the exchange failed
    SemOriginadas = 8, // the exchange does not ticket originated calls
};

// The link alert: logs, shows the dialog with its 10 s automatic answer, acts.
void AlertaComunicacao(Comunicador& c, TipoAlerta tipo, int codigo = 0);

// The texts of one alert: the logged line (also the text's first line), the status panel, the
// lines after it and the question. A type outside the enum gives an empty `primeira`.
struct TextosAlerta {
    QString primeira;
    QString painel;
    QString segunda; // for SemOriginadas both lines of the text
    QString pergunta;
    bool padraoSim = true;
};
TextosAlerta TextosDoAlerta(const Comunicador& c, TipoAlerta tipo, int codigo);
// Text of the CTI server's error codes 1..5.
QString TextoErroZUNI(int codigo);
} // namespace kolvane
