#pragma once
// Number forms: the incoming number as stored, the number handed to the tariff engine, and the
// carrier of an outgoing call with the route and VOIP prefixes of its trunk.
#include <array>
#include <QDate>
#include <QString>
#include <QStringList>

namespace kolvane {

// The trunk tables of the tariff data, indexed by trunk 1..46 (index 0 unused).
struct TabelasTronco {
    QString OperadoraPadrao;
    std::array<QString, 47> OperadoraTronco;
    std::array<QString, 47> RotasTronco;
    std::array<QString, 47> PrefixosVoip;
    std::array<bool, 47> TroncoSemOperadora;
    QStringList TroncosCelulares;
    QStringList NumerosSemOperadora;
    TabelasTronco() { TroncoSemOperadora.fill(true); }
};

struct Localidade {
    QString DDDInstalacao = QStringLiteral("048"); // with its leading 0
    int DigitosLocais = 8;
    QDate DataOpCel = QDate(2003, 11, 6);
    QDate hoje;
};

// A call from the own area becomes local; a number longer than a local one (DigitosLocais, 9 in
// area 011) and not of the own area gets its "0".
QString NormalizaEntrada(const QString& ndisc, const Localidade& local);
QString FormaTarifa(const QString& ndisc, const Localidade& local, const QStringList& ramaisSubSistema);
// Carrier code of an outgoing call on trunk `tronco`; `ndisc` loses the prefixes that chose it.
QString OperadoraSaida(QString& ndisc, int tronco, const TabelasTronco& tabelas, const Localidade& local);

} // namespace kolvane
