#pragma once
#include <cstdint>
#include <QDate>
#include <QString>
namespace kolvane {
class Tarifador;
struct CallRecord;
struct Tarifacao;
// Reads opera, tronco, hora, data, dura, ntarifa; may set classe, tipo, codpre, pulsos and
// c.tarifa.NomeDestino; returns the value (0 on any error).
double TarifaLigacao(Tarifador& c, CallRecord& r);

// The inputs of one tariff request, cut to their widths.
struct EntradaTarifa {
    QString operadora; // 2
    QString tronco;    // 2
    QString hora;      // 8, hh:mm:ss
    QDate data;
    QString duracao; // 8, hh:mm:ss
    QString numero;  // 20
};

struct NumeroEspecial {
    bool achou = false;
    double valor = 0.0;
    bool porMinuto = false;
    int32_t codigo = 0;
};
NumeroEspecial BuscaNumeroEspecial(Tarifador& c, const QString& numero);

// Billed minutes of a duration "hh:mm:ss": a started minute counts whole. Raises ErroTarifa.
uint16_t MinutosCobrados(const QString& duracao);

// Index in ListaPlanos of the plan that prices the call, or -1.
int EscolhePlano(const Tarifacao& t, const QString& operadora, const QString& classe, bool troncoCelular,
                 int grupo, const QDate& data);

// Prices an ordinary call with its plan's library; sets the class text, destination code and pulses.
double CalculaPlano(Tarifador& c, const EntradaTarifa& e, QString* classe, int32_t* codigoDestino,
                    int32_t* pulsos);

// Class number of a class text: its index in TiposLigacao, 8 when it is not there.
int NumeroClasse(const QString& classe);
} // namespace kolvane
