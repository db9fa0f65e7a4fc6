/*
 * Binary interface between the collector and the suite's two extension modules it opens from its
 * menus: the extension-control window (CTRLRAMAL.DLL) and the service-post counter (TVPSIDLL.DLL).
 *
 * The collector loads each file from its program folder as named and, when that fails, with the
 * ".DLL"/".dll" suffix replaced by ".so" (so "CTRLRAMAL.DLL" is found as "CTRLRAMAL.so"), on first use,
 * and keeps it loaded until it ends. Both are plain shared objects with C linkage exports:
 *
 *   CTRLRAMAL.DLL
 *     void ControleRamal(uintptr_t janela, char* trabalho, char* pasta);                 required
 *   TVPSIDLL.DLL
 *     void AtivaPSI(uintptr_t janela, int32_t operador, char* pasta);                    required
 *   both
 *     void RegistraHospede(const KolvaneHospedeModulo* hospede);                         optional
 *
 * `janela` is the collector's application window handle (0 without a window system handle);
 * `trabalho` is a work buffer of KOLVANE_CTRLRAMAL_TRABALHO bytes, zero-filled; `pasta` is the program
 * folder as a zero-terminated text in a buffer of KOLVANE_CTRLRAMAL_PASTA (ControleRamal) or
 * KOLVANE_TVPSI_PASTA (AtivaPSI) bytes, cut to fit. `operador` is the number of the operator who logged
 * in to the service post (above 0).
 *
 * Both calls block until the module's window is closed; the collector's own work (timers, sockets,
 * the link) must keep running meanwhile, as it would under a modal window. A module therefore waits
 * through the host table handed to RegistraHospede right after loading:
 *
 *   static const KolvaneHospedeModulo* h;
 *   void RegistraHospede(const KolvaneHospedeModulo* x) { h = x; }
 *   ... while (!done) h->processaEventos(50);
 *
 * After ControleRamal returns the collector runs its automatic extension control, which carries out
 * the tasks the window wrote into table ramal. While AtivaPSI runs the collector refuses to close and
 * sends the module's "PSI:" messages on its notification server.
 *
 * The project builds stand-ins of both modules (tools/modulos_exemplo: ctrlramal.c and tvpsi.c); they
 * have no window and are documented there.
 */
#ifndef KOLVANE_RAMAIS_H
#define KOLVANE_RAMAIS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KOLVANE_CTRLRAMAL_TRABALHO 120
#define KOLVANE_CTRLRAMAL_PASTA 180
#define KOLVANE_TVPSI_PASTA 120

typedef struct KolvaneHospedeModulo {
    /* Lets the collector run its pending work for up to `ms` milliseconds. */
    void (*processaEventos)(int32_t ms);
} KolvaneHospedeModulo;

typedef void (*KolvaneControleRamal)(uintptr_t janela, char* trabalho, char* pasta);
typedef void (*KolvaneAtivaPSI)(uintptr_t janela, int32_t operador, char* pasta);
typedef void (*KolvaneRegistraHospedeModulo)(const KolvaneHospedeModulo* hospede);

#ifdef __cplusplus
}
#endif

#endif
