/* A test library that keeps a copy of the last request record and the descriptions of its rows,
 * so tests can see exactly what crossed the boundary. It prices every call at 1.23 with 7 pulses. */
#include "kolvane_plano.h"

#include <string.h>

#define EXPORTA __attribute__((visibility("default")))

static const KolvaneHospede* hospede;
static KolvaneRegistroCalculo ultimo;
static char linhas[2048];
static uint32_t handleVisto;

EXPORTA void RegistraHospede(const KolvaneHospede* h) {
    hospede = h;
}

EXPORTA double CalculaValor(KolvaneRegistroCalculo* r) {
    memcpy(&ultimo, r, sizeof ultimo);
    handleVisto = r->linhas;
    linhas[0] = 0;
    const KolvaneListaLinhas* l = hospede ? hospede->listaLinhas(r->linhas) : NULL;
    size_t usado = 0;
    for (uint32_t i = 0; l && i < l->quantidade; ++i) {
        const KolvaneLinhaTarifa* t = l->linhas[i];
        size_t n = t->tamanhoDescricao;
        if (usado + n + 2 >= sizeof linhas)
            break;
        if (usado)
            linhas[usado++] = ';';
        memcpy(linhas + usado, t->descricao, n);
        usado += n;
        linhas[usado] = 0;
    }
    r->degrau[0] = 1;
    r->degrau[1] = '7';
    return 1.23;
}

EXPORTA const KolvaneRegistroCalculo* EcoRegistro(void) {
    return &ultimo;
}
EXPORTA const char* EcoLinhas(void) {
    return linhas;
}
/* The rows of a handle kept after the call: the host must refuse them. */
EXPORTA int EcoHandleAntigoAinda(void) {
    return hospede && hospede->listaLinhas(handleVisto) != NULL;
}
