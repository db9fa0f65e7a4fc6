/*
 * The project's stand-in for the suite's agenda module (AGENDA.DLL, built as AGENDA.so). It is not
 * an agenda: it has no screens and no storage of its own. It exists so that every path of the
 * collector that calls the agenda runs for real in tests and in the demo.
 *
 * CadastroAgenda answers with the first line of the file AGENDA-RESPOSTA.TXT of the program folder,
 * read as a decimal integer (a missing file or a line that is not a number answers 0, "nothing
 * registered"). Rows of the agenda entry it names are expected to be in the shared database already,
 * as the real agenda would have left them.
 *
 * Both exports append one line to AGENDA-CHAMADAS.TXT of the program folder, so tests see what was
 * asked: "CadastroAgenda <numero>" or "AtivaAgenda <codigo>".
 *
 * Built without KOLVANE_AGENDA_COM_CADASTRO it exports AtivaAgenda only (AGENDASEM.so), to show a
 * module that lacks an entry point.
 */
#include "kolvane_agenda.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORTA __attribute__((visibility("default")))

static void arquivo(char* destino, size_t tamanho, const char* pasta, const char* nome) {
    snprintf(destino, tamanho, "%s%s", pasta ? pasta : "", nome);
}

static void registra(const char* pasta, const char* linha) {
    char nome[KOLVANE_AGENDA_PASTA + 32];
    arquivo(nome, sizeof nome, pasta, "AGENDA-CHAMADAS.TXT");
    FILE* f = fopen(nome, "a");
    if (!f)
        return;
    fprintf(f, "%s\n", linha);
    fclose(f);
}

#ifdef KOLVANE_AGENDA_COM_CADASTRO
EXPORTA int32_t CadastroAgenda(uint64_t janela, const char* numero, const char* pasta) {
    (void)janela;
    char linha[KOLVANE_AGENDA_NUMERO + 32];
    snprintf(linha, sizeof linha, "CadastroAgenda %s", numero ? numero : "");
    registra(pasta, linha);

    char nome[KOLVANE_AGENDA_PASTA + 32];
    arquivo(nome, sizeof nome, pasta, "AGENDA-RESPOSTA.TXT");
    FILE* f = fopen(nome, "r");
    if (!f)
        return 0;
    char resposta[64] = {0};
    const char* lido = fgets(resposta, sizeof resposta, f);
    fclose(f);
    if (!lido)
        return 0;
    char* fim = NULL;
    const long codigo = strtol(resposta, &fim, 10);
    if (fim == resposta)
        return 0;
    return (int32_t)codigo;
}
#endif

EXPORTA void AtivaAgenda(uint64_t janela, int32_t codigo, const char* pasta) {
    (void)janela;
    char linha[48];
    snprintf(linha, sizeof linha, "AtivaAgenda %d", (int)codigo);
    registra(pasta, linha);
}
