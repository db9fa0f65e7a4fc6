#pragma once
#include <cstdint>
#include <QString>
namespace kolvane {
class Tarifador;
struct CallRecord;

// What a dialled number reaches; every field starts empty, zero or false.
struct DestinoLigacao {
    QString classeDestino; // "DDI", "DDD", "DDDC", "CCN", "CCE", "CCR", "LOC" or empty
    int32_t codigoDestino = 0;
    QString degrau;
    QString uf;
    bool capital = false;
    bool mesmaUF = false;
    QString tipoCelular;
    QString siglaOperadora;
    QString DDDDestino;
};

// Resolution for calls from fixed lines and for every international number. Database errors
// raise ErroTarifa.
DestinoLigacao ResolveDestino(Tarifador& c, const QString& numero);
// Resolution for calls that leave through a mobile trunk.
DestinoLigacao ResolveDestinoMovel(Tarifador& c, const QString& numero);
// True when the trimmed number is an extension of a sub-system; sets c.tarifa.NomeDestino.
bool BuscaRamalSubSistema(Tarifador& c, const QString& numero);

// Branch look-up: true when the trimmed number lies in a branch range; sets r.codpre and
// c.tarifa.NomeDestino.
bool BuscaFilial(Tarifador& c, const QString& numero, CallRecord& r);
// Agenda look-up: true when found; fills *codage and *nome.
bool BuscaNomeAgenda(Tarifador& c, const QString& numero, int32_t* codage, QString* nome);
// The agenda's number match taken as a pattern equals plain equality for this number.
bool PadraoLiteral(const QString& numero);
} // namespace kolvane
