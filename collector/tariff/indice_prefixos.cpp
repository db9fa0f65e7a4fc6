#include "collector/tariff/indice_prefixos.h"

#include "collector/tariff/tarifador.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace kolvane {
namespace {

// The answers remembered between two loads are bounded by the tables' sizes; the cap only guards
// against a table far larger than any suite holds.
constexpr qsizetype MaxLembradas = 200000;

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

// Reads one table row by row; `linha` takes each row with its prefix. A null prefix equals no
// candidate and is left out.
template <class F>
bool leTabela(Tarifador& c, const QString& sql, int colunaChave, QStringList* erros, F&& linha) {
    QSqlQuery q = c.db.consulta(Base::Dados, sql);
    if (q.lastError().isValid()) {
        if (erros)
            *erros << q.lastError().text();
        return false;
    }
    const int colunas = q.record().count();
    QVariantList l;
    while (q.next()) {
        const QVariant chave = q.value(colunaChave);
        if (chave.isNull())
            continue;
        l.clear();
        l.reserve(colunas + 6);
        for (int k = 0; k < colunas; ++k)
            l << q.value(k);
        linha(chave.toString(), l);
    }
    if (q.lastError().isValid()) {
        if (erros)
            *erros << q.lastError().text();
        return false;
    }
    return true;
}

bool consultaLembravel(Consulta c) {
    // Not sub_sistem: its rows are not tariff data, and no reload is asked when one is added.
    return c == Consulta::Pais || c == Consulta::NumeroEspecial || c == Consulta::GrupoInternacional;
}

// The key of one statement and its values: the value's type counts, since an integer and a text
// of the same digits bind differently.
QString chaveLembrada(Consulta consulta, const QVariantList& valores) {
    QString k = QString::number(int(consulta));
    for (const QVariant& v : valores) {
        k += QChar(0x1f);
        if (v.isNull()) {
            k += QLatin1Char('N');
            continue;
        }
        k += QString::number(v.typeId());
        k += QLatin1Char(':');
        k += v.toString();
    }
    return k;
}

} // namespace

LinhaPrefixo LePrefixo(const QVariantList& l) {
    LinhaPrefixo p;
    p.tipo = texto(l.value(1)).left(3);
    p.cidadeTexto = texto(l.value(2));
    p.cidade = l.value(2).toInt();
    p.degrau = texto(l.value(3));
    p.operadora = texto(l.value(4)).left(2);
    p.temCidade = !texto(l.value(5)).isEmpty();
    if (p.temCidade) {
        p.nome = l.value(5).toString().trimmed().left(40);
        p.area = texto(l.value(6)).left(20);
        p.uf = texto(l.value(7));
        p.setor = texto(l.value(8)).left(2);
        p.capital = l.value(9).toInt() != 0;
        p.ddd = texto(l.value(10));
    }
    p.degrauJunto = l.value(11);
    p.matrizJunta = p.degrauJunto.isValid();
    return p;
}

void JuntaCidade(const Tarifacao& t, QVariantList& l) {
    const std::optional<qint64> chave = ChaveCidade(l.value(2));
    const auto cidade = chave ? t.cidades.constFind(*chave) : t.cidades.constEnd();
    if (cidade != t.cidades.constEnd())
        l << *cidade;
    else
        l.resize(11);
}

LinhaGenerico LeGenerico(const QVariantList& l) {
    LinhaGenerico g;
    g.codigoTexto = texto(l.value(0));
    g.tem = !g.codigoTexto.isEmpty();
    g.codigo = l.value(0).toInt();
    g.area = texto(l.value(1)).left(20);
    g.tipo = texto(l.value(2)).left(3);
    g.ddd = texto(l.value(3));
    g.uf = texto(l.value(4));
    g.operadora = texto(l.value(5)).left(2);
    g.setor = texto(l.value(6));
    return g;
}

LinhaInternacional LeInternacional(const QVariantList& l) {
    LinhaInternacional i;
    i.tem = !texto(l.value(0)).isEmpty();
    i.codigo = l.value(0).toInt();
    i.celular = textoFlag(l.value(1));
    return i;
}

