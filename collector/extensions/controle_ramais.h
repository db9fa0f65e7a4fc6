#pragma once
// Extension credit control: the per-call update, the automatic control with its two passes and
// its programming phases, and the programming image filled from table ramal. Main thread only.
#include "collector/core/log_operacao.h"

#include <array>
#include <cstdint>
#include <functional>
#include <QString>

namespace kolvane {
class GestorRamais;
class Transacao;
struct CallRecord;

// Per-call credit of the extension of `r`, in a transaction of its own: counts the
// call, and names the extension in c.enlace.RamalLimite when it reached a limit (a name stays
// until the reprogramming after the ticket block takes it). The store makes the same charge
// (PreparaCobranca, GravaCobranca) inside the call's LIGTMP transaction.
void AtualizaCreditoRamal(GestorRamais& c, const CallRecord& r);
// The same in two steps, for a transaction of the caller's: the extension's row read and the
// call counted (aplicar false when the extension is not under control or not found), then written.
struct CreditoPreparado {
    bool aplicar = false;
    bool limite = false;
    QString ramal;
    int tarefa = 0;
    double vatual = 0;
    int datual = 0, qatual = 0;
};
CreditoPreparado PreparaCreditoRamal(GestorRamais& c, const QString& ramal, double valor,
                                     const QString& dura);
bool GravaCreditoRamal(Transacao& t, const CreditoPreparado& p, QString* erro = nullptr);
// Automatic extension control (served under PedidoControleRamais, and after each connection).
void ControleAutomaticoRamais(GestorRamais& c);
// Sets the new categories of the extension at a 1-based position from its row in ramal (the
// blocked profile when bloqueio) and marks it; false when the table has no row for it or the
// profile is not 12 characters of 0/1.
bool CategoriasDoRamal(GestorRamais& c, const QString& ramal, int posicao, bool bloqueio);
// Stores a 5-byte wake-up record at a 1-based position with its kind bits and marks it.
void DespertadorDoRamal(GestorRamais& c, const QString& ramal, int posicao, const uint8_t registro[5]);
// Records in ramal what a successful programming wrote, for every marked position, in one
// transaction: the marked tasks done, and for a block or release its moment and state.
void GravaTarefasRamais(GestorRamais& c);

// The two passes of the automatic control: renewals and period windows written as tasks, then
// the pending tasks of the extensions the exchange knows turned into the programming image.
struct MarcasControle {
    bool bloqueio = false, liberacao = false, despertador = false;
    bool algum() const { return bloqueio || liberacao || despertador; }
};
MarcasControle PreparaControleRamais(GestorRamais& c);

// 1-based position whose StRamal text equals `ramal` among the model's extensions, 0 when none.
int PosicaoDoRamal(const GestorRamais& c, const QString& ramal);

// The programming phases shared by the automatic control and the text commands.
enum class FaseProgramacao { Categorias, Despertadores };
// Writes the categories block (when `categorias`) and then the wake-up block (when
// `despertadores`), each from no second block; a block of 255 skips its phase. Model 15 gets the
// stop-transmission command before the first write and the ticket request at the end. After a
// phase `aoTerminar` hears whether every write succeeded; a successful phase then records its
// tasks. Stops on PedidoEncerrar. Returns the phase that failed last, if any.
struct ResultadoFases {
    bool falhaCategorias = false;
    bool falhaDespertadores = false;
};
ResultadoFases ExecutaFasesProgramacao(GestorRamais& c, bool categorias, bool despertadores,
                                       const std::function<void(FaseProgramacao, bool ok)>& aoTerminar = {});

// A failure the program survives: the operation log and standard error, once per cause in this
// run, whatever extension its text names.
void RelataFalhaRamais(GestorRamais& c, const QString& causa, const QString& texto,
                       Prioridade prioridade = Prioridade::Erro);

} // namespace kolvane
