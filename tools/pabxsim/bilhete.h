#pragma once
// Tickets of the simulator's buffer and their three wire shapes: 32-byte and 16-byte binary
// tickets and the printed line of the passive exchanges.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

namespace pabxsim {

enum class TipoBilhete { Originada, Recebida, NaoAtendida, Identificacao, Descartado, Bruto };

struct Bilhete {
    TipoBilhete tipo = TipoBilhete::Originada;
    int tronco = 1;         // 1..127
    int ramal = 201;        // extension number, looked up in the numbering the exchange reports
    int parte = -1;         // party byte given outright (0..255); -1: from `ramal` and `tipo`
    QString numero;         // digits dialled or presented
    QDateTime inicio;       // invalid: the simulator's clock when the ticket is added ...
    int inicioRelativo = 0; // ... plus these seconds
    int duracao = 60;       // seconds
    int categoria = 0;
    QByteArray bruto; // `Bruto`: the ticket bytes exactly as sent
};

const char* nomeTipo(TipoBilhete t);

// Binary ticket; `indiceRamal` turns an extension number into its position (-1 if unknown).
QByteArray codificaBilhete32(const Bilhete& b, int indiceRamal);
QByteArray codificaBilhete16(const Bilhete& b, int indiceRamal);
// Printed line of the passive exchanges, ending in CR LF.
QByteArray linhaArvo(const Bilhete& b);

// One line of a script file (format in README.md). Returns false with `erro` set on a bad line;
// a blank or comment line gives true with `vazia` set.
bool leLinhaRoteiro(const QString& linha, Bilhete* b, bool* vazia, QString* erro);

} // namespace pabxsim
