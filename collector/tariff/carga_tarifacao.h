#pragma once
#include <array>
#include <cstdint>
#include <QString>
#include <QStringList>
namespace kolvane {
class Tarifador;
struct CallRecord;
bool CarregaTarifacao(Tarifador& c);
bool RecarregaTarifacao(Tarifador& c);
// A load that failed (the database refused it) is tried again this often (general tick).
constexpr int IntervaloRetentativaCarga = 60;
void RetentaTarifacao(Tarifador& c);
void LiberaTarifacao(Tarifador& c);
// Reads the tariff tables the per-call look-ups hold in memory (cities, the matrix row of the
// installation area, carrier abbreviations); false with the errors in *erros, the store unchanged.
bool CarregaTabelasTarifa(Tarifador& c, QStringList* erros);
// Reads sub_sistem into the held copy; a failed read keeps the copy it had.
bool CarregaSubSistema(Tarifador& c);
// Reads it again once IntervaloSubSistema seconds have passed since the last read (general tick).
constexpr int IntervaloSubSistema = 60;
void AtualizaSubSistema(Tarifador& c);

// The ten values of an OPT_DADOS text ("0,30/0,12"), with the plan's percentage ("+10", "-5")
// applied when `desconto` is set. A piece or percentage that does not convert gives 0 and a line
// ("Percentual: ..." or "Sem percentual: ...") in *erros. *pecas receives the number of pieces read.
std::array<double, 10> ValoresOptDados(const QString& dados, bool desconto, const QString& percentual,
                                       QStringList* erros, int* pecas = nullptr);

// Appends (or rewrites) a diagnostic text file of the program folder, one line at a time.
void GravaDiagnostico(const QString& arquivo, const QStringList& linhas, bool reescreve = false);
} // namespace kolvane
