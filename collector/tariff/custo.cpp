/*
 * Prices one call and writes its class, destination code and pulses back to the record.
 * TarifaLigacao cuts the record's fields to an EntradaTarifa, passes over numbers that
 * BuscaRamalSubSistema accepts, then tries the special numbers, and only then has CalculaPlano
 * resolve the destination, choose a plan and call that plan's library. The steps share c.tarifa:
 * BuscaNumeroEspecial clears NomeDestino before CalculaPlano copies it into the library's record,
 * and LinhasCalculo gathers the diagnostic lines while EmCalculo is set. Failures inside travel as
 * exceptions and end in TarifaLigacao as value 0.
 */
#include "collector/tariff/custo.h"

#include "collector/core/call_record.h"
#include "collector/tariff/biblioteca_plano.h"
#include "collector/tariff/carga_tarifacao.h"
#include "collector/tariff/consultas_tarifa.h"
#include "collector/tariff/conversao_tarifa.h"
#include "collector/tariff/destino.h"
#include "collector/tariff/indice_prefixos.h"
#include "collector/tariff/tarifador.h"
#include "platform/relogio.h"

#include <cmath>

namespace kolvane {
namespace {

// The position is the class number stored in CallRecord::tipo, so the order must not change.
// Position 8, the blank, is also what NumeroClasse returns for an unknown class.
const std::array<QString, 10> TiposLigacao{
    QStringLiteral("DDI"), QStringLiteral("DDD"), QStringLiteral("DDDC"), QStringLiteral("CCN"),
    QStringLiteral("CCE"), QStringLiteral("CCR"), QStringLiteral("ESP"),  QStringLiteral("LOC"),
    QStringLiteral(" "),   QStringLiteral("ACB")};

// Lines are only collected when the Controle file may take them.
void linha(Tarifador& c, const QString& s) {
    // Most callers test EmCalculo themselves as well, which spares building the text when nothing
    // is collected.
    if (c.tarifa.EmCalculo)
        c.tarifa.LinhasCalculo << s;
}

QString texto(const QVariant& v) {
    return v.isNull() ? QString() : v.toString().trimmed();
}

// 1 = Sunday .. 7 = Saturday, holidays count as Sundays.
uint8_t diaDaSemana(const Tarifacao& t, const QDate& d) {
    if (t.feriado(d))
        return 1;
    // Qt counts Monday as 1 and Sunday as 7, so Sunday gives 7 % 7 + 1 = 1 and Saturday 7. An
    // invalid date has day 0 and also comes out as 1.
    return uint8_t(d.dayOfWeek() % 7 + 1);
}

// The decimal text of n in `buffer`, as QString::number writes it.
QStringView decimal(int32_t n, char16_t (&buffer)[12]) {
    // Widened so that the lowest int32_t can be negated without overflow; its text, -2147483648,
    // takes 11 of the 12 places.
    int64_t x = n;
    const bool negativo = x < 0;
    if (negativo)
        x = -x;
    int i = 12;
    do {
        buffer[--i] = char16_t(u'0' + x % 10);
        x /= 10;
    } while (x);
    if (negativo)
        buffer[--i] = u'-';
    return QStringView(buffer + i, 12 - i);
}

// toLower() would give the same text: nothing to lower.
bool semMaiusculas(QStringView s) {
    // Any character outside ASCII answers false, even a lower-case one; the caller then just takes
    // the toLower() path.
    for (QChar c : s)
        if (c.unicode() >= 0x80 || (c.unicode() >= u'A' && c.unicode() <= u'Z'))
            return false;
    return true;
}

// Text columns carry the decimal comma and raise ErroTarifa when they do not convert; a null text
// would raise too, so the caller tests for null first.
double valorNumerico(const QVariant& v) {
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        QString erro;
        const double x = numeroVirgula(v.toString(), &ok, &erro);
        if (!ok)
            throw ErroTarifa(erro);
        return x;
    }
    return v.toDouble();
}

} // namespace

