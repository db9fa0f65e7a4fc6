#include "collector/tariff/indice_prefixos.h"

#include "collector/tariff/tarifador.h"

#include <array>
#include <cstring>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <sqlite3.h>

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

// One column of a row read through the driver's own handle: its type as Qt would give it (0 when
// null, else the QMetaType id plus one) and its text as QVariant::toString() would write it.
struct Celula {
    uint32_t tipo = 0;
    QStringView texto;
    QVariant raro;                     // a value of another type, as Qt read it
    int tipoNulo = QMetaType::QString; // the type of the null Qt gives
};

constexpr uint32_t TipoTexto = QMetaType::QString + 1;
constexpr uint32_t TipoInt = QMetaType::Int + 1;
constexpr uint32_t TipoLongo = QMetaType::LongLong + 1;

// The value Qt's driver would have read.
QVariant variante(const Celula& c) {
    if (c.raro.isValid())
        return c.raro;
    switch (c.tipo) {
    case 0:
        return QVariant(QMetaType(c.tipoNulo));
    case TipoInt:
        return QVariant(c.texto.toInt());
    case TipoLongo:
        return QVariant(c.texto.toLongLong());
    default:
        return QVariant(c.texto.toString());
    }
}

// The decimal text of n, as QString::number writes it.
QStringView decimal64(int64_t n, std::array<char16_t, 24>& buffer) {
    uint64_t x = n < 0 ? 0 - uint64_t(n) : uint64_t(n);
    int i = 24;
    do {
        buffer[--i] = char16_t(u'0' + x % 10);
        x /= 10;
    } while (x);
    if (n < 0)
        buffer[--i] = u'-';
    return QStringView(buffer.data() + i, 24 - i);
}

// UTF-8 text as QString::fromUtf8 reads it, in `t` (kept between rows: no allocation per value).
QStringView textoUtf8(const char* v, int n, QString& t) {
    bool ascii = true;
    for (int j = 0; j < n && ascii; ++j)
        ascii = static_cast<unsigned char>(v[j]) < 0x80;
    if (ascii) {
        t.resize(n);
        char16_t* d = reinterpret_cast<char16_t*>(t.data());
        for (int j = 0; j < n; ++j)
            d[j] = char16_t(static_cast<unsigned char>(v[j]));
    } else {
        t = QString::fromUtf8(v, n);
    }
    return t;
}

enum class Leitura { Lida, Falhou, SemLeitor };

// Reads the rows of `sql` through the SQLite handle, skipping Qt's variants but for values other
// than integers, texts and nulls.
template <class F>
Leitura leSqlite(sqlite3* db, const QString& sql, int colunas, QStringList* erros, F&& linha) {
    sqlite3_stmt* st = nullptr;
    const QByteArray texto = sql.toUtf8();
    if (sqlite3_prepare_v2(db, texto.constData(), int(texto.size()), &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return Leitura::SemLeitor;
    }
    if (sqlite3_column_count(st) != colunas) {
        sqlite3_finalize(st);
        return Leitura::SemLeitor;
    }
    std::vector<Celula> celulas(static_cast<size_t>(colunas));
    std::vector<std::array<char16_t, 24>> numeros(static_cast<size_t>(colunas));
    std::vector<QString> raros(static_cast<size_t>(colunas));
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int k = 0; k < colunas; ++k) {
            Celula& cel = celulas[size_t(k)];
            switch (sqlite3_column_type(st, k)) {
            case SQLITE_NULL:
                cel = {};
                break;
            case SQLITE_INTEGER: {
                cel = {TipoLongo, decimal64(sqlite3_column_int64(st, k), numeros[size_t(k)]), {}};
                break;
            }
            case SQLITE_TEXT: {
                // UTF-8 as stored: the UTF-16 form would be converted and allocated per value.
                const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, k));
                cel = {TipoTexto, textoUtf8(p, sqlite3_column_bytes(st, k), raros[size_t(k)]), {}};
                break;
            }
            default: {
                // As Qt's driver reads them (the default precision policy).
                QVariant v = sqlite3_column_type(st, k) == SQLITE_FLOAT
                                 ? QVariant(sqlite3_column_double(st, k))
                                 : QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, k)),
                                                       sqlite3_column_bytes(st, k)));
                raros[size_t(k)] = v.toString();
                cel = {uint32_t(v.typeId()) + 1, raros[size_t(k)], v};
            }
            }
        }
        linha(celulas.data());
    }
    if (rc != SQLITE_DONE) {
        if (erros)
            *erros << QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(st);
        return Leitura::Falhou;
    }
    sqlite3_finalize(st);
    return Leitura::Lida;
}