void TabelaPrefixos::monta(const std::vector<std::pair<QString, uint32_t>>& linhas) {
    chaves_.limpa();
    // In the order read: a prefix read again replaces the row read before.
    for (const auto& [chave, linha] : linhas)
        chaves_.poe(chave, linha);
}

bool CarregaIndicePrefixos(Tarifador& c, QStringList* erros) {
    auto indice = std::make_shared<IndicePrefixos>();
    const Tarifacao& t = c.tarifa;
    std::vector<std::pair<QString, uint32_t>> chaves;
    // The distinct rows of prefixo, by the columns the look-ups read (the prefix aside), each
    // value with its type: an integer and a text of the same digits read differently.
    QHash<QString, uint32_t> distintas;
    QString combinacao;
    bool certo = leTabela(
        c, QStringLiteral("SELECT pre_prefix, pre_tipo, cid_codigo, pre_degrau, ope_codigo FROM prefixo"), 0,
        erros, [&](const QString& chave, QVariantList& l) {
            combinacao.clear();
            for (int k = 1; k < 5; ++k) {
                const QVariant& v = l.at(k);
                const uint32_t tipo = v.isNull() ? 0 : uint32_t(v.typeId()) + 1;
                const QString texto = v.toString();
                // Type and length first: no text can run into the next.
                for (uint32_t x : {tipo, uint32_t(texto.size())}) {
                    combinacao += QChar(char16_t(x >> 16));
                    combinacao += QChar(char16_t(x));
                }
                combinacao += texto;
            }
            auto it = distintas.constFind(combinacao);
            if (it == distintas.constEnd()) {
                JuntaCidade(t, l);
                it = distintas.insert(combinacao, uint32_t(indice->linhasPrefixo.size()));
                indice->linhasPrefixo.push_back(LePrefixo(l));
            }
            indice->prefixo.poe(chave, *it);
        });
    certo =
        certo && leTabela(c,
                          QStringLiteral(
                              "SELECT pfg_codigo, pfg_area, pfg_tipo, pfg_ddd, uf_codigo, ope_codigo, setor, "
                              "pfg_pref FROM prefgen"),
                          7, erros, [&](const QString& chave, QVariantList& l) {
                              chaves.emplace_back(chave, uint32_t(indice->linhasGenerico.size()));
                              indice->linhasGenerico.push_back(LeGenerico(l));
                          });
    indice->prefgen.monta(chaves);
    chaves.clear();
    certo = certo && leTabela(c, QStringLiteral("SELECT pai_codigo, pi_subpref, pi_prefixo FROM prefixoint"),
                              2, erros, [&](const QString& chave, QVariantList& l) {
                                  chaves.emplace_back(chave, uint32_t(indice->linhasInternacional.size()));
                                  indice->linhasInternacional.push_back(LeInternacional(l));
                              });
    indice->prefixoint.monta(chaves);
    indice->linhasPrefixo.shrink_to_fit();
    indice->linhasGenerico.shrink_to_fit();
    indice->linhasInternacional.shrink_to_fit();
    c.tarifa.indice = certo ? std::move(indice) : nullptr;
    return certo;
}

Resultado ConsultaLembrada(Tarifador& c, Consulta consulta, const QVariantList& valores) {
    Tarifacao& t = c.tarifa;
    if (!t.consultas)
        t.consultas = std::make_shared<ConsultasTarifa>(c.db);
    IndicePrefixos* indice = t.indice.get();
    if (!indice || !consultaLembravel(consulta))
        return t.consultas->executa(consulta, valores);
    const QString chave = chaveLembrada(consulta, valores);
    const auto achada = indice->lembradas.constFind(chave);
    if (achada != indice->lembradas.constEnd())
        return Resultado{achada->linhas};
    Resultado r = t.consultas->executa(consulta, valores);
    if (indice->lembradas.size() >= MaxLembradas)
        indice->lembradas.clear();
    indice->lembradas.insert(chave, Resultado{r.linhas});
    return r;
}

} // namespace kolvane
