/* Stand-in for the suite's extension-control window (CTRLRAMAL.DLL), without a window: it logs the
 * call to CTRLRAMAL.LOG in the program folder and returns when KOLVANE_CTRLRAMAL_FIM names a file that exists
 * or after KOLVANE_CTRLRAMAL_ESPERA_MS. */
#include "modulo_comum.h"

__attribute__((visibility("default"))) void RegistraHospede(const KolvaneHospedeModulo* h) {
    hospede = h;
}

__attribute__((visibility("default"))) void ControleRamal(uintptr_t janela, char* trabalho, char* pasta) {
    char linha[400];
    size_t n = pasta ? strnlen(pasta, KOLVANE_CTRLRAMAL_PASTA) : 0;
    int trabalhoLimpo = 1;
    for (int i = 0; trabalho && i < KOLVANE_CTRLRAMAL_TRABALHO; ++i)
        trabalhoLimpo = trabalhoLimpo && trabalho[i] == 0;
    snprintf(linha, sizeof linha, "ControleRamal janela=%lu pasta=%.*s trabalho=%s", (unsigned long)janela,
             (int)n, pasta ? pasta : "", trabalhoLimpo ? "limpo" : "sujo");
    registra(pasta, "CTRLRAMAL.LOG", linha);
    esperaFim("KOLVANE_CTRLRAMAL_FIM", "KOLVANE_CTRLRAMAL_ESPERA_MS");
    registra(pasta, "CTRLRAMAL.LOG", "fim");
}
