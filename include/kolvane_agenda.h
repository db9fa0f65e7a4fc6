/*
 * Binary interface between the collector and the suite's agenda module, AGENDA.DLL.
 *
 * The collector loads the file from its program folder as named and, when that fails, with the
 * ".DLL" suffix replaced by ".so" ("AGENDA.so"), on the first use of the agenda, and keeps it loaded
 * until it ends. The module is a plain shared object with two C linkage exports:
 *
 *   int32_t CadastroAgenda(uint64_t janela, const char* numero, const char* pasta);
 *   void    AtivaAgenda(uint64_t janela, int32_t codigo, const char* pasta);
 *
 * Either may be missing: the collector then does nothing for that action.
 *
 * CadastroAgenda lets the user register the telephone number `numero` in the agenda. It returns
 * when the user has finished: the agenda code (age_codigo) of the entry that now holds the number,
 * above 0, or 0 or less when nothing was registered. The collector then reads that entry back from
 * the shared database; a code that names no entry changes nothing.
 *
 * AtivaAgenda shows the agenda, positioned on the entry `codigo` (0 when the selected call's number
 * is not in the agenda).
 *
 * Both run on the collector's user-interface thread, which they hold until they return. A module
 * that shows windows of its own with the collector's Qt runs them modally (the collector's timers
 * keep running meanwhile, so calls go on being stored).
 *
 * Arguments. `janela` is the native identifier of the collector's main window (0 when it has none,
 * as offscreen); a module may use it as the parent of its windows. `numero` and `pasta` are
 * zero-terminated UTF-8 texts that live only during the call, in buffers of KOLVANE_AGENDA_NUMERO
 * and KOLVANE_AGENDA_PASTA bytes (the terminator included): the number as shown by the
 * caller-identification window, and the collector's program folder with a trailing "/".
 */
#ifndef KOLVANE_AGENDA_H
#define KOLVANE_AGENDA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KOLVANE_AGENDA_NUMERO 100
#define KOLVANE_AGENDA_PASTA 180

typedef int32_t (*KolvaneCadastroAgenda)(uint64_t janela, const char* numero, const char* pasta);
typedef void (*KolvaneAtivaAgenda)(uint64_t janela, int32_t codigo, const char* pasta);

#ifdef __cplusplus
}
#endif

#endif /* KOLVANE_AGENDA_H */
