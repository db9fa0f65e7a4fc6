/* Stand-in for the suite's service-post counter (TVPSIDLL.DLL), without a window: it logs the call to
 * TVPSI.LOG in the program folder and returns, as when the operator closes the post, when
 * KOLVANE_TVPSI_FIM names a file that exists or after KOLVANE_TVPSI_ESPERA_MS. The collector keeps
 * running meanwhile through the host table. */
#include "modulo_comum.h"

__attribute__((visibility("default"))) void RegistraHospede(const KolvaneHospedeModulo* h) {
    hospede = h;
}

__attribute__((visibility("default"))) void AtivaPSI(uintptr_t janela, int32_t operador, char* pasta) {
    char linha[300];
    size_t n = pasta ? strnlen(pasta, KOLVANE_TVPSI_PASTA) : 0;
    snprintf(linha, sizeof linha, "AtivaPSI janela=%lu operador=%d pasta=%.*s", (unsigned long)janela,
             (int)operador, (int)n, pasta ? pasta : "");
    registra(pasta, "TVPSI.LOG", linha);
    esperaFim("KOLVANE_TVPSI_FIM", "KOLVANE_TVPSI_ESPERA_MS");
    registra(pasta, "TVPSI.LOG", "fim");
}
