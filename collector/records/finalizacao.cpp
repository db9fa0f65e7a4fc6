/*
 * Turns a decoded call into a priced one: carrier, number form, type, class, value, destination
 * and agenda name. Byte tickets, text tickets and stored calls each have an entry point, and the
 * three share the same pricing step, which tries the branch look-up before the tariff engine. The
 * destination's name travels through c.tarifa.NomeDestino, so each entry point clears it before
 * pricing and reads it afterwards. For live calls the tariff reload check comes before the trunk
 * and locality data are copied, or a call would be finished with the old tables.
 */
#include "collector/records/finalizacao.h"

#include "collector/records/armazenamento.h"
#include "collector/records/pipeline.h"
#include "collector/records/recarga_tarifacao.h"
#include "collector/records/registrador.h"
#include "collector/records/sigilo.h"
#include "collector/tariff/custo.h"
#include "collector/tariff/destino.h"
#include "platform/relogio.h"

namespace kolvane {

namespace {
// Discarded is not among the incoming kinds, so a discarded call takes the outgoing branches.
bool entrada(CallKind k) {
    return k == CallKind::Received || k == CallKind::Unanswered || k == CallKind::Identification;
}

// Text that is not a number gives -1, which the callers' 1..46 test turns away like any other
// trunk outside the tables.
int numeroTronco(const QString& tronco) {
    bool ok = false;
    const int t = tronco.toInt(&ok);
    return ok ? t : -1;
}

// Branch look-up on the normalised number, then the tariff engine while plans exist (both make
// a failed look-up a value of 0 themselves). Byte and text tickets both come through here. True
// when the call was priced without the tariff data: it is marked, and priced again once it loads.
bool custo(Registrador& c, CallRecord& r) {
    // A branch match ends the pricing: the call is free and needs no tariff data, so it is not
    // marked even while the load is failing.
    if (BuscaFilial(c, r.ndisc.trimmed(), r)) {
        r.tipo = 6;
        r.classe = QStringLiteral("ESP");
        r.valor = 0;
        return false;
    }
    r.valor = c.tarifa.PlanosExistem ? TarifaLigacao(c, r) : 0.0;
    return !c.tarifa.FalhaCarga.isEmpty();
}

// Works on a copy of the number, so r.ndisc stays as it is. When the secrecy step returns true the
// look-up is skipped, and codage and destino keep what the pricing left.
void identificaAgenda(Registrador& c, CallRecord& r, bool incoming) {
    QString numero = r.ndisc;
    if (AplicaSigilo(numero, r.ramal, r.classe, c.cfg.SigiloRelatorios, incoming, MascarasDe(c.cfg),
                     c.reg.monitor.NumerosSigilosos, c.reg.monitor.RamaisSigilo))
        return;
    int32_t codage = 0;
    QString nome;
    if (BuscaNomeAgenda(c, numero.trimmed(), &codage, &nome)) {
        r.codage = codage;
        r.destino = nome.left(25);
    }
}
} // namespace

TabelasTronco TabelasDe(const Registrador& c) {
    const Tarifacao& t = c.tarifa;
    TabelasTronco out;
    out.OperadoraPadrao = t.OperadoraPadrao;
    out.OperadoraTronco = t.OperadoraTronco;
    out.RotasTronco = t.RotasTronco;
    out.PrefixosVoip = t.PrefixosVoip;
    out.TroncoSemOperadora = t.TroncoSemOperadora;
    out.TroncosCelulares = t.TroncosCelulares;
    out.NumerosSemOperadora = t.NumerosSemOperadora;
    return out;
}

Localidade LocalidadeDe(const Registrador& c) {
    Localidade l;
    l.DDDInstalacao = c.tarifa.DDDInstalacao;
    l.DigitosLocais = c.cfg.DigitosLocais;
    l.DataOpCel = c.cfg.DataOpCel;
    l.hoje = Hoje();
    return l;
}

// The order of the tests matters: a zero duration wins, so an originated category 5 call of
// 00:00:00 only loses its value and returns false. An incoming call keeps its value only when its
// flag is on: calculaRecCobrar for category 8, calculaRec for the others.
bool RegrasCobranca(CallRecord& r, CallKind kind, bool calculaRec, bool calculaRecCobrar) {
    if (r.dura == QLatin1String("00:00:00")) {
        r.valor = 0;
    } else if (kind == CallKind::Originated && r.categoria == 5) {
        r.tipo = 8;
        r.classe.clear();
        r.destino = QStringLiteral("Chamada não tarifada");
        r.valor = 0;
        return true;
    } else if (entrada(kind)) {
        if (!(r.categoria == 8 ? calculaRecCobrar : calculaRec))
            r.valor = 0;
    }
    return false;
}

ChamadaFinalizada FinalizaBilheteBinario(Registrador& c, CallRecord& r, CallKind kind) {
    VerificaRecargaTarifacao(c);
    const TabelasTronco tabelas = TabelasDe(c);
    const Localidade local = LocalidadeDe(c);
    const int t = numeroTronco(r.tronco);
    // Tested before the table is indexed: trunk 46 is the last accepted, while 0, 47 or unreadable
    // text make the call Discarded.
    if (t < 1 || t > 46)
        kind = CallKind::Discarded;
    else
        r.opera = tabelas.OperadoraTronco[size_t(t)];

    const bool incoming = entrada(kind);
    if (incoming) {
        r.ndisc = NormalizaEntrada(r.ndisc, local);
    } else {
        r.opera = OperadoraSaida(r.ndisc, t, tabelas, local);
    }
    r.ntarifa = FormaTarifa(r.ndisc, local, c.reg.monitor.RamaisSubSistema);

    if (kind == CallKind::Discarded) {
        r.valor = 0;
        r.tipo = 58;
        r.codage = 0;
        r.codpre = 0;
        r.classe.clear();
        r.destino.clear();
        return {kind, false};
    }
    // Raised to one second before the charging rules run, since they would set the value of a zero
    // duration to 0. Identification calls keep their zero.
    if (kind != CallKind::Identification && r.dura == QLatin1String("00:00:00"))
        r.dura = QStringLiteral("00:00:01");
    r.classe.clear();
    r.codage = 0;
    r.tipo = 8;
    c.tarifa.NomeDestino.clear();
    r.valor = 0;
    // An empty number is not priced, and so is not marked for later pricing either.
    bool semTarifa = !r.ndisc.trimmed().isEmpty() && custo(c, r);

    const bool naoTarifada = RegrasCobranca(r, kind, c.cfg.CalculaRec, c.cfg.CalculaRecCobrar);
    // The exchange said not to charge it: nothing to price later.
    if (naoTarifada)
        semTarifa = false;
    // Added only after pricing and charging rules, which work with the plain type: a branch call
    // goes from 6 to 56, an ordinary one from 8 to 58.
    if (incoming)
        r.tipo = uint8_t(r.tipo + 50);
    // An uncharged call keeps the text RegrasCobranca wrote as its destination.
    if (!naoTarifada)
        r.destino = c.tarifa.NomeDestino.left(25);
    // Runs last, because a name found in the agenda replaces the destination set above.
    if ((kind == CallKind::Originated && c.reg.monitor.IdOriginada) || (incoming && c.reg.monitor.IdRecebida))
        identificaAgenda(c, r, incoming);
    return {kind, semTarifa};
}

// Unlike the byte path, this one does not go through RegrasCobranca, and incoming calls get a
// carrier but no price.
bool FinalizaBilheteTexto(Registrador& c, CallRecord& r, bool incoming) {
    const int t = numeroTronco(r.tronco);
    // Outside the trunk tables: stored as decoded, with nothing from an earlier call.
    r.opera.clear();
    r.classe.clear();
    r.destino.clear();
    r.valor = 0;
    r.codage = 0;
    r.codpre = 0;
    r.pulsos = 0;
    r.ntarifa.clear();
    r.tipo = incoming ? 58 : 8;
    if (t < 1 || t > 46)
        return false;
    VerificaRecargaTarifacao(c);
    const TabelasTronco tabelas = TabelasDe(c);
    if (incoming) {
        r.opera = tabelas.OperadoraTronco[size_t(t)];
        return false;
    }
    c.tarifa.NomeDestino.clear();
    // The branch look-up sees the number as on the byte path: with the carrier, route and area
    // prefixes taken off, so one branch number matches whichever way the ticket came.
    const Localidade local = LocalidadeDe(c);
    r.opera = OperadoraSaida(r.ndisc, t, tabelas, local);
    r.ntarifa = FormaTarifa(r.ndisc, local, c.reg.monitor.RamaisSubSistema);
    const bool semTarifa = custo(c, r);
    r.destino = c.tarifa.NomeDestino.left(25);
    // The duration is not raised to a second here, so a call of 00:00:00 ends with no value.
    if (r.dura == QLatin1String("00:00:00"))
        r.valor = 0;
    if (c.reg.monitor.IdOriginada)
        identificaAgenda(c, r, false);
    return semTarifa;
}

// Prices a fresh record, so nothing of the live call is touched. The stored carrier is taken as it
// is instead of being worked out again from the number.
PrecoLigacao PrecificaGuardada(Registrador& c, const LigacaoGuardada& l) {
    CallRecord r;
    r.tronco = l.tronco;
    r.ramal = l.ramal;
    r.ndisc = l.ndisc;
    r.data = l.data;
    r.hora = l.hora;
    r.dura = l.dura;
    r.opera = l.opera;
    if (entrada(l.kind))
        r.categoria = l.categoria;
    Localidade local = LocalidadeDe(c);
    // The number form is worked out for the day of the call, not for today.
    local.hoje = r.data;
    r.ntarifa = FormaTarifa(r.ndisc, local, c.reg.monitor.RamaisSubSistema);
    r.tipo = 8;
    r.valor = 0;
    // The destination's name is the engine's state of the call in progress: kept for it.
    const QString destinoEmCurso = c.tarifa.NomeDestino;
    c.tarifa.NomeDestino.clear();
    if (!r.ndisc.trimmed().isEmpty())
        custo(c, r);
    const bool naoTarifada = RegrasCobranca(r, l.kind, c.cfg.CalculaRec, c.cfg.CalculaRecCobrar);
    PrecoLigacao p;
    // Passing through the text form gives the number the same rounding as the written value.
    p.valor = TextoValor(r.valor).toDouble();
    p.tipo = TipoArquivo(r.tipo);
    p.codpre = r.codpre;
    p.pulsos = r.pulsos;
    p.classe = r.classe.left(5);
    p.destino = naoTarifada ? r.destino : c.tarifa.NomeDestino.left(25);
    c.tarifa.NomeDestino = destinoEmCurso;
    return p;
}

} // namespace kolvane
