/*
 * Remembers, per key, the last text said and lets a report through only when it is new. relata
 * asks novo, which decides and records in one locked step, so two threads with the same report
 * cannot both say it. The free functions work on one instance shared by the whole process.
 */
#include "collector/core/relator_uma_vez.h"

#include <QMutexLocker>

namespace kolvane {

RelatorUmaVez::RelatorUmaVez(const RelatorUmaVez& outro) {
    QMutexLocker l(&outro.trava_);
    ditos_ = outro.ditos_;
}

RelatorUmaVez& RelatorUmaVez::operator=(const RelatorUmaVez& outro) {
    if (this == &outro)
        return *this;
    // The copy is made under the other object's lock, which is released before this one's is
    // taken; holding both could deadlock two objects assigned to each other at the same time.
    QHash<QString, QString> copia;
    {
        QMutexLocker l(&outro.trava_);
        copia = outro.ditos_;
    }
    QMutexLocker l(&trava_);
    ditos_ = std::move(copia);
    return *this;
}

bool RelatorUmaVez::novo(const QString& chave, const QString& texto, Causa causa) {
    QMutexLocker l(&trava_);
    const auto it = ditos_.constFind(chave);
    if (it != ditos_.cend() && (causa == Causa::Chave || *it == texto))
        return false;
    ditos_.insert(chave, texto);
    return true;
}

bool RelatorUmaVez::relata(const QString& chave, const QString& texto, Prioridade prioridade, Causa causa) {
    // Said outside the lock: the log line may raise a Qt message that comes back here.
    if (!novo(chave, texto, causa))
        return false;
    LogEvento(texto, prioridade);
    return true;
}

void RelatorUmaVez::termina(const QString& chave) {
    QMutexLocker l(&trava_);
    ditos_.remove(chave);
}

bool RelatorUmaVez::aberta(const QString& chave) const {
    QMutexLocker l(&trava_);
    return ditos_.contains(chave);
}

bool RelatorUmaVez::nenhumaAberta() const {
    QMutexLocker l(&trava_);
    return ditos_.isEmpty();
}

RelatorUmaVez& RelatorProcesso() {
    static RelatorUmaVez r;
    return r;
}

void RelataUmaVez(const QString& chave, const QString& texto, Prioridade prioridade, Causa causa) {
    RelatorProcesso().relata(chave, texto, prioridade, causa);
}

void TerminaCausa(const QString& chave) {
    RelatorProcesso().termina(chave);
}

} // namespace kolvane
