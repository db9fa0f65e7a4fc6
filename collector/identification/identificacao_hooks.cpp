#include "collector/identification/identificacao_hooks.h"

#include "collector/identification/identificacao.h"
#include "collector/shell/coletor.h"

namespace kolvane {

void CarregaConfiguracaoIdentificacao(Coletor& c) {
    c.ident.cfg = LeConfigIdentificacao();
}

void EnfileiraIdentificacao(Coletor& c, const QString& numero, int linhaGrade) {
    EstadoIdentificacao& id = c.ident;
    if (numero.isEmpty() || id.FilaNumeros.contains(numero))
        return;
    id.FilaNumeros << numero;
    id.FilaLinhas << linhaGrade;
}

void IdentificaLinhaGrade(Coletor& c, int linhaGrade) {
    AtualizaIdentificacao(c, linhaGrade);
}

void ContagensIdentificacao(Coletor& c) {
    PassoContagemIdentificacao(c);
}

void DescarregaBibliotecasIdentificacao(Coletor& c) {
    DescarregaAgenda(c);
}

} // namespace kolvane