int NumeroClasse(const QString& classe) {
    // The engine's own classes are written as listed: found without folding case.
    for (size_t i = 0; i < TiposLigacao.size(); ++i)
        if (classe == TiposLigacao[i])
            return int(i);
    for (size_t i = 0; i < TiposLigacao.size(); ++i)
        if (classe.compare(TiposLigacao[i], Qt::CaseInsensitive) == 0)
            return int(i);
    return 8;
}

// 00:01:01 gives 2 and 00:02:00 gives 2; a zero duration gives 0. The highest result, for
// 23:59:59, is 1440.
uint16_t MinutosCobrados(const QString& duracao) {
    const QTime h = horaTexto(duracao);
    return uint16_t(h.hour() * 60 + h.minute() + (h.second() > 0 ? 1 : 0));
}

NumeroEspecial BuscaNumeroEspecial(Tarifador& c, const QString& numeroCompleto) {
    Tarifacao& t = c.tarifa;
    // Cut to 20 characters first, then the installation's own area code is taken off, so a special
    // number is found whether or not it was dialled with that code.
    QStringView numero = QStringView(numeroCompleto).left(20);
    if (!t.DDDInstalacao.isEmpty() && numero.startsWith(t.DDDInstalacao))
        numero = numero.mid(t.DDDInstalacao.size());
    t.NomeDestino.clear();
    NumeroEspecial r;
    // The entry sorted last among those the number begins with.
    uint32_t posicao = TabelaTextos::Nenhum;
    // Tries each leading part of the number, skipping lengths that no special number has. The
    // value held in especiais is a position in NumerosEspeciais, and the highest position wins,
    // not the longest text as such.
    for (qsizetype n = 1; n <= numero.size(); ++n) {
        if (!t.especiais.temComprimento(n))
            continue;
        const uint32_t p = t.especiais.busca(numero.left(n));
        if (p != TabelaTextos::Nenhum && (posicao == TabelaTextos::Nenhum || p > posicao))
            posicao = p;
    }
    if (posicao == TabelaTextos::Nenhum || posicao >= uint32_t(t.NumerosEspeciais.size()))
        return r;
    const QString& achado = t.NumerosEspeciais[qsizetype(posicao)];
    Resultado q = ConsultaLembrada(c, Consulta::NumeroEspecial, {achado});
    bool linha = false;
    QVariant codigo, descricao, valor, tarifa;
    // When several rows share the number, the last one read stands.
    while (q.next()) {
        linha = true;
        codigo = q.value(0);
        descricao = q.value(1);
        valor = q.value(2);
        tarifa = q.value(3);
    }
    if (!linha)
        return r;
    r.achou = true;
    r.codigo = codigo.toInt();
    t.NomeDestino = descricao.toString().trimmed().left(40);
    r.valor = valor.isNull() ? 0.0 : valorNumerico(valor);
    // Only the text 0 means a price per minute; a null or any other value means a fixed price per
    // call.
    r.porMinuto = texto(tarifa) == QLatin1String("0");
    return r;
}

// The first non-basic plan that fits is returned at once; a basic plan is only kept as a fallback,
// and a later basic one replaces an earlier. The order of ListaPlanos therefore matters. Both ends
// of the validity period are included.
int EscolhePlano(const Tarifacao& t, const QString& operadora, const QString& classe, bool troncoCelular,
                 int grupo, const QDate& data) {
    // grupo indexes p.tipos below, so anything outside 0..9 stops here.
    if (grupo < 0 || grupo > 9)
        return -1;
    int reserva = -1;
    for (size_t i = 0; i < t.ListaPlanos.size(); ++i) {
        const PlanoTarifa& p = t.ListaPlanos[i];
        if (p.codOperadora != operadora || data < p.inicioVigencia || data > p.fimVigencia ||
            !p.tipos[size_t(grupo)])
            continue;
        if (p.basico) {
            if (p.celular == troncoCelular)
                reserva = int(i);
            continue;
        }
        if (troncoCelular) {
            if (p.celular)
                return int(i);
            continue;
        }
        if (p.celular)
            continue;
        // This one plan is passed over for the CCR and DDDC classes, leaving those calls to a
        // later plan or to the basic one.
        if (p.codOperadora == QLatin1String("14") && p.codPlano == QLatin1String("100") &&
            (classe == QLatin1String("CCR") || classe == QLatin1String("DDDC")))
            continue;
        return int(i);
    }
    return reserva;
}

