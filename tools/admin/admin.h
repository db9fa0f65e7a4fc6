#pragma once
// The commands of kolvane-admin, callable without a process.
#include <QString>
#include <QTextStream>

namespace kolvane::admin {

struct Opcoes {
    QString comando;  // "init" or "demo"
    QString home;     // program folder
    QString esquemas; // folder holding sqlite/, postgresql/ and demo/
};

// The demo TARVEL.INI written when a folder has none.
QString tarvelDemo();

// Each returns the process exit code; messages go to the streams.
int init(const Opcoes& o, QTextStream& saida, QTextStream& erros);
int demo(const Opcoes& o, QTextStream& saida, QTextStream& erros);
int executa(const QStringList& argumentos, QTextStream& saida, QTextStream& erros);

} // namespace kolvane::admin
