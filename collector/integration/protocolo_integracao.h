#pragma once
// The command line of the integration protocol: its parameters, their checks and the queue
// entry each accepted line produces. Pure functions over the collector's state; the framing
// (quadro_integracao.h) and the fuzz target call the same ones.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace kolvane {

class Integrador;

// The parameters a line carried, as kept (widths and case of the parameter table).
struct ParametrosIntegracao {
    uint16_t Operacao = 0;
    QString Ramal;
    uint16_t Conta = 0;
    QString Horario;
    QString Intervalo;
    bool Pabx = false;
    QString Usuario;
    QString Cat;
    QString Tarifas;
};

// Splits at ';': blanks (space, CR, LF) before a parameter are skipped, a CR also ends one,
// quoted text (' or ") is not split, empty parameters are dropped. Quotes are kept.
QStringList DivideParametros(const QString& linha);

// Reads the parameters; false with `erro` at the first one that matches no name.
bool LeParametros(const QStringList& partes, ParametrosIntegracao& p, QString& erro);

// "h:m" as hour * 256 + (minute mod 256); false without ':' or with a part that is no number.
bool ConverteHorario(const QString& texto, uint16_t& valor);
// A converted time the exchange can hold: hour 0-23, minute 0-59.
bool HorarioNoDia(const QString& texto);

// 1-based position of the extension whose StRamal text equals `texto` (positions 1 to the
// model's extension count); false when there is none.
bool LocalizaRamal(const Integrador& c, const QString& texto, int& posicao);

// Whether the model lets account codes be programmed.
bool PermiteCodigoConta(const Integrador& c);

// One line: its error text ("" when none) and whether that text is a handled reply rather than
// a refusal; an accepted line queues its entry (or keeps it aside while a worker run is going).
void InterpretaComandoIntegracao(Integrador& c, const QString& linha, const QString& chave, QString& erro,
                                 bool& tratado);

// A subscription line (operations 4 to 6): it needs no link with the exchange.
bool DispensaEnlace(const QString& linha);

// Every line of the batch at hand (rx.ComandosRecebidos); refused lines get ";RESULT=" and their
// error. When no line was refused the entries are queued and the worker started; otherwise
// nothing of the batch is queued. True when every line was accepted.
bool ProcessaLoteIntegracao(Integrador& c, const QString& chave);

} // namespace kolvane