double CalculaPlano(Tarifador& c, const EntradaTarifa& e, QString* classe, int32_t* codigoDestino,
                    int32_t* pulsos) {
    Tarifacao& t = c.tarifa;
    *pulsos = 0;
    // The trunk is looked up in lower case, and the copy that toLower() makes is avoided when
    // there is nothing to lower. A number starting with 00 takes the general resolution even on a
    // mobile trunk.
    const bool movel = t.celulares.contem(semMaiusculas(e.tronco) ? e.tronco : e.tronco.toLower());
    DestinoLigacao d = movel && !e.numero.startsWith(QLatin1String("00")) ? ResolveDestinoMovel(c, e.numero)
                                                                          : ResolveDestino(c, e.numero);
    *classe = d.classeDestino;
    *codigoDestino = d.codigoDestino;
    if (movel && c.tarifa.EmCalculo)
        linha(c, QStringLiteral("Tronco celular"));
    if (c.tarifa.EmCalculo)
        linha(c, QStringLiteral("Classe: ") + *classe + QStringLiteral("  Deg: ") + d.degrau +
                     QStringLiteral("  TipoC: ") + d.tipoCelular + QStringLiteral("  Sigla: ") +
                     d.siglaOperadora);
    if (movel) {
        // The tables are loaded on the first mobile-trunk call that needs them; a failed load
        // raises its first error, which ends as value 0.
        if (!t.tabelasCarregadas) {
            QStringList erros;
            if (!CarregaTabelasTarifa(c, &erros))
                throw ErroTarifa(erros.value(0));
        }
        // The trunk's own operator replaces the one found from the number. Here the trunk is
        // looked up as written, not lowered.
        if (const QString* sigla = t.siglasTronco.busca(e.tronco))
            d.siglaOperadora = *sigla;
    }

    // The group selects an entry of PlanoTarifa::tipos: LOC is 0, DDD classes 1, CC classes 2, DDI
    // 3, or 9 when tipoCelular holds True. Other classes stay at 1.
    int grupo = 1;
    if (*classe == QLatin1String("DDI")) {
        grupo = d.tipoCelular == QLatin1String("True") ? 9 : 3;
        // For DDI the field served only as that flag; cleared, it does not reach the library as a
        // cell type.
        d.tipoCelular.clear();
    } else if (classe->startsWith(QLatin1String("CC"))) {
        grupo = 2;
    } else if (classe->startsWith(QLatin1String("DDD"))) {
        grupo = 1;
    } else if (*classe == QLatin1String("LOC")) {
        grupo = 0;
    }

    // The plan valid on the day of the call: tickets buffered over a plan change keep the old
    // plan. Without a date, today's plan as before.
    const QDate dia = e.data.isValid() ? e.data : Hoje();
    int plano = EscolhePlano(t, e.operadora, *classe, movel, grupo, dia);
    // Falls back to a plan for ordinary DDI, but grupo stays 9, so the second step row and the
    // type 9 lines are still used where they exist.
    if (plano < 0 && grupo == 9)
        plano = EscolhePlano(t, e.operadora, *classe, movel, 3, dia);
    if (plano < 0) {
        if (c.tarifa.EmCalculo)
            linha(c, QStringLiteral("Nao havia localizado plano"));
        // Without a plan, a call from a mobile trunk is classified again by the general
        // resolution, and that class and code are kept with value 0.
        const DestinoLigacao fixo = ResolveDestino(c, e.numero);
        *classe = fixo.classeDestino;
        *codigoDestino = fixo.codigoDestino;
        return 0.0;
    }

    const PlanoTarifa& p = t.ListaPlanos[size_t(plano)];
    auto linhaPlano = [&] {
        if (c.tarifa.EmCalculo)
            linha(c, QStringLiteral("Plano: ") + p.codPlano + QStringLiteral("  Classe: ") + *classe +
                         QStringLiteral(" Degrau: ") + d.degrau);
    };
    linhaPlano();
    if (*classe == QLatin1String("DDI")) {
        d.degrau.clear();
        // For DDI the step comes from the country, operator and plan, not from the destination;
        // with no row it stays empty. For group 9 a second row replaces the first if it is not
        // blank.
        Resultado q =
            ConsultaLembrada(c, Consulta::GrupoInternacional, {d.codigoDestino, e.operadora, p.codPlano});
        if (q.next()) {
            d.degrau = texto(q.value(0));
            if (grupo == 9 && q.next() && !texto(q.value(0)).isEmpty())
                d.degrau = texto(q.value(0));
        }
        linhaPlano();
    }

    // The fields are written at fixed offsets with fixed widths, which must match what the plan's
    // library reads. An hour or duration that does not convert throws here, before the library is
    // called.
    RegistroCalculo reg;
    reg.texto(offsetof(KolvaneRegistroCalculo, classeLigacao), 8, *classe);
    reg.texto(offsetof(KolvaneRegistroCalculo, numero), 20, e.numero);
    reg.real(offsetof(KolvaneRegistroCalculo, inicio), dataParaDouble(e.data, horaTexto(e.hora)));
    reg.real(offsetof(KolvaneRegistroCalculo, duracao), horaParaDouble(horaTexto(e.duracao)));
    reg.byte(offsetof(KolvaneRegistroCalculo, diaSemana), diaDaSemana(t, e.data));
    reg.byte(offsetof(KolvaneRegistroCalculo, diaSeguinte), diaDaSemana(t, e.data.addDays(1)));
    reg.texto(offsetof(KolvaneRegistroCalculo, degrau), 8, d.degrau);
    // For this operator and plan the reference is the destination's state; for the others it
    // repeats the step.
    const bool referenciaUF = e.operadora == QLatin1String("21") && p.codPlano == QLatin1String("102");
    reg.texto(offsetof(KolvaneRegistroCalculo, referencia), 40, referenciaUF ? d.uf : d.degrau);
    reg.byte(offsetof(KolvaneRegistroCalculo, mesmaUF), d.mesmaUF ? 1 : 0);
    // 0 when the destination is not a capital, 1 when only the destination is, 2 when the
    // installation is one too.
    reg.byte(offsetof(KolvaneRegistroCalculo, capitais), !d.capital ? 0 : (t.CapitalInstalacao ? 2 : 1));
    reg.texto(offsetof(KolvaneRegistroCalculo, tipoCelular), 40, d.tipoCelular);
    reg.texto(offsetof(KolvaneRegistroCalculo, siglaOperadora), 40, d.siglaOperadora);
    reg.texto(offsetof(KolvaneRegistroCalculo, uf), 2, d.uf);
    reg.texto(offsetof(KolvaneRegistroCalculo, nomeDestino), 100, QStringView(t.NomeDestino).left(40));
    reg.texto(offsetof(KolvaneRegistroCalculo, dddDestino), 3, d.DDDDestino);
    // decimal() returns a view into this array, so the array must outlive that view.
    char16_t calcLocal[12];
    reg.texto(offsetof(KolvaneRegistroCalculo, calcLocal), 200, decimal(p.calcLocal, calcLocal));

    // The class and destination code set above stay with the zero value.
    if (!p.calculaValor) {
        if (c.tarifa.EmCalculo)
            linha(c, QStringLiteral("Nao achou handle do plano"));
        return 0.0;
    }
    // A plan without type 9 lines prices group 9 with its ordinary lines.
    const auto& linhas = grupo == 9 && !p.linhasTipo9.empty() ? p.enderecosLinhasTipo9 : p.enderecosLinhas;
    const double valor = ChamaCalculaValor(p.calculaValor, reg, &linhas);
    // The pulses the library wrote over the step, read in place: Latin-1 bytes, as leTextoCurto reads them.
    const uint8_t* retorno = reg.bloco.data() + offsetof(KolvaneRegistroCalculo, degrau);
    // The first byte is the length, held to the field's 8 characters so that a larger one cannot
    // read past it: bytes 2, '1', '5' give 15.
    bool ok = false;
    const int n = QLatin1StringView(reinterpret_cast<const char*>(retorno + 1), std::min<int>(retorno[0], 8))
                      .trimmed()
                      .toInt(&ok);
    if (!ok)
        throw ErroTarifa(QStringLiteral("'%1' não é um número inteiro válido")
                             .arg(reg.texto(offsetof(KolvaneRegistroCalculo, degrau), 8)));
    // Both checks come before *pulsos is set, so a refused result leaves the pulses at 0.
    if (!std::isfinite(valor))
        throw ErroTarifa(QStringLiteral("valor inválido devolvido pelo plano %1").arg(p.codPlano));
    *pulsos = n;
    return valor;
}

