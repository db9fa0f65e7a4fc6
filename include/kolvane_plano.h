/*
 * Binary interface between the collector and a tariff plan's price library.
 *
 * A plan row of table PlanoTar names its library in PLT_NOMDLL. The collector loads the file from its
 * program folder as named and, when that fails and the name ends in ".dll"/".DLL", with that suffix
 * replaced by ".so" (so "PLANOEX.DLL" is found as "PLANOEX.so"). The library is a plain shared object
 * with C linkage exports:
 *
 *   double CalculaValor(KolvaneRegistroCalculo* registro);                 required
 *   void   RegistraHospede(const KolvaneHospede* hospede);                  optional
 *
 * CalculaValor prices one call: it returns the value (a money amount, shown with two decimals) and
 * leaves the pulse count as decimal integer text in the short text `degrau` ("0" when it has none;
 * anything that is not an integer makes the collector price the call at 0). The record and the rows
 * are only valid during that call.
 *
 * Rows on 64-bit hosts. The record's `linhas` field is 32 bits wide and cannot hold an address, so it
 * holds a HANDLE: 0 when the plan has no rows for the call, otherwise an opaque number that is valid
 * only while CalculaValor runs. Right after loading the library the collector calls its
 * RegistraHospede export (when there is one) with a table of host functions that lives as long as the
 * library stays loaded; keep the pointer and reach the rows through it:
 *
 *   static const KolvaneHospede* h;
 *   void RegistraHospede(const KolvaneHospede* x) { h = x; }
 *   double CalculaValor(KolvaneRegistroCalculo* r) {
 *       const KolvaneListaLinhas* l = h ? h->listaLinhas(r->linhas) : 0;
 *       for (uint32_t i = 0; l && i < l->quantidade; ++i) {
 *           const KolvaneLinhaTarifa* t = l->linhas[i];
 *           ...
 *       }
 *   }
 *
 * listaLinhas returns NULL for 0 or for a handle that is not the one of the call in progress. The
 * list is the host's rendering of the four-word row list (type word, row addresses, count, capacity)
 * with native pointers. The rows come in the plan's order: validity date descending, then sequence
 * ascending; they are the rows of type 9 for international calls to mobile phones (when the plan has
 * any), and all its other rows otherwise.
 *
 * Texts are "short texts": one length byte followed by room for n single-byte characters
 * (Windows-1252); bytes past the length are unspecified. Flags are one byte, 0 or 1. Dates are IEEE
 * doubles counting days since 30 December 1899, the time of day as the fraction. All multi-byte
 * values are little-endian; the structures below describe the bytes on a little-endian host.
 */
#ifndef KOLVANE_PLANO_H
#define KOLVANE_PLANO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define KOLVANE_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define KOLVANE_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

/* One tariff row, 136 bytes. */
typedef struct KolvaneLinhaTarifa {
    uint8_t tamanhoDescricao; /*   0: length of the description, 0..40 */
    char descricao[40];       /*   1: OPT_DESCRI */
    uint8_t reservado[7];     /*  41: padding, not written */
    double vigencia;          /*  48: OPT_VIGEN, start of validity */
    double valores[10];       /*  56: values 1..10 of OPT_DADOS, percentages applied; missing values 0 */
} KolvaneLinhaTarifa;

KOLVANE_STATIC_ASSERT(offsetof(KolvaneLinhaTarifa, tamanhoDescricao) == 0, "LinhaTarifa");
KOLVANE_STATIC_ASSERT(offsetof(KolvaneLinhaTarifa, descricao) == 1, "LinhaTarifa");
KOLVANE_STATIC_ASSERT(offsetof(KolvaneLinhaTarifa, reservado) == 41, "LinhaTarifa");
KOLVANE_STATIC_ASSERT(offsetof(KolvaneLinhaTarifa, vigencia) == 48, "LinhaTarifa");
KOLVANE_STATIC_ASSERT(offsetof(KolvaneLinhaTarifa, valores) == 56, "LinhaTarifa");
KOLVANE_STATIC_ASSERT(sizeof(KolvaneLinhaTarifa) == 136, "LinhaTarifa is 136 bytes");

/* The rows of the call, as listaLinhas returns them. */
typedef struct KolvaneListaLinhas {
    uint32_t tipo;       /* type word; do not interpret */
    uint32_t quantidade; /* number of rows */
    uint32_t capacidade; /* capacity of the array, at least quantidade */
    uint32_t reservado;
    const KolvaneLinhaTarifa* const* linhas; /* quantidade row addresses */
} KolvaneListaLinhas;

/* Host functions handed to RegistraHospede. Check versao and tamanho before using later fields. */
typedef struct KolvaneHospede {
    uint32_t versao;  /* KOLVANE_HOSPEDE_VERSAO */
    uint32_t tamanho; /* sizeof(KolvaneHospede) of the host */
    const KolvaneListaLinhas* (*listaLinhas)(uint32_t linhas);
} KolvaneHospede;

#define KOLVANE_HOSPEDE_VERSAO 1u

