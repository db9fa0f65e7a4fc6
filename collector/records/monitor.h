#pragma once
// The call monitor's engine: the secrecy and sub-system lists, the grid rows of the day and
// the line of the call simulation window. The widget in ui/ only shows GradeLigacoes.
#include "collector/records/grade_ligacoes.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>

namespace kolvane {
class Registrador;
struct CallRecord;
struct LinhaLigTmp;

// Secrecy lists and the sub-system extension list.
void CarregaListasSigilo(Registrador& c);
// Reloads the day's calls from LIGTMP into the grid. Runs the start-up check of LIGTMP first;
// with [Comunicacao] CarregaLigacoesTemp off the check still runs (so the table exists and a
// new day starts empty) and the numbering continues after today's rows, but nothing is shown.
void RecarregaGrade(Registrador& c);

// Adds the grid row of `r` (after its LIGTMP insert); returns its grid row.
int AdicionaLinhaGrade(Registrador& c, const CallRecord& r);
// The 14 cells of a new call and of a row read back from LIGTMP.
GradeLigacoes::Linha LinhaDoRegistro(const Registrador& c, const CallRecord& r, qint64 sequencia);
GradeLigacoes::Linha LinhaDaTabela(const Registrador& c, const LinhaLigTmp& l, qint64 sequencia);
// Column 7 as shown: the number through the secrecy mask governed by [Sigilo] Relatorios.
QString TelefoneExibido(const Registrador& c, const QString& numero, const QString& ramal,
                        const QString& classe, bool entrada);
// Installs the display mask of the grid model (done by CarregaListasSigilo).
void ConfiguraMascaraGrade(Registrador& c);

enum class AcaoGrade { Simulacao, Identificacao };
// Double click: the simulation window in simulation mode, else the identification action.
AcaoGrade AcaoDuploClique(const Registrador& c);

// The printed ticket line of the simulation window. An incoming call is marked by an "E" in
// the first position, where the text-ticket decoder accepts it.
QByteArray LinhaSimulacao(const QString& via, const QString& ramal, const QString& telefone,
                          const QTime& hora, const QTime& duracao, const QDate& data, bool recebida);
// Puts the line into FilaLinhas at the write index.
void EnviaLinhaSimulacao(Registrador& c, const QByteArray& linha);
} // namespace kolvane