double TarifaLigacao(Tarifador& c, CallRecord& r) {
    Tarifacao& t = c.tarifa;
    const EntradaTarifa e{r.opera.left(2), r.tronco.left(2), r.hora.left(8),
                          r.data,          r.dura.left(8),   r.ntarifa.left(20)};
    // Either option turns on the collecting of lines; which calls are then written is decided at
    // the end.
    const bool registra = c.cfg.LogCalculo || c.cfg.LogCalculoGeral;
    t.LinhasCalculo.clear();
    if (registra)
        t.LinhasCalculo << e.numero + QStringLiteral("  ") + e.operadora + QStringLiteral("  ") +
                               e.data.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral("  ") + e.hora +
                               QStringLiteral("  ") + e.duracao;
    t.EmCalculo = registra;
    // Created on the first call and kept, so that later calls reuse the prepared statements.
    if (!t.consultas)
        t.consultas = std::make_shared<ConsultasTarifa>(c.db);
    QString classe = QStringLiteral(" ");
    int32_t pulsos = 0;
    double valor = 0.0;
    r.codpre = 0;
    try {
        // When this is true nothing is priced: the class stays blank, which gives type 8, and the
        // value 0.
        if (!BuscaRamalSubSistema(c, e.numero)) {
            const NumeroEspecial ne = BuscaNumeroEspecial(c, e.numero);
            if (ne.achou) {
                if (c.tarifa.EmCalculo)
                    linha(c, QStringLiteral("Numero especial"));
                classe = QStringLiteral("ESP");
                r.codpre = ne.codigo;
                // At 0.50 a minute, 00:02:10 counts as 3 minutes and costs 1.50.
                valor = ne.porMinuto ? ne.valor * MinutosCobrados(e.duracao) : ne.valor;
            } else {
                valor = CalculaPlano(c, e, &classe, &r.codpre, &pulsos);
            }
        }
    } catch (const ErroTarifa& x) {
        // ErroTarifa needs its own handler ahead of std::exception, from which it derives, because
        // its text is UTF-8 and the other is read in the local encoding. The class and codpre set
        // before the failure are kept.
        if (c.tarifa.EmCalculo)
            linha(c, x.texto());
        valor = 0.0;
        pulsos = 0;
    } catch (const std::exception& x) {
        if (c.tarifa.EmCalculo)
            linha(c, QString::fromLocal8Bit(x.what()));
        valor = 0.0;
        pulsos = 0;
    }
    if (c.tarifa.EmCalculo)
        linha(c, QStringLiteral("Classe: ") + classe + QStringLiteral("  Valor: ") + formataValor(valor));
    // The number is taken from the whole text, before the record's copy is cut to 5 characters.
    const int numeroClasse = NumeroClasse(classe);
    r.classe = classe.left(5);
    r.tipo = uint8_t(numeroClasse);
    r.pulsos = pulsos;
    // With LogCalculo alone, only calls of class 8 or worth less than 0.01 are written;
    // LogCalculoGeral writes them all. The name carries month and year, so each month has its own
    // file.
    if (registra && (numeroClasse == 8 || valor < 0.01 || c.cfg.LogCalculoGeral))
        GravaDiagnostico(QStringLiteral("Controle") + Hoje().toString(QStringLiteral("MMyy")) +
                             QStringLiteral(".txt"),
                         t.LinhasCalculo + QStringList{QString(48, QLatin1Char('-'))});
    // Left set, these would carry this call's lines and collecting state beyond it.
    t.LinhasCalculo.clear();
    t.EmCalculo = false;
    return valor;
}

} // namespace kolvane
