#pragma once
// Failures the program survives are said once per cause, not once per ticket or per retry: on
// the operation log and on standard error in the journal's form (LogEvento). A cause stays open
// until its owner says it ended; the next failure after that is said again.
#include "collector/core/log_operacao.h"

#include <QHash>
#include <QMutex>
#include <QString>

namespace kolvane {

// What makes a report new while its key is open.
enum class Causa {
    Texto, // another text: the reason changed (a refusal, then a timeout)
    Chave, // nothing: the key is the cause, whatever case its text names (an extension, a ramal)
};

// Safe to share between threads.
class RelatorUmaVez {
public:
    RelatorUmaVez() = default;
    // A copy takes the causes open in `outro` (a state reset by assignment).
    RelatorUmaVez(const RelatorUmaVez& outro);
    RelatorUmaVez& operator=(const RelatorUmaVez& outro);
    // Whether `texto` under `chave` is new; marks it said. For a caller that says it itself.
    bool novo(const QString& chave, const QString& texto, Causa causa = Causa::Texto);
    // Says `texto` through LogEvento when it is new; returns whether it did.
    bool relata(const QString& chave, const QString& texto, Prioridade prioridade,
                Causa causa = Causa::Texto);
    // The cause under `chave` ended: its next report is said again.
    void termina(const QString& chave);
    bool aberta(const QString& chave) const;
    bool nenhumaAberta() const;

private:
    mutable QMutex trava_;
    QHash<QString, QString> ditos_; // key -> the text last said
};

// The process's reporter, for causes no subsystem keeps (the CTI connection, a file, the
// configuration).
RelatorUmaVez& RelatorProcesso();
void RelataUmaVez(const QString& chave, const QString& texto, Prioridade prioridade,
                  Causa causa = Causa::Texto);
void TerminaCausa(const QString& chave);

} // namespace kolvane
