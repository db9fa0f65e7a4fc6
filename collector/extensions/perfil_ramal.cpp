/*
 * Turns the texts and values of extension control into programming bytes and decisions: category
 * bits, wake-up records, durations, credit limits, renewals and period windows. The functions keep
 * no state, and those that depend on the present receive the day or moment as an argument.
 * Unreadable text gives an empty result, a zero or the HorarioVazio bytes. A wake-up record is
 * built from its table texts first and gets its kind bits in a separate step.
 */
#include "collector/extensions/perfil_ramal.h"

#include "collector/link/imagem_programacao.h"

#include <cmath>

namespace kolvane {

namespace {

std::optional<int> numero(const QString& s) {
    bool ok = false;
    const int n = s.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// Takes exactly n ASCII digits from position de; toInt would also accept a sign or spaces.
std::optional<int> digitos(const QString& s, int de, int n) {
    if (s.size() < de + n)
        return std::nullopt;
    int v = 0;
    for (int i = de; i < de + n; ++i) {
        if (!s.at(i).isDigit() || s.at(i).unicode() > 127)
            return std::nullopt;
        v = v * 10 + s.at(i).digitValue();
    }
    return v;
}

// The year is the ISO one that weekNumber returns, which can differ from the calendar year:
// 2024-12-30 gives 2025W01.
QString rotuloSemana(const QDate& d) {
    int ano = 0;
    const int semana = d.weekNumber(&ano);
    return QString::number(ano) + QLatin1Char('W') +
           QStringLiteral("%1").arg(semana, 2, 10, QLatin1Char('0'));
}

} // namespace

std::optional<std::array<uint8_t, 2>> CategoriasDoPerfil(const QString& texto) {
    if (texto.size() != 12)
        return std::nullopt;
    std::array<uint8_t, 2> sets{0, 0};
    // Characters 0 to 5 fill the first byte and 6 to 11 the second, lowest bit first:
    // "100000010000" gives 1 and 2.
    for (int i = 0; i < 12; ++i) {
        const QChar ch = texto.at(i);
        if (ch == QLatin1Char('1'))
            sets[size_t(i / 6)] |= uint8_t(1u << (i % 6));
        else if (ch != QLatin1Char('0'))
            return std::nullopt;
    }
    return sets;
}

std::array<uint8_t, 2> HorarioDoTexto(const QString& texto) {
    const std::array<uint8_t, 2> vazio{HorarioVazio, HorarioVazio};
    const qsizetype p = texto.indexOf(QLatin1Char(':'));
    if (p < 0)
        return vazio;
    const QString h = texto.left(p).trimmed();
    // Two characters at most are read after the colon, so "07:30:15" gives {30, 7}, minute first.
    const QString m = texto.mid(p + 1, 2).trimmed();
    if (h.isEmpty() && m.isEmpty())
        return vazio;
    const auto hora = numero(h);
    const auto minuto = numero(m);
    if (!hora || !minuto || *hora < 0 || *hora > 23 || *minuto < 0 || *minuto > 59)
        return vazio;
    return {uint8_t(*minuto), uint8_t(*hora)};
}

std::array<uint8_t, 5> RegistroDespertadorDaTabela(int tipo, const QString& hora, const QString& intervalo) {
    std::array<uint8_t, 5> r{};
    r.fill(HorarioVazio);
    r[0] = uint8_t(tipo);
    const auto h = HorarioDoTexto(hora);
    r[1] = h[0];
    r[2] = h[1];
    if (tipo == 4) {
        const auto i = HorarioDoTexto(intervalo);
        r[3] = i[0];
        r[4] = i[1];
    }
    return r;
}

// The kind goes into the two top bits of the hour byte, which hours up to 23 leave free: hour 7 of
// kind 3 becomes 0x47. Kind 0 wipes the whole record, its kind byte included; an unknown kind
// leaves it untouched.
bool AplicaTipoDespertador(std::array<uint8_t, 5>& r) {
    switch (r[0]) {
    case 0:
        r.fill(HorarioVazio);
        return true;
    case 1:
        return true;
    case 2:
        r[2] |= 0x80;
        return true;
    case 3:
        r[2] |= 0x40;
        return true;
    case 4:
        r[2] |= 0xC0;
        return true;
    default:
        return false;
    }
}

int SegundosDaDuracao(const QString& dura) {
    const auto h = digitos(dura, 0, 2), m = digitos(dura, 3, 2), s = digitos(dura, 6, 2);
    if (!h || !m || !s)
        return 0;
    return *h * 3600 + *m * 60 + *s;
}

// Any started minute counts whole: "00:01:30" gives 2 and "00:02:00" also gives 2.
int MinutosIniciados(const QString& dura) {
    const auto h = digitos(dura, 0, 2), m = digitos(dura, 3, 2), s = digitos(dura, 6, 2);
    if (!h || !m || !s)
        return 0;
    return *h * 60 + *m + (*s != 0 ? 1 : 0);
}

ResultadoCredito AvaliaCredito(const CreditoRamal& a, double valor, int segundos) {
    ResultadoCredito r;
    // A limit of zero or less is not tested. Equality already counts as reached: with qlimit 10
    // and qatual 9, this call trips it.
    r.limiteAtingido = (a.vlimit > 0 && a.vatual + valor >= a.vlimit) ||
                       (a.dlimit > 0 && qint64(a.datual) + segundos >= a.dlimit) ||
                       (a.qlimit > 0 && qint64(a.qatual) + 1 >= a.qlimit);
    // Rounded to cents, so binary fractions do not pile up from call to call.
    r.vatual = std::round((a.vatual + valor) * 100.0) / 100.0;
    r.datual = a.datual + segundos;
    r.qatual = a.qatual + 1;
    return r;
}

bool RenovacaoDevida(int valcred, const QDateTime& dhbloq, const QDate& hoje) {
    const QDateTime inicioHoje(hoje, QTime(0, 0));
    if (valcred < 1 || valcred > 3)
        return false;
    // Without a valid moment to compare with, the renewal is due at once.
    if (!dhbloq.isValid())
        return true;
    switch (valcred) {
    case 1:
        return inicioHoje > dhbloq;
    case 2:
        // The label of the day after: ISO weeks start on Monday, these on Sunday.
        return dhbloq < inicioHoje && rotuloSemana(dhbloq.date().addDays(1)) != rotuloSemana(hoje.addDays(1));
    default:
        // Months are counted across the year change: December 2023 is 24288 and January 2024 is
        // 24289, so it is due.
        return dhbloq.date().year() * 12 + dhbloq.date().month() < hoje.year() * 12 + hoje.month();
    }
}

// Both ends belong to the window. A task comes out only when the state has to change; otherwise,
// or with an invalid end, the result is 0.
int TarefaDoPeriodo(bool livre, const QDateTime& inicio, const QDateTime& fim, const QDateTime& agora) {
    if (!inicio.isValid() || !fim.isValid())
        return 0;
    if (livre)
        return (agora < inicio || agora > fim) ? TarefaBloquear : 0;
    return (agora >= inicio && agora <= fim) ? TarefaLiberar : 0;
}

} // namespace kolvane
