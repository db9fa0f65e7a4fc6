/*
 * Turns a dialled number into its tariff class, step, place and display name, and looks numbers up
 * among extensions, branches and agenda entries. The two resolvers try the stored prefixes first,
 * then the generic ones, and derive the class from the row found. Prefix look-ups use the
 * in-memory index when c.tarifa.indice is set and database statements otherwise. Results leave by
 * two ways: the returned DestinoLigacao and c.tarifa.NomeDestino, which each resolver overwrites.
 * While EmCalculo is on, the fixed-line path also records its decisions in LinhasCalculo.
 */
#include "collector/tariff/destino.h"

#include "collector/core/call_record.h"
#include "collector/tariff/carga_tarifacao.h"
#include "collector/tariff/consultas_tarifa.h"
#include "collector/tariff/indice_prefixos.h"
#include "collector/tariff/tarifador.h"

#include <optional>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDestino, "kolvane.tarifa.destino")

namespace kolvane {
namespace {

const QString NaoEncontrado = QStringLiteral("Destino não encontrado");
const QString Separador = QStringLiteral("  ");

// The statement object is made on first use and kept in c.tarifa, where ConsultaLembrada finds or
// creates the same one. The reference is good only while c.tarifa.consultas keeps that object.
ConsultasTarifa& consultas(Tarifador& c) {
    if (!c.tarifa.consultas)
        c.tarifa.consultas = std::make_shared<ConsultasTarifa>(c.db);
    return *c.tarifa.consultas;
}

// The argument is built before this test runs, so callers that concatenate text check EmCalculo
// themselves first and spare the work on ordinary calls.
void linha(Tarifador& c, const QString& s) {
    if (c.tarifa.EmCalculo)
        c.tarifa.LinhasCalculo << s;
}

// Null and blank both become an empty string, so a single isEmpty() on the result covers the two
// cases.
QString texto(const QVariant& v) {
    return v.isNull() ? QString() : v.toString().trimmed();
}

// The tables held with the tariff data, read on first use when the load could not read them.
const Tarifacao& tabelas(Tarifador& c) {
    // While the flag stays false, each call tries the load again. A failed load raises ErroTarifa
    // with the first message collected, or with empty text when there is none.
    if (!c.tarifa.tabelasCarregadas) {
        QStringList erros;
        if (!CarregaTabelasTarifa(c, &erros))
            throw ErroTarifa(erros.value(0));
    }
    return c.tarifa;
}

// An operator code missing from the table gives an empty string, not an error.
QString siglaMovel(Tarifador& c, const QString& operadora) {
    const QString* s = tabelas(c).siglasOperadora.busca(operadora);
    return s ? *s : QString();
}

// The matrix step from the installation area to `area`: a null value when there is no row.
QVariant degrauMatriz(Tarifador& c, const QString& area) {
    const Tarifacao& t = tabelas(c);
    // The steps in memory belong to the one installation area named by areaMatriz. If
    // AreaInstalacao now differs, they would give another area's steps, so the database is asked
    // instead.
    if (t.areaMatriz == t.AreaInstalacao) {
        const QVariant* v = t.degrausMatriz.busca(area);
        return v ? *v : QVariant();
    }
    Resultado m = consultas(c).executa(Consulta::Matriz, {t.AreaInstalacao, area});
    return m.next() ? m.value(0) : QVariant();
}

// Compares leading characters with DDDInstalacao, three first and then two; the order matters
// because a match on three is also a match on two. With DDDInstalacao "011", a number starting
// "0114" gives C1/CCR, "0124" gives C2/CCE and "0214" gives C3/CCN.
void classePorDDD(const Tarifador& c, const QString& numero, DestinoLigacao& d) {
    const QString& ddd = c.tarifa.DDDInstalacao;
    if (QStringView(numero).left(3) == QStringView(ddd).left(3)) {
        d.degrau = QStringLiteral("C1");
        d.classeDestino = QStringLiteral("CCR");
    } else if (QStringView(numero).left(2) == QStringView(ddd).left(2)) {
        d.degrau = QStringLiteral("C2");
        d.classeDestino = QStringLiteral("CCE");
    } else {
        d.degrau = QStringLiteral("C3");
        d.classeDestino = QStringLiteral("CCN");
    }
}

// The longest stored prefix of `numero` among its leading parts of minimo..maximo characters (the
// number itself when shorter), `coluna` being the prefix column of the row.
//
// On PostgreSQL one statement with every candidate as a parameter is one round trip. On SQLite each
// bound value costs more than an index probe, so the row comes from a range: the greatest stored
// prefix between the shortest and the longest candidate is the answer when it begins the number;
// otherwise no stored prefix longer than their common part can begin it, and the range shrinks.
Resultado consultaPrefixo(Tarifador& c, const QString& numero, int minimo, int maximo, Consulta emLista,
                          int vagas, Consulta porFaixa, int coluna) {
    // Only the prefixo range needs city columns added; international rows go back as read.
    const bool cidade = porFaixa == Consulta::PrefixoFaixa;
    // Completes a prefixo row with the columns of its city, as a left join on cid_codigo would.
    auto comCidade = [&](Resultado r) {
        // Going through tabelas() makes sure the cities are loaded before JuntaCidade searches
        // them. It fills positions 5 to 10, which LePrefixo reads, and leaves them empty when the
        // city is unknown.
        const Tarifacao& t = tabelas(c);
        for (QVariantList& l : r.linhas)
            JuntaCidade(t, l);
        return r;
    };
    ConsultasTarifa& q = consultas(c);
    if (q.banco().motor() != MotorBanco::SQLite) {
        QVariantList valores = candidatosPrefixo(numero, minimo, maximo, vagas);
        // Of the list statements used here, only Prefixo takes the installation area, as its first
        // value and ahead of the candidates.
        if (emLista == Consulta::Prefixo)
            valores.prepend(c.tarifa.AreaInstalacao);
        return q.executa(emLista, valores);
    }
    // A number shorter than the minimum has itself as its only candidate, so both bounds are equal
    // and only an exact match can come back.
    if (numero.size() < minimo) {
        Resultado r = q.executa(porFaixa, {numero, numero});
        return cidade ? comCidade(std::move(r)) : r;
    }
    const QString menor = numero.left(minimo);
    QString alvo = numero.left(maximo);
    // Once the target is shorter than the minimum, no allowed prefix is left and the search ends
    // empty.
    while (alvo.size() >= minimo) {
        Resultado r = q.executa(porFaixa, {alvo, menor});
        if (!r.next())
            return {};
        const QString achado = r.value(coluna).toString();
        // next() has already moved past the row in `r`. Wrapping the rows in a new Resultado puts
        // the reading position back at the start, so the caller's own next() finds the row.
        if (alvo.startsWith(achado))
            return cidade ? comCidade(Resultado{std::move(r.linhas)}) : Resultado{std::move(r.linhas)};
        qsizetype comum = 0;
        while (comum < achado.size() && comum < alvo.size() && achado[comum] == alvo[comum])
            ++comum;
        // The target gets shorter on each pass, since a found prefix within the range that does
        // not begin it must differ at some character. Example with minimum 4: number "1133445566",
        // stored "1133" and "113342". The first pass finds "113342", the common part is "11334",
        // and the second pass finds "1133", which begins the target and is returned.
        alvo.truncate(comum);
    }
    return {};
}

// The prefixo row of the longest stored prefix of `numero`, with its city: from the index, else read
// into *lida. *prefixo: the stored prefix, for the diagnostic lines.
const LinhaPrefixo* achaPrefixo(Tarifador& c, const QString& numero, int minimo, int maximo, Consulta emLista,
                                int vagas, std::optional<LinhaPrefixo>* lida, QString* prefixo = nullptr) {
    // With an index loaded its answer is final: a miss returns null without asking the database.
    if (const IndicePrefixos* indice = c.tarifa.indice.get()) {
        qsizetype n = 0;
        const uint32_t i = indice->prefixo.maisLongo(numero, minimo, maximo, &n);
        if (i == TabelaTextos::Nenhum)
            return nullptr;
        if (prefixo)
            *prefixo = numero.left(n);
        // This pointer refers into the index, while the one returned at the end refers into *lida.
        // The caller must therefore keep `lida` alive as long as it uses the row, and must not
        // expect it to be filled when the index answered.
        return &indice->linhasPrefixo[i];
    }
    Resultado r = consultaPrefixo(c, numero, minimo, maximo, emLista, vagas, Consulta::PrefixoFaixa, 0);
    if (!r.next())
        return nullptr;
    if (prefixo)
        *prefixo = r.value(0).toString().left(20);
    *lida = LePrefixo(r.linha());
    return &**lida;
}

// Looks for 3 to 20 leading characters, so "00" alone is never enough to match a longer number. As
// with achaPrefixo, the result points into the index or at the caller's `lida`; null means no row.
const LinhaInternacional* achaInternacional(Tarifador& c, const QString& numero, LinhaInternacional* lida) {
    if (const IndicePrefixos* indice = c.tarifa.indice.get()) {
        const uint32_t i = indice->prefixoint.maisLongo(numero, 3, 20);
        return i == TabelaTextos::Nenhum ? nullptr : &indice->linhasInternacional[i];
    }
    // The last argument is 2 because the prefix is the third column of these rows, after the two
    // that LeInternacional reads.
    Resultado r = consultaPrefixo(c, numero, 3, 20, Consulta::PrefixoInternacional, CandidatosInternacional,
                                  Consulta::PrefixoInternacionalFaixa, 2);
    if (!r.next())
        return nullptr;
    *lida = LeInternacional(r.linha());
    return lida;
}

// The generic prefix of the first 4 or 5 characters, the longer first.
const LinhaGenerico* achaGenerico(Tarifador& c, const QString& numero, std::optional<LinhaGenerico>* lida) {
    if (const IndicePrefixos* indice = c.tarifa.indice.get()) {
        const uint32_t i = indice->prefgen.maisLongo(numero, 4, 5);
        return i == TabelaTextos::Nenhum ? nullptr : &indice->linhasGenerico[i];
    }
    // Without the index, the database gets the candidates of 4 and 5 characters in one statement,
    // and only the first row returned is used.
    Resultado r =
        consultas(c).executa(Consulta::PrefixoGenerico, candidatosPrefixo(numero, 4, 5, CandidatosGenerico));
    if (!r.next())
        return nullptr;
    *lida = LeGenerico(r.linha());
    return &**lida;
}

// The class of a step the matrix or a prefix gives.
QString classeDoDegrau(const QString& degrau) {
    if (degrau == QLatin1String("C1"))
        return QStringLiteral("CCR");
    if (degrau == QLatin1String("C2"))
        return QStringLiteral("CCE");
    if (degrau == QLatin1String("C3"))
        return QStringLiteral("CCN");
    if (degrau == QLatin1String("L9"))
        return QStringLiteral("LOC");
    if (degrau == QLatin1String("DC"))
        return QStringLiteral("DDDC");
    // Every other step counts as DDD, an empty one included, so the caller must rule out an empty
    // step before calling.
    return QStringLiteral("DDD");
}

// A type outside these four gives an empty band, even when it starts with "C" and is treated as
// mobile elsewhere.
QString bandaCelular(const QString& tipo) {
    if (tipo == QLatin1String("CA"))
        return QStringLiteral("Banda A");
    if (tipo == QLatin1String("CB"))
        return QStringLiteral("Banda B");
    if (tipo == QLatin1String("CE"))
        return QStringLiteral("SME");
    if (tipo == QLatin1String("CP"))
        return QStringLiteral("SMP");
    return {};
}

} // namespace

// Numbers starting "00" take the international path; the others go through prefix, generic prefix
// and then the choice of class. A destination that is not found is no error: the fields stay empty
// and NomeDestino keeps its "not found" text.
DestinoLigacao ResolveDestino(Tarifador& c, const QString& numeroCompleto) {
    Tarifacao& t = c.tarifa;
    const QString numero = numeroCompleto.left(20);
    DestinoLigacao d;
    // Set before any search so that a path finding nothing cannot leave the name of the previous
    // call.
    t.NomeDestino = NaoEncontrado;
    QString tipo, operadora;

    if (numero.startsWith(QLatin1String("00"))) {
        LinhaInternacional lida;
        const LinhaInternacional* q = achaInternacional(c, numero, &lida);
        // A row whose country code is blank has `tem` false and is treated like no row at all.
        if (q && q->tem) {
            d.classeDestino = QStringLiteral("DDI");
            d.codigoDestino = q->codigo;
            d.tipoCelular = q->celular;
            Resultado p = ConsultaLembrada(c, Consulta::Pais, {d.codigoDestino});
            // Here the prefix is known but the country may not be. In that case the name becomes
            // empty instead of keeping the "not found" text.
            t.NomeDestino = p.next() ? p.value(0).toString().left(40) : QString();
        }
    } else {
        std::optional<LinhaPrefixo> lida;
        QString prefixo;
        // The matched prefix is wanted only for the diagnostic line, so null is passed when nobody
        // is recording.
        const LinhaPrefixo* q = achaPrefixo(c, numero, 4, 10, Consulta::Prefixo, CandidatosPrefixo, &lida,
                                            c.tarifa.EmCalculo ? &prefixo : nullptr);
        // On PostgreSQL the matrix step of the city's area came with the row (column 11).
        const bool matrizJunta = q && q->matrizJunta;
        if (q) {
            tipo = q->tipo;
            d.degrau = q->degrau;
            operadora = q->operadora;
        }
        if (c.tarifa.EmCalculo)
            linha(c, QStringLiteral("Prefixo: ") + prefixo + Separador + tipo + Separador +
                         (q ? q->cidadeTexto : QString()) + Separador + d.degrau + Separador + operadora);
        QString area;
        bool generico = false;
        if (q) {
            // A prefix may exist without its city. Type, step and operator taken above still
            // count, but `area` stays empty, so without a step of its own the number gets no
            // class.
            if (q->temCidade) {
                d.codigoDestino = q->cidade;
                t.NomeDestino = q->nome;
                area = q->area;
                d.uf = q->uf;
                d.mesmaUF = d.uf == t.UFInstalacao;
                d.capital = q->capital;
                d.DDDDestino = q->ddd;
                if (c.tarifa.EmCalculo)
                    linha(c, QStringLiteral("Cidade: ") + q->cidadeTexto + Separador + t.NomeDestino +
                                 Separador + area + Separador + d.uf + Separador + q->setor);
            } else {
                if (c.tarifa.EmCalculo)
                    linha(c, QStringLiteral("Nao achou cidade"));
            }
        } else {
            std::optional<LinhaGenerico> lidaGenerico;
            const LinhaGenerico* g = achaGenerico(c, numero, &lidaGenerico);
            if (g && g->tem) {
                generico = true;
                d.codigoDestino = g->codigo;
                area = g->area;
                tipo = g->tipo;
                operadora = g->operadora;
                if (c.tarifa.EmCalculo)
                    linha(c, QStringLiteral("Prefgen: ") + g->codigoTexto + Separador + area + Separador +
                                 tipo + Separador + operadora + Separador + g->setor);
                // A type starting with "F" and ddd "21" gives "CIDADES DDD 21"; any other type
                // gives "CELULAR DDD 21".
                t.NomeDestino = (tipo.startsWith(QLatin1Char('F')) ? QStringLiteral("CIDADES DDD ")
                                                                   : QStringLiteral("CELULAR DDD ")) +
                                g->ddd;
                d.uf = g->uf;
                d.mesmaUF = d.uf == t.UFInstalacao;
            }
        }

        // The order here sets the priority: a step stored with the prefix wins over everything,
        // then come mobile type, local city, conurbation and last the matrix. Moving a branch
        // changes the class of numbers that satisfy more than one.
        if (!d.degrau.isEmpty()) {
            if (c.tarifa.EmCalculo)
                linha(c, QStringLiteral("Degrau: ") + d.degrau);
            d.classeDestino = classeDoDegrau(d.degrau);
        } else if (!area.isEmpty()) {
            if (tipo.startsWith(QLatin1Char('C'))) {
                if (c.tarifa.EmCalculo)
                    linha(c, QStringLiteral("Movel"));
                classePorDDD(c, numero, d);
                if (c.tarifa.EmCalculo)
                    linha(c, QStringLiteral("Celular"));
            } else if (!generico && t.locais.contem(d.codigoDestino)) {
                if (c.tarifa.EmCalculo)
                    linha(c, QStringLiteral("Local"));
                d.degrau = QStringLiteral("L9");
                d.classeDestino = QStringLiteral("LOC");
            } else if (!generico && t.conurbadas.contem(d.codigoDestino)) {
                if (c.tarifa.EmCalculo)
                    linha(c, QStringLiteral("Conurbado"));
                d.degrau = QStringLiteral("DC");
                d.classeDestino = QStringLiteral("DDDC");
            } else {
                QVariant degrau = matrizJunta ? q->degrauJunto : QVariant();
                // A joined step is used as it is, even when null, which saves a second query.
                // Otherwise the step is looked up by area.
                if (!matrizJunta || generico)
                    degrau = degrauMatriz(c, area);
                // With no matrix step, degrau and class stay empty although the name and code of
                // the destination are already set.
                if (!texto(degrau).isEmpty()) {
                    if (c.tarifa.EmCalculo)
                        linha(c, QStringLiteral("Interurbano"));
                    // The class is DDD whatever step the matrix gives; classeDoDegrau applies only
                    // to steps stored with the prefix.
                    d.degrau = degrau.toString().left(30);
                    d.classeDestino = QStringLiteral("DDD");
                }
            }
        }
    }

    // `tipo` is still empty after the international path, so the tipoCelular set there is not
    // overwritten.
    if (tipo.startsWith(QLatin1Char('C'))) {
        d.tipoCelular = bandaCelular(tipo);
        if (!operadora.isEmpty())
            d.siglaOperadora = siglaMovel(c, operadora);
    }
    // Steps from a prefix row arrive trimmed, but the matrix step was only cut to 30 characters,
    // so its blanks are removed here.
    d.degrau = d.degrau.trimmed();
    return d;
}

// Uses prefixes of 4 to 7 characters and takes the class from DDDInstalacao alone, without the
// stored step, the city sets or the matrix. A class and a "M-" type therefore come back even when
// no prefix matches.
DestinoLigacao ResolveDestinoMovel(Tarifador& c, const QString& numeroCompleto) {
    Tarifacao& t = c.tarifa;
    const QString numero = numeroCompleto.left(20);
    DestinoLigacao d;
    t.NomeDestino = NaoEncontrado;
    QString tipo, operadora;
    std::optional<LinhaPrefixo> lida;
    if (const LinhaPrefixo* q =
            achaPrefixo(c, numero, 4, 7, Consulta::PrefixoMovel, CandidatosPrefixoMovel, &lida)) {
        tipo = q->tipo;
        operadora = q->operadora;
        if (q->temCidade) {
            d.codigoDestino = q->cidade;
            t.NomeDestino = q->nome;
            d.uf = q->uf;
            d.capital = q->capital;
            d.DDDDestino = q->ddd;
        }
    } else {
        std::optional<LinhaGenerico> lidaGenerico;
        const LinhaGenerico* g = achaGenerico(c, numero, &lidaGenerico);
        // A generic row gives only code, type and operator here; NomeDestino keeps the "not found"
        // text.
        if (g && g->tem) {
            d.codigoDestino = g->codigo;
            tipo = g->tipo;
            operadora = g->operadora;
        }
    }
    // Only the exact type "F" gives "M-F". An empty type, as after a failed search, gives "M-M".
    d.tipoCelular = tipo == QLatin1String("F") ? QStringLiteral("M-F") : QStringLiteral("M-M");
    if (!operadora.isEmpty())
        d.siglaOperadora = siglaMovel(c, operadora);
    classePorDDD(c, numero, d);
    return d;
}

bool BuscaRamalSubSistema(Tarifador& c, const QString& numero) {
    const QString ramal = numero.left(20).trimmed();
    // The extensions are loaded on first use, an invalid subSistemaLido marking that no load has
    // taken place.
    if (!c.tarifa.subSistemaLido.isValid())
        CarregaSubSistema(c);
    const auto it = c.tarifa.subSistema.constFind(ramal);
    if (it == c.tarifa.subSistema.constEnd()) {
        c.tarifa.NomeDestino.clear();
        return false;
    }
    const QString& usuario = *it;
    // An extension stored without a user is still a match; it gets the fixed name and the result
    // is true.
    c.tarifa.NomeDestino = usuario.isEmpty() ? QStringLiteral("Ramal do PABX principal") : usuario;
    if (c.tarifa.EmCalculo)
        linha(c, QStringLiteral("Ramal pabx principal"));
    return true;
}

// Name and codpre are reset first, so every false return leaves them empty and zero. Database
// errors are logged and reported as not found, unlike in the resolvers, where they reach the
// caller.
bool BuscaFilial(Tarifador& c, const QString& numero, CallRecord& r) {
    c.tarifa.NomeDestino.clear();
    r.codpre = 0;
    if (!c.cfg.FilialExiste)
        return false;
    const QString n = numero.left(20).trimmed();
    try {
        Resultado q = consultas(c).executa(Consulta::Filial, {n, n});
        if (!q.next())
            return false;
        // The number must be as long as columns 2 and 3 together. If they hold "3344" and "5000",
        // only numbers of 8 characters pass. Only the first row is tested.
        if (n.size() != texto(q.value(2)).size() + texto(q.value(3)).size())
            return false;
        r.codpre = q.value(0).toInt();
        c.tarifa.NomeDestino = q.value(1).toString().trimmed().left(40);
        return true;
    } catch (const ErroTarifa& e) {
        qCWarning(lcDestino) << "BuscaFilial:" << e.texto();
        return false;
    }
}

// "11334455" passes and "1133%" does not. An empty number passes too.
bool PadraoLiteral(const QString& numero) {
    // No wildcard ('%', '_'), no escape ('\\' on PostgreSQL) and no letter (the match ignores
    // their case on SQLite): the pattern matches exactly the text that equals it.
    for (QChar ch : numero)
        if (ch == QLatin1Char('%') || ch == QLatin1Char('_') || ch == QLatin1Char('\\') || ch.isLetter())
            return false;
    return true;
}

// `codage` must not be null, while `nome` may be. A false result can still leave *codage filled,
// when the number is known but its agenda row is not found, so callers should go by the return
// value.
bool BuscaNomeAgenda(Tarifador& c, const QString& numero, int32_t* codage, QString* nome) {
    *codage = 0;
    if (nome)
        nome->clear();
    // Without the database there is no agenda: not an error worth a line per call.
    if (!c.db.conectado(Base::Dados))
        return false;
    try {
        const QString n = numero.left(20).trimmed();
        // For a literal number both statements match the same rows, so plain equality is used; a
        // number with wildcards, escapes or letters needs the pattern statement.
        Resultado q =
            consultas(c).executa(PadraoLiteral(n) ? Consulta::TelefoneIgual : Consulta::Telefone, {n});
        int32_t codigo = 0;
        // When several rows match, the code of the last one read is kept.
        while (q.next())
            codigo = q.value(0).toInt();
        *codage = codigo;
        if (codigo <= 0)
            return false;
        Resultado a = consultas(c).executa(Consulta::Agenda, {codigo});
        if (!a.next())
            return false;
        if (nome)
            *nome = a.value(0).toString().trimmed().left(40);
        return true;
    } catch (const ErroTarifa& e) {
        qCWarning(lcDestino) << "BuscaNomeAgenda:" << e.texto();
        return false;
    }
}

} // namespace kolvane
