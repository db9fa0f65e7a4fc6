#pragma once
// The secrecy mask: hides digits of a number in reports, panels and the agenda look-up.
#include <QString>
#include <QStringList>

namespace kolvane {

struct Configuracao;

struct MascarasSigilo {
    QString TRecebe, TDDD, TDDI, TCelular, TLocal, TServicos, TDemais;
};

MascarasSigilo MascarasDe(const Configuracao& cfg);

// Masks `numero` in place when `chave` (the governing switch) is set; true when any
// character was hidden.
bool AplicaSigilo(QString& numero, const QString& ramal, const QString& classe, bool chave, bool entrada,
                  const MascarasSigilo& mascaras, const QStringList& numerosSigilosos,
                  const QStringList& ramaisSigilo);

} // namespace kolvane
