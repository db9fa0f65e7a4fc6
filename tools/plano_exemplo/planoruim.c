/* A broken price library for tests: it leaves a text that is not a number in degrau. */
#include "kolvane_plano.h"

#include <string.h>

__attribute__((visibility("default"))) double CalculaValor(KolvaneRegistroCalculo* r) {
    r->degrau[0] = 3;
    memcpy(r->degrau + 1, "1,5", 3);
    return 9.99;
}