// `sql` read through the native handle of the connection when its driver gives one.
template <class F>
Leitura leNativo(Tarifador& c, const QString& sql, int colunas, QStringList* erros, F&& linha) {
    if (qEnvironmentVariableIsSet("KOLVANE_TARIFA_SEM_LEITOR_PROPRIO"))
        return Leitura::SemLeitor;
    const QSqlDatabase db = c.db.conexao(Base::Dados);
    if (!db.isValid() || !db.driver())
        return Leitura::SemLeitor;
    const QVariant h = db.driver()->handle();
    if (!h.isValid())
        return Leitura::SemLeitor;
    if (std::strcmp(h.typeName(), "sqlite3*") == 0) {
        sqlite3* s = *static_cast<sqlite3* const*>(h.constData());
        return s ? leSqlite(s, sql, colunas, erros, linha) : Leitura::SemLeitor;
    }
    return Leitura::SemLeitor;
}

bool consultaLembravel(Consulta c) {
    // Not sub_sistem: its rows are not tariff data, and no reload is asked when one is added.
    return c == Consulta::Pais || c == Consulta::NumeroEspecial || c == Consulta::GrupoInternacional;
}

// The key of one statement and its values: the value's type counts, since an integer and a text
// of the same digits bind differently. Written into `k`, kept between calls: no string is made per
// call for the usual texts and integers.
void chaveLembrada(Consulta consulta, const QVariantList& valores, QString& k) {
    std::array<char16_t, 24> numero;
    k.clear();
    k += decimal64(int(consulta), numero);
    for (const QVariant& v : valores) {
        k += QChar(0x1f);
        if (v.isNull()) {
            k += QLatin1Char('N');
            continue;
        }
        k += decimal64(v.typeId(), numero);
        k += QLatin1Char(':');
        switch (v.typeId()) {
        case QMetaType::QString:
            k += *static_cast<const QString*>(v.constData());
            break;
        case QMetaType::Int:
            k += decimal64(*static_cast<const int*>(v.constData()), numero);
            break;
        case QMetaType::LongLong:
            k += decimal64(*static_cast<const qlonglong*>(v.constData()), numero);
            break;
        default:
            k += v.toString();
        }
    }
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
    const QString sqlPrefixo =
        QStringLiteral("SELECT pre_prefix, pre_tipo, cid_codigo, pre_degrau, ope_codigo FROM prefixo");
    // Type and length first: no text can run into the next.
    auto juntaValor = [&](uint32_t tipo, QStringView texto) {
        for (uint32_t x : {tipo, uint32_t(texto.size())}) {
            combinacao += QChar(char16_t(x >> 16));
            combinacao += QChar(char16_t(x));
        }
        combinacao += texto;
    };
    auto poeLinha = [&](QStringView chave, auto&& leLinha) {
        auto it = distintas.constFind(combinacao);
        if (it == distintas.constEnd()) {
            QVariantList l = leLinha();
            JuntaCidade(t, l);
            it = distintas.insert(combinacao, uint32_t(indice->linhasPrefixo.size()));
            indice->linhasPrefixo.push_back(LePrefixo(l));
        }
        indice->prefixo.poe(chave, *it);
    };
    // A million rows: read through SQLite's handle, Qt's variants cost twice the rest of the load. On
    // PostgreSQL the whole result in libpq was no faster than Qt's driver: read the Qt way.
    Leitura nativa = leNativo(c, sqlPrefixo, 5, erros, [&](const Celula* cel) {
        if (cel[0].tipo == 0)
            return;
        combinacao.clear();
        for (int k = 1; k < 5; ++k)
            juntaValor(cel[k].tipo, cel[k].texto);
        poeLinha(cel[0].texto, [&] {
            QVariantList l;
            l.reserve(11 + 6);
            for (int k = 0; k < 5; ++k)
                l << variante(cel[k]);
            return l;
        });
    });
    bool certo = nativa == Leitura::Lida;
    if (nativa == Leitura::SemLeitor)
        certo = leTabela(c, sqlPrefixo, 0, erros, [&](const QString& chave, QVariantList& l) {
            combinacao.clear();
            for (int k = 1; k < 5; ++k) {
                const QVariant& v = l.at(k);
                juntaValor(v.isNull() ? 0 : uint32_t(v.typeId()) + 1, v.isNull() ? QString() : v.toString());
            }
            poeLinha(chave, [&] { return l; });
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
    static thread_local QString chave;
    chaveLembrada(consulta, valores, chave);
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
