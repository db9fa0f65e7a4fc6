#include "collector/tariff/destino.h"

#include "collector/core/call_record.h"
#include "collector/tariff/carga_tarifacao.h"
#include "collector/tariff/consultas_tarifa.h"
#include "collector/tariff/indice_prefixos.h"
#include "collector/tariff/tarifador.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDestino, "kolvane.tarifa.destino")

namespace kolvane {
namespace {

const QString NaoEncontrado = QStringLiteral("Destino não encontrado");
const QString Separador = QStringLiteral("  ");

ConsultasTarifa& consultas(Tarifador& c) {
    if (!c.tarifa.consultas)
        c.tarifa.consultas = std::make_shared<ConsultasTarifa>(c.db);
    return *c.tarifa.consultas;
}

void linha(Tarifador& c, const QString& s) {
    if (c.tarifa.EmCalculo)
        c.tarifa.LinhasCalculo << s;
}

QString texto(const QVariant& v) {
    return v.isNull() ? QString() : v.toString().trimmed();
}

// A flag column read as the text a library compares ("True"/"False"); other texts pass as they are.
QString textoFlag(const QVariant& v) {
    if (v.isNull())
        return QStringLiteral("False");
    bool ok = false;
    const int n = v.toInt(&ok);
    if (ok)
        return n ? QStringLiteral("True") : QStringLiteral("False");
    return v.toString().trimmed();
}

// The tables held with the tariff data, read on first use when the load could not read them.
const Tarifacao& tabelas(Tarifador& c) {
    if (!c.tarifa.tabelasCarregadas) {
        QStringList erros;
        if (!CarregaTabelasTarifa(c, &erros))
            throw ErroTarifa(erros.value(0));
    }
    return c.tarifa;
}

QString siglaMovel(Tarifador& c, const QString& operadora) {
    return tabelas(c).siglasOperadora.value(operadora);
}

// The matrix step from the installation area to `area`: a null value when there is no row.
QVariant degrauMatriz(Tarifador& c, const QString& area) {
    const Tarifacao& t = tabelas(c);
    if (t.areaMatriz == t.AreaInstalacao)
        return t.degrausMatriz.value(area);
    Resultado m = consultas(c).executa(Consulta::Matriz, {t.AreaInstalacao, area});
    return m.next() ? m.value(0) : QVariant();
}

// Completes a prefixo row with the columns of its city, as a left join on cid_codigo would.
Resultado comCidade(Tarifador& c, Resultado r) {
    const Tarifacao& t = tabelas(c);
    for (QVariantList& l : r.linhas) {
        const std::optional<qint64> chave = ChaveCidade(l.value(2));
        const auto cidade = chave ? t.cidades.constFind(*chave) : t.cidades.constEnd();
        if (cidade != t.cidades.constEnd())
            l << *cidade;
        else
            l.resize(11);
    }
    return r;
}

void classePorDDD(const Tarifador& c, const QString& numero, DestinoLigacao& d) {
    const QString& ddd = c.tarifa.DDDInstalacao;
    if (numero.left(3) == ddd.left(3)) {
        d.degrau = QStringLiteral("C1");
        d.classeDestino = QStringLiteral("CCR");
    } else if (numero.left(2) == ddd.left(2)) {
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
Resultado buscaPrefixo(Tarifador& c, const QString& numero, int minimo, int maximo, Consulta emLista,
                       int vagas, Consulta porFaixa, int coluna) {
    const bool cidade = porFaixa == Consulta::PrefixoFaixa;
    if (const IndicePrefixos* indice = c.tarifa.indice.get()) {
        const TabelaPrefixos& tabela = cidade ? indice->prefixo : indice->prefixoint;
        const QVariantList* l = tabela.maisLongo(numero, minimo, maximo);
        if (!l)
            return {};
        Resultado r({*l});
        return cidade ? comCidade(c, std::move(r)) : r;
    }
    ConsultasTarifa& q = consultas(c);
    if (q.banco().motor() != MotorBanco::SQLite) {
        QVariantList valores = candidatosPrefixo(numero, minimo, maximo, vagas);
        if (emLista == Consulta::Prefixo)
            valores.prepend(c.tarifa.AreaInstalacao);
        return q.executa(emLista, valores);
    }
    if (numero.size() < minimo) {
        Resultado r = q.executa(porFaixa, {numero, numero});
        return cidade ? comCidade(c, std::move(r)) : r;
    }
    const QString menor = numero.left(minimo);
    QString alvo = numero.left(maximo);
    while (alvo.size() >= minimo) {
        Resultado r = q.executa(porFaixa, {alvo, menor});
        if (!r.next())
            return {};
        const QString achado = r.value(coluna).toString();
        if (alvo.startsWith(achado))
            return cidade ? comCidade(c, Resultado{std::move(r.linhas)}) : Resultado{std::move(r.linhas)};
        qsizetype comum = 0;
        while (comum < achado.size() && comum < alvo.size() && achado[comum] == alvo[comum])
            ++comum;
        alvo.truncate(comum);
    }
    return {};
}

// The generic prefix of the first 4 or 5 characters, the longer first.
Resultado buscaGenerico(Tarifador& c, const QString& numero) {
    if (const IndicePrefixos* indice = c.tarifa.indice.get()) {
        const QVariantList* l = indice->prefgen.maisLongo(numero, 4, 5);
        return l ? Resultado({*l}) : Resultado{};
    }
    return consultas(c).executa(Consulta::PrefixoGenerico,
                                candidatosPrefixo(numero, 4, 5, CandidatosGenerico));
}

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

DestinoLigacao ResolveDestino(Tarifador& c, const QString& numeroCompleto) {
    Tarifacao& t = c.tarifa;
    const QString numero = numeroCompleto.left(20);
    DestinoLigacao d;
    t.NomeDestino = NaoEncontrado;
    QString tipo, operadora;

    if (numero.startsWith(QLatin1String("00"))) {
        Resultado q = buscaPrefixo(c, numero, 3, 20, Consulta::PrefixoInternacional, CandidatosInternacional,
                                   Consulta::PrefixoInternacionalFaixa, 2);
        if (q.next() && !texto(q.value(0)).isEmpty()) {
            d.classeDestino = QStringLiteral("DDI");
            d.codigoDestino = q.value(0).toInt();
            d.tipoCelular = textoFlag(q.value(1));
            Resultado p = ConsultaLembrada(c, Consulta::Pais, {d.codigoDestino});
            t.NomeDestino = p.next() ? p.value(0).toString().left(40) : QString();
        }
    } else {
        Resultado q =
            buscaPrefixo(c, numero, 4, 10, Consulta::Prefixo, CandidatosPrefixo, Consulta::PrefixoFaixa, 0);
        const bool achou = q.next();
        // On PostgreSQL the matrix step of the city's area came with the row (column 11).
        const bool matrizJunta = achou && q.value(11).isValid();
        const QVariant degrauJunto = matrizJunta ? q.value(11) : QVariant();
        const QString prefixo = achou ? q.value(0).toString().left(20) : QString();
        tipo = achou ? texto(q.value(1)).left(3) : QString();
        const QVariant cidade = achou ? q.value(2) : QVariant();
        d.degrau = achou ? texto(q.value(3)) : QString();
        operadora = achou ? texto(q.value(4)).left(2) : QString();
        if (c.tarifa.EmCalculo)
            linha(c, QStringLiteral("Prefixo: ") + prefixo + Separador + tipo + Separador + texto(cidade) +
                         Separador + d.degrau + Separador + operadora);
        QString area;
        bool generico = false;
        if (achou) {
            if (!texto(q.value(5)).isEmpty()) {
                d.codigoDestino = cidade.toInt();
                t.NomeDestino = q.value(5).toString().trimmed().left(40);
                area = texto(q.value(6)).left(20);
                d.uf = texto(q.value(7));
                d.mesmaUF = d.uf == t.UFInstalacao;
                const QString setor = texto(q.value(8)).left(2);
                d.capital = q.value(9).toInt() != 0;
                d.DDDDestino = texto(q.value(10));
                if (c.tarifa.EmCalculo)
                    linha(c, QStringLiteral("Cidade: ") + texto(cidade) + Separador + t.NomeDestino +
                                 Separador + area + Separador + d.uf + Separador + setor);
            } else {
                if (c.tarifa.EmCalculo)
                    linha(c, QStringLiteral("Nao achou cidade"));
            }
        } else {
            Resultado g = buscaGenerico(c, numero);
            if (g.next() && !texto(g.value(0)).isEmpty()) {
                generico = true;
                d.codigoDestino = g.value(0).toInt();
                area = texto(g.value(1)).left(20);
                tipo = texto(g.value(2)).left(3);
                operadora = texto(g.value(5)).left(2);
                const QString setor = texto(g.value(6));
                if (c.tarifa.EmCalculo)
                    linha(c, QStringLiteral("Prefgen: ") + texto(g.value(0)) + Separador + area + Separador +
                                 tipo + Separador + operadora + Separador + setor);
                t.NomeDestino = (tipo.startsWith(QLatin1Char('F')) ? QStringLiteral("CIDADES DDD ")
                                                                   : QStringLiteral("CELULAR DDD ")) +
                                texto(g.value(3));
                d.uf = texto(g.value(4));
                d.mesmaUF = d.uf == t.UFInstalacao;
            }
        }

        if (!d.degrau.isEmpty()) {
            if (c.tarifa.EmCalculo)
                linha(c, QStringLiteral("Degrau: ") + d.degrau);
            static const QHash<QString, QString> classes{{QStringLiteral("C1"), QStringLiteral("CCR")},
                                                         {QStringLiteral("C2"), QStringLiteral("CCE")},
                                                         {QStringLiteral("C3"), QStringLiteral("CCN")},
                                                         {QStringLiteral("L9"), QStringLiteral("LOC")},
                                                         {QStringLiteral("DC"), QStringLiteral("DDDC")}};
            d.classeDestino = classes.value(d.degrau, QStringLiteral("DDD"));
        } else if (!area.isEmpty()) {
            const QString codigo = QString::number(d.codigoDestino).toLower();
            if (tipo.startsWith(QLatin1Char('C'))) {
                if (c.tarifa.EmCalculo)
                    linha(c, QStringLiteral("Movel"));
                classePorDDD(c, numero, d);
                if (c.tarifa.EmCalculo)
                    linha(c, QStringLiteral("Celular"));
            } else if (!generico && t.locaisChave.contains(codigo)) {
                if (c.tarifa.EmCalculo)
                    linha(c, QStringLiteral("Local"));
                d.degrau = QStringLiteral("L9");
                d.classeDestino = QStringLiteral("LOC");
            } else if (!generico && t.conurbadasChave.contains(codigo)) {
                if (c.tarifa.EmCalculo)
                    linha(c, QStringLiteral("Conurbado"));
                d.degrau = QStringLiteral("DC");
                d.classeDestino = QStringLiteral("DDDC");
            } else {
                QVariant degrau = degrauJunto;
                if (!matrizJunta || generico)
                    degrau = degrauMatriz(c, area);
                if (!texto(degrau).isEmpty()) {
                    if (c.tarifa.EmCalculo)
                        linha(c, QStringLiteral("Interurbano"));
                    d.degrau = degrau.toString().left(30);
                    d.classeDestino = QStringLiteral("DDD");
                }
            }
        }
    }

    if (tipo.startsWith(QLatin1Char('C'))) {
        d.tipoCelular = bandaCelular(tipo);
        if (!operadora.isEmpty())
            d.siglaOperadora = siglaMovel(c, operadora);
    }
    d.degrau = d.degrau.trimmed();
    return d;
}

DestinoLigacao ResolveDestinoMovel(Tarifador& c, const QString& numeroCompleto) {
    Tarifacao& t = c.tarifa;
    const QString numero = numeroCompleto.left(20);
    DestinoLigacao d;
    t.NomeDestino = NaoEncontrado;
    QString tipo, operadora;
    Resultado q = buscaPrefixo(c, numero, 4, 7, Consulta::PrefixoMovel, CandidatosPrefixoMovel,
                               Consulta::PrefixoFaixa, 0);
    if (q.next()) {
        tipo = texto(q.value(1)).left(3);
        const int cidade = q.value(2).toInt();
        operadora = texto(q.value(4)).left(2);
        if (!texto(q.value(5)).isEmpty()) {
            d.codigoDestino = cidade;
            t.NomeDestino = q.value(5).toString().trimmed().left(40);
            d.uf = texto(q.value(7));
            d.capital = q.value(9).toInt() != 0;
            d.DDDDestino = texto(q.value(10));
        }
    } else {
        Resultado g = buscaGenerico(c, numero);
        if (g.next() && !texto(g.value(0)).isEmpty()) {
            d.codigoDestino = g.value(0).toInt();
            tipo = texto(g.value(2)).left(3);
            operadora = texto(g.value(5)).left(2);
        }
    }
    d.tipoCelular = tipo == QLatin1String("F") ? QStringLiteral("M-F") : QStringLiteral("M-M");
    if (!operadora.isEmpty())
        d.siglaOperadora = siglaMovel(c, operadora);
    classePorDDD(c, numero, d);
    return d;
}

bool BuscaRamalSubSistema(Tarifador& c, const QString& numero) {
    const QString ramal = numero.left(20).trimmed();
    if (!c.tarifa.subSistemaLido.isValid())
        CarregaSubSistema(c);
    const auto it = c.tarifa.subSistema.constFind(ramal);
    if (it == c.tarifa.subSistema.constEnd()) {
        c.tarifa.NomeDestino.clear();
        return false;
    }
    const QString& usuario = *it;
    c.tarifa.NomeDestino = usuario.isEmpty() ? QStringLiteral("Ramal do PABX principal") : usuario;
    if (c.tarifa.EmCalculo)
        linha(c, QStringLiteral("Ramal pabx principal"));
    return true;
}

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

bool PadraoLiteral(const QString& numero) {
    // No wildcard ('%', '_'), no escape ('\\' on PostgreSQL) and no letter (the match ignores
    // their case on SQLite): the pattern matches exactly the text that equals it.
    for (QChar ch : numero)
        if (ch == QLatin1Char('%') || ch == QLatin1Char('_') || ch == QLatin1Char('\\') || ch.isLetter())
            return false;
    return true;
}

bool BuscaNomeAgenda(Tarifador& c, const QString& numero, int32_t* codage, QString* nome) {
    *codage = 0;
    if (nome)
        nome->clear();
    // Without the database there is no agenda: not an error worth a line per call.
    if (!c.db.conectado(Base::Dados))
        return false;
    try {
        const QString n = numero.left(20).trimmed();
        Resultado q =
            consultas(c).executa(PadraoLiteral(n) ? Consulta::TelefoneIgual : Consulta::Telefone, {n});
        int32_t codigo = 0;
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
