/*
 * Sample price library of a tariff plan (PLANOEX.DLL, built as PLANOEX.so).
 *
 * Price rule: the row whose description equals the call's tariff step (degrau, compared without
 * regard to case and trailing blanks) and whose validity has begun prices the call; the rows come
 * newest first, so the first such row wins. Row values: 1 = price per minute in the normal band,
 * 2 = price per minute in the reduced band (22:00 to 06:00, Sundays and holidays; 0 means the normal
 * price), 3 = price per call. Every started minute is billed and is returned as one pulse.
 */
#include "kolvane_plano.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#define EXPORTA __attribute__((visibility("default")))

static const KolvaneHospede* hospede;

EXPORTA void RegistraHospede(const KolvaneHospede* h) {
    hospede = (h && h->versao >= 1 && h->tamanho >= sizeof(KolvaneHospede)) ? h : NULL;
}

static size_t textoCurto(const uint8_t* p, size_t capacidade, char* saida) {
    size_t n = p[0] < capacidade ? p[0] : capacidade;
    memcpy(saida, p + 1, n);
    while (n > 0 && saida[n - 1] == ' ')
        --n;
    saida[n] = 0;
    return n;
}

static void poeTextoCurto(uint8_t* p, size_t capacidade, const char* texto) {
    size_t n = strlen(texto);
    if (n > capacidade)
        n = capacidade;
    p[0] = (uint8_t)n;
    memcpy(p + 1, texto, n);
}

static int mesmoTexto(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (toupper((unsigned char)*a) != toupper((unsigned char)*b))
            return 0;
    return *a == *b;
}

EXPORTA double CalculaValor(KolvaneRegistroCalculo* r) {
    char degrau[9], descricao[41], pulsos[24];
    textoCurto(r->degrau, 8, degrau);

    long segundos = lround(r->duracao * 86400.0);
    long minutos = segundos / 60 + (segundos % 60 > 0 ? 1 : 0);
    double fracaoDia = r->inicio - floor(r->inicio);
    int hora = (int)floor(fracaoDia * 24.0 + 1e-9);
    int reduzido = r->diaSemana == 1 || hora >= 22 || hora < 6;

    double valor = 0.0;
    long cobrados = 0;
    const KolvaneListaLinhas* lista = hospede ? hospede->listaLinhas(r->linhas) : NULL;
    for (uint32_t i = 0; lista && i < lista->quantidade; ++i) {
        const KolvaneLinhaTarifa* l = lista->linhas[i];
        textoCurto(&l->tamanhoDescricao, 40, descricao);
        if (!mesmoTexto(descricao, degrau) || l->vigencia > r->inicio)
            continue;
        double preco = reduzido && l->valores[1] > 0.0 ? l->valores[1] : l->valores[0];
        valor = l->valores[2] + preco * (double)minutos;
        cobrados = minutos;
        break;
    }
    snprintf(pulsos, sizeof pulsos, "%ld", cobrados);
    poeTextoCurto(r->degrau, 8, pulsos);
    return valor;
}