/* The request record, 504 bytes. */
typedef struct KolvaneRegistroCalculo {
    uint8_t classeLigacao[9]; /*   0: short text 8: "DDI","DDD","DDDC","CCN","CCE","CCR","LOC" or empty */
    uint8_t numero[21];       /*   9: short text 20: normalized dialled number */
    uint8_t reservado1[2];    /*  30 */
    double inicio;            /*  32: date and time the call started */
    double duracao;           /*  40: duration as a fraction of a day */
    uint8_t diaSeguinte;      /*  48: weekday of the next day, 1 = Sunday .. 7 = Saturday; 1 for a holiday */
    uint8_t diaSemana;        /*  49: weekday of the call's date, same coding, 1 for a holiday */
    uint8_t degrau[9];        /*  50: short text 8: tariff step in; pulse count as decimal text out */
    uint8_t reservado2;       /*  59 */
    uint32_t linhas;          /*  60: row-list handle (see above), 0 when the plan has none */
    uint8_t referencia[41];  /*  64: short text 40: tariff step, or destination state (carrier 21 plan 102) */
    uint8_t mesmaUF;         /* 105: flag: destination state equals the installation state */
    uint8_t capitais;        /* 106: 0 not a capital; 1 destination capital; 2 both capitals */
    uint8_t tipoCelular[41]; /* 107: short text 40: "Banda A","Banda B","SME","SMP","M-F","M-M" or empty */
    uint8_t siglaOperadora[41]; /* 148: short text 40: mobile carrier of the destination or of the trunk */
    uint8_t uf[3];              /* 189: short text 2: destination state */
    uint8_t nomeDestino[101];   /* 192: short text 100: destination name (at most 40 characters used) */
    uint8_t dddDestino[4];      /* 293: short text 3: area code of the destination city */
    uint8_t calcLocal[201];     /* 297: short text 200: decimal text of the plan's CalcLocal setting */
    uint8_t reservado3[6];      /* 498 */
} KolvaneRegistroCalculo;

KOLVANE_STATIC_ASSERT(offsetof(KolvaneRegistroCalculo, classeLigacao) == 0, "RegistroCalculo");
KOLVANE_STATIC_ASSERT(offsetof(KolvaneRegistroCalculo, numero) == 9, "RegistroCalculo");
KOLVANE_STATIC_ASSERT(offsetof(KolvaneRegistroCalculo, reservado1) == 30, "RegistroCalculo");
KOLVANE_STATIC_ASSERT(offsetof(KolvaneRegistroCalculo, inicio) == 32, "RegistroCalculo");
KOLVANE_STATIC_ASSERT(offsetof(KolvaneRegistroCalculo, duracao) == 40, "RegistroCalculo");
KOLVANE_STATIC_ASSERT(offsetof(KolvaneRegistroCalculo, diaSeguinte) == 48, "RegistroCalculo");
KOLVANE_STATIC_ASSERT(offsetof(KolvaneRegistroCalculo, diaSemana) == 49, "RegistroCalculo");
KOLVANE_STATIC_ASSERT(offsetof(KolvaneRegistroCalculo, degrau) == 50, "RegistroCalculo");
KOLVANE_STATIC_ASSERT(offsetof(KolvaneRegistroCalculo, reservado2) == 59, "RegistroCalculo");
KOLVANE_STATIC_ASSERT(offsetof(KolvaneRegistroCalculo, linhas) == 60, "RegistroCalculo");
KOLVANE_STATIC_ASSERT(offsetof(KolvaneRegistroCalculo, referencia) == 64, "RegistroCalculo");
KOLVANE_STATIC_ASSERT(offsetof(KolvaneRegistroCalculo, mesmaUF) == 105, "RegistroCalculo");
KOLVANE_STATIC_ASSERT(offsetof(KolvaneRegistroCalculo, capitais) == 106, "RegistroCalculo");
KOLVANE_STATIC_ASSERT(offsetof(KolvaneRegistroCalculo, tipoCelular) == 107, "RegistroCalculo");
KOLVANE_STATIC_ASSERT(offsetof(KolvaneRegistroCalculo, siglaOperadora) == 148, "RegistroCalculo");
KOLVANE_STATIC_ASSERT(offsetof(KolvaneRegistroCalculo, uf) == 189, "RegistroCalculo");
KOLVANE_STATIC_ASSERT(offsetof(KolvaneRegistroCalculo, nomeDestino) == 192, "RegistroCalculo");
KOLVANE_STATIC_ASSERT(offsetof(KolvaneRegistroCalculo, dddDestino) == 293, "RegistroCalculo");
KOLVANE_STATIC_ASSERT(offsetof(KolvaneRegistroCalculo, calcLocal) == 297, "RegistroCalculo");
KOLVANE_STATIC_ASSERT(offsetof(KolvaneRegistroCalculo, reservado3) == 498, "RegistroCalculo");
KOLVANE_STATIC_ASSERT(sizeof(KolvaneRegistroCalculo) == 504, "RegistroCalculo is 504 bytes");

typedef double (*KolvaneCalculaValorFn)(KolvaneRegistroCalculo* registro);
typedef void (*KolvaneRegistraHospedeFn)(const KolvaneHospede* hospede);

#ifdef __cplusplus
}
#endif

#undef KOLVANE_STATIC_ASSERT

#endif
