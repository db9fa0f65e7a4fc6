/* What both stand-in modules share: the host table, the wait and the call log. */
#ifndef MODULO_COMUM_H
#define MODULO_COMUM_H

#include "kolvane_ramais.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

static const KolvaneHospedeModulo* hospede;

static void dorme(int ms) {
    if (hospede && hospede->processaEventos) {
        hospede->processaEventos(ms);
        return;
    }
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

static int existe(const char* arquivo) {
    struct stat s;
    return arquivo && *arquivo && stat(arquivo, &s) == 0;
}

/* Waits, as the module's window would stay open: until the file named by `varFim` exists, or for at
 * most the milliseconds in `varEspera` (default: no wait at all when neither is set, 60 s when only
 * the file is named). */
static void esperaFim(const char* varFim, const char* varEspera) {
    const char* fim = getenv(varFim);
    const char* espera = getenv(varEspera);
    long limite = espera ? atol(espera) : (fim && *fim ? 60000 : 0);
    for (long passado = 0; passado < limite; passado += 20) {
        if (existe(fim))
            return;
        dorme(20);
    }
}

/* Appends one line to `nome` in the program folder. */
static void registra(const char* pasta, const char* nome, const char* linha) {
    char arquivo[512];
    snprintf(arquivo, sizeof arquivo, "%s/%s", pasta ? pasta : ".", nome);
    FILE* f = fopen(arquivo, "a");
    if (!f)
        return;
    fprintf(f, "%s\n", linha);
    fclose(f);
}

#endif
