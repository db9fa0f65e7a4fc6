#pragma once
// Pure rules of extension control: the category profile texts of table ramal, the wake-up
// record built from the table, the seconds of a duration text, the credit limits, the renewal
// of a credit and the period window. No database, no link.
#include <array>
#include <cstdint>
#include <optional>
#include <QDate>
#include <QDateTime>
#include <QString>

namespace kolvane {

// rml_tarefa bits.
constexpr int TarefaLiberar = 1;
constexpr int TarefaBloquear = 2;
constexpr int TarefaDespertador = 4;

// The two category sets of a profile text: 12 characters '0' or '1', characters 1 to 6 set 1
// and 7 to 12 set 2, a '1' at character k of a group sets bit k - 1. Any other text gives
// nullopt: programming it would write a profile nobody chose.
std::optional<std::array<uint8_t, 2>> CategoriasDoPerfil(const QString& texto);

// A wake-up time text of the table: the trimmed text before ':' is the hour, the trimmed two
// characters after it the minute. Empty, ":", no ':', a part that is not a number or out of
// range: both bytes 0x60 (no time). Returns {minute, hour}.
std::array<uint8_t, 2> HorarioDoTexto(const QString& texto);

// The wake-up record of a row before the kind bits: byte 0 kind, 1 minute, 2 hour, 3 and 4 the
// interval's minutes and hours for kind 4, otherwise 0x60.
std::array<uint8_t, 5> RegistroDespertadorDaTabela(int tipo, const QString& hora, const QString& intervalo);

// Applies the kind bits of byte 0 to byte 2: kind 0 empties the record (0x60 everywhere), 1 adds
// nothing, 2 adds 0x80, 3 adds 0x40, 4 adds 0xC0. False for any other kind (nothing applied).
bool AplicaTipoDespertador(std::array<uint8_t, 5>& registro);

// Seconds of a "hh:mm:ss" text (characters 1-2, 4-5, 7-8), or 0 when it is not numeric.
int SegundosDaDuracao(const QString& dura);

// Started minutes of a "hh:mm:ss" text: hours * 60 + minutes, plus 1 when the seconds are not 0.
int MinutosIniciados(const QString& dura);

// The counters of a controlled extension before a call, and what the call makes of them.
struct CreditoRamal {
    double vlimit = 0, vatual = 0;
    int dlimit = 0, datual = 0;
    int qlimit = 0, qatual = 0;
};
struct ResultadoCredito {
    bool limiteAtingido = false;
    double vatual = 0; // rounded to two decimals, as written
    int datual = 0;
    int qatual = 0;
};
ResultadoCredito AvaliaCredito(const CreditoRamal& antes, double valor, int segundos);

// Whether the credit of a period (1 daily, 2 weekly, 3 monthly) is renewed on `hoje` for an
// extension last blocked or released at `dhbloq` (null: never, so renewed). Weeks run Sunday
// to Saturday. Any other period: false.
bool RenovacaoDevida(int valcred, const QDateTime& dhbloq, const QDate& hoje);

// The task bits the period control adds at `agora`: block when released and outside the
// window, release when blocked and inside it. A window without both ends adds nothing.
int TarefaDoPeriodo(bool livre, const QDateTime& inicio, const QDateTime& fim, const QDateTime& agora);

} // namespace kolvane
