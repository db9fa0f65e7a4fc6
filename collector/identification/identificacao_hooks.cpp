/*
 * Passes the collector's start-up, refresh, countdown and shutdown calls on to the identification
 * engine, and fills the queue that TickIDAss empties.
 */
#include "collector/identification/identificacao_hooks.h"

#include "collector/identification/identificacao.h"
#include "collector/identification/identificador.h"

namespace kolvane {

void CarregaConfiguracaoIdentificacao(Identificador& c) {
    c.ident.cfg = LeConfigIdentificacao();
}

void EnfileiraIdentificacao(Identificador& c, const QString& numero, int linhaGrade) {
    EstadoIdentificacao& id = c.ident;
    if (numero.isEmpty() || id.FilaNumeros.contains(numero))
        return;
    // Both lists grow together, because AcaoIdentificacao takes the first entry of each as one
    // call.
    id.FilaNumeros << numero;
    id.FilaLinhas << linhaGrade;
}

void IdentificaLinhaGrade(Identificador& c, int linhaGrade) {
    AtualizaIdentificacao(c, linhaGrade);
}

void ContagensIdentificacao(Identificador& c) {
    PassoContagemIdentificacao(c);
}

void DescarregaBibliotecasIdentificacao(Identificador& c) {
    DescarregaAgenda(c);
}

} // namespace kolvane
