#pragma once
// The commands of kolvane-admin, callable without a process.
#include "platform/aviso.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace kolvane {
class BancoDados;
}
namespace kolvane::admin {

struct Opcoes {
    QString comando;        // "init", "demo", "status" or "retarifa"
    QString home;           // program folder
    QString esquemas;       // folder holding sqlite/, postgresql/ and demo/
    bool json = false;      // status: for machines
    QString de, ate;        // retarifa: the period, dd/mm/aaaa
    bool aplicar = false;   // retarifa: write the new values
    QStringList argumentos; // words after the command (tarifas: exporta|importa and the file)
    QString tabela;         // tarifas: the table, else the file's name
    bool substitui = false, acrescenta = false, ignoraErros = false; // tarifas importa
    QString cidade, procura, operadora, digitos;                     // localidade
    QString ativa, desativa;                                         // planos: OPERADORA:PLANO
    bool particoes = false;                                          // init: monthly partitions
    QString desde, meses;                                            // init: first month, how many
    QString mes, por;                                                // relatorio: mm/aaaa, the grouping
    bool csv = false;                                                // relatorio: CSV instead of a table
    QString parte;                                                   // retarifa-parte: i/n
};

// Connects both bases of the folder's TARVEL.INI, saying which engine on `saida`.
bool conectaBases(const Opcoes& o, BancoDados& banco, QTextStream& saida, QTextStream& erros);
// The program folder exists and is writable.
bool pastaValida(const Opcoes& o, QTextStream& erros);

// While it lives, the engine's message boxes are answered with their defaults and their texts
// kept here, for a command that loads the tariff data as the collector does.
class AvisosCapturados {
public:
    AvisosCapturados();
    ~AvisosCapturados();
    AvisosCapturados(const AvisosCapturados&) = delete;
    AvisosCapturados& operator=(const AvisosCapturados&) = delete;
    QStringList textos;

private:
    AvisoSemOperador aviso_;
};

// The demo TARVEL.INI written when a folder has none.
QString tarvelDemo();

// Each returns the process exit code; messages go to the streams.
int init(const Opcoes& o, QTextStream& saida, QTextStream& erros);
int demo(const Opcoes& o, QTextStream& saida, QTextStream& erros);
int executa(const QStringList& argumentos, QTextStream& saida, QTextStream& erros);

} // namespace kolvane::admin
