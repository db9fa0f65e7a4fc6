#include "collector/tariff/indice_prefixos.h"

#include "collector/tariff/tarifador.h"

#include <algorithm>
#include <numeric>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace kolvane {
namespace {

// The answers remembered between two loads are bounded by the tables' sizes; the cap only guards
// against a table far larger than any suite holds.
constexpr qsizetype MaxLembradas = 200000;

bool leTabela(Tarifador& c, const QString& sql, int colunaChave, TabelaPrefixos& destino,
              QStringList* erros) {
    QSqlQuery q = c.db.consulta(Base::Dados, sql);
    if (q.lastError().isValid()) {
        if (erros)
            *erros << q.lastError().text();
        return false;
    }
    std::vector<std::pair<QString, QVariantList>> linhas;
    const int colunas = q.record().count();
    while (q.next()) {
        const QVariant chave = q.value(colunaChave);
        // A null prefix equals no candidate.
        if (chave.isNull())
            continue;
        QVariantList l;
        l.reserve(colunas);
        for (int k = 0; k < colunas; ++k)
            l << q.value(k);
        linhas.emplace_back(chave.toString(), std::move(l));
    }
    if (q.lastError().isValid()) {
        if (erros)
            *erros << q.lastError().text();
        return false;
    }
    destino.monta(std::move(linhas));
    return true;
}

bool menor(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseSensitive) < 0;
}

std::u16string_view vista(QStringView s) {
    return {reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size())};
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

void TabelaPrefixos::monta(std::vector<std::pair<QString, QVariantList>> linhas) {
    std::vector<size_t> ordem(linhas.size());
    std::iota(ordem.begin(), ordem.end(), size_t(0));
    std::stable_sort(ordem.begin(), ordem.end(),
                     [&](size_t a, size_t b) { return menor(linhas[a].first, linhas[b].first); });
    chaves_.clear();
    linhas_.clear();
    chaves_.reserve(linhas.size());
    linhas_.reserve(linhas.size());
    for (size_t i : ordem) {
        if (!chaves_.empty() && chaves_.back() == linhas[i].first) {
            linhas_.back() = std::move(linhas[i].second); // the row read later wins
            continue;
        }
        chaves_.push_back(std::move(linhas[i].first));
        linhas_.push_back(std::move(linhas[i].second));
    }
    chaves_.shrink_to_fit();
    linhas_.shrink_to_fit();
    // The views point into chaves_, which no longer changes.
    posicoes_.clear();
    posicoes_.reserve(chaves_.size());
    comprimentos_ = 0;
    for (size_t i = 0; i < chaves_.size(); ++i) {
        posicoes_.emplace(vista(chaves_[i]), uint32_t(i));
        comprimentos_ |= uint64_t(1) << std::min<qsizetype>(chaves_[i].size(), 63);
    }
}

const QVariantList* TabelaPrefixos::busca(QStringView chave) const {
    if (!(comprimentos_ & (uint64_t(1) << std::min<qsizetype>(chave.size(), 63))))
        return nullptr;
    const auto it = posicoes_.find(vista(chave));
    return it == posicoes_.end() ? nullptr : &linhas_[it->second];
}

const QVariantList* TabelaPrefixos::maisLongo(QStringView numero, int minimo, int maximo) const {
    if (numero.size() < minimo)
        return busca(numero);
    // Candidates are leading parts of one number: the longer sorts higher, as ORDER BY ... DESC.
    for (qsizetype n = std::min<qsizetype>(maximo, numero.size()); n >= minimo; --n)
        if (const QVariantList* l = busca(numero.left(n)))
            return l;
    return nullptr;
}

bool CarregaIndicePrefixos(Tarifador& c, QStringList* erros) {
    auto indice = std::make_shared<IndicePrefixos>();
    const bool certo =
        leTabela(
            c, QStringLiteral("SELECT pre_prefix, pre_tipo, cid_codigo, pre_degrau, ope_codigo FROM prefixo"),
            0, indice->prefixo, erros) &&
        leTabela(
            c,
            QStringLiteral("SELECT pfg_codigo, pfg_area, pfg_tipo, pfg_ddd, uf_codigo, ope_codigo, setor, "
                           "pfg_pref FROM prefgen"),
            7, indice->prefgen, erros) &&
        leTabela(c, QStringLiteral("SELECT pai_codigo, pi_subpref, pi_prefixo FROM prefixoint"), 2,
                 indice->prefixoint, erros);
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
