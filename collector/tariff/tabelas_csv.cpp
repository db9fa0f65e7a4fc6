/*
 * Moves tariff tables between CSV files and the database, driven by one description per table: its
 * columns, its key and the tables it refers to. An import reads the file twice: the first pass
 * checks the header, values, references and repeated keys and notes the refused lines, and the
 * second writes the remaining rows in one transaction. Both passes use the same reader and
 * converter, so a line number means the same record in each. An export writes blanks and quotes in
 * the form the import reads back, and a separate check counts rows left pointing at keys a table
 * lacks.
 */
#include "collector/tariff/tabelas_csv.h"

#include "platform/banco_dados.h"

#include <cmath>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSaveFile>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <unordered_map>

namespace kolvane {
namespace {

using T = TipoCampo;

// The size 0 has no effect here: converte looks at tamanho only for a text.
CampoCsv inteiro(const char* n, bool obrig = false) {
    return {n, T::Inteiro, 0, obrig};
}
CampoCsv texto(const char* n, int tamanho, bool obrig = false) {
    return {n, T::Texto, tamanho, obrig};
}
// A flag is never mandatory: left blank it is stored as NULL, not as 0.
CampoCsv sinal(const char* n) {
    return {n, T::Sinal, 0, false};
}
CampoCsv data(const char* n, bool obrig = false) {
    return {n, T::Data, 0, obrig};
}

// Column lists shared by the descriptions below, as a table's own key and as either side of a
// reference. They are built during static initialisation, so TabelasCsv must not be called from
// another file's static initialiser, which could run before them.
const QStringList Operadora{QStringLiteral("ope_codigo")};
const QStringList Cidade{QStringLiteral("cid_codigo")};
const QStringList Pais{QStringLiteral("pai_codigo")};
const QStringList Plano{QStringLiteral("ope_codigo"), QStringLiteral("plt_codigo")};

// A table described here comes before those that refer to it. ArquivosCsvDaPasta keeps this order,
// so files imported in sequence find their targets loaded. Every key column is mandatory, which
// lets ImportaCsv find old rows with plain `= ?` tests, since NULL never matches those. A column
// named in a key or a reference must also be among the table's fields, because juntaColunas uses
// its index without a test.
std::vector<TabelaCsv> monta() {
    std::vector<TabelaCsv> t;
    t.push_back(
        {"operadora",
         {texto("ope_codigo", 2, true), texto("ope_sigla", 20), texto("ope_descri", 40), sinal("ope_fixo")},
         Operadora,
         {}});
    t.push_back({"cidade",
                 {inteiro("cid_codigo", true), texto("cid_descri", 40), texto("ddd_codigo", 4),
                  texto("cid_area", 20), texto("uf_codigo", 2), texto("setor", 2), sinal("cid_capital")},
                 Cidade,
                 {}});
    t.push_back({"pais", {inteiro("pai_codigo", true), texto("pai_descri", 40)}, Pais, {}});
    t.push_back({"planotar",
                 {texto("ope_codigo", 2, true), inteiro("plt_codigo", true), texto("plt_descri", 40),
                  sinal("plt_estado"), sinal("plt_habili"), sinal("plt_celular"), sinal("plt_basico"),
                  data("plt_inivig"), data("plt_ativac"), data("plt_fimvig"), sinal("plt_descon"),
                  texto("plt_nomdll", 255)},
                 Plano,
                 {{Operadora, "operadora", Operadora}}});
    // plt_codigo is a text here and a number in planotar, and the two are compared as texts: plan
    // 7 is matched by "7" but not by "007".
    t.push_back({"optarifa",
                 {texto("ope_codigo", 2, true), texto("plt_codigo", 10, true), inteiro("opt_sequen", true),
                  data("opt_vigen", true), sinal("opt_contro"), texto("opt_descri", 40), inteiro("opt_tipo"),
                  texto("opt_dados", 255)},
                 {QStringLiteral("ope_codigo"), QStringLiteral("plt_codigo"), QStringLiteral("opt_vigen"),
                  QStringLiteral("opt_sequen")},
                 {{Plano, "planotar", Plano}}});
    {
        TabelaCsv p{"percentual",
                    {texto("ope_codigo", 2, true), texto("plt_codigo", 10, true)},
                    Plano,
                    {{Plano, "planotar", Plano}}};
        static const char* const tipos[] = {"per_tipo0", "per_tipo1", "per_tipo2", "per_tipo3", "per_tipo4",
                                            "per_tipo5", "per_tipo6", "per_tipo7", "per_tipo8", "per_tipo9"};
        for (const char* n : tipos)
            p.campos.push_back(texto(n, 10));
        t.push_back(p);
    }
    t.push_back({"prefixo",
                 {texto("pre_prefix", 20, true), texto("pre_tipo", 3), inteiro("cid_codigo", true),
                  texto("pre_degrau", 30), texto("ope_codigo", 2)},
                 {QStringLiteral("pre_prefix")},
                 {{Cidade, "cidade", Cidade}, {Operadora, "operadora", Operadora}}});
    t.push_back(
        {"prefgen",
         {inteiro("pfg_codigo"), texto("pfg_pref", 20, true), texto("pfg_area", 20), texto("pfg_tipo", 3),
          texto("pfg_ddd", 4), texto("uf_codigo", 2), texto("ope_codigo", 2), texto("setor", 2)},
         {QStringLiteral("pfg_pref")},
         {{Operadora, "operadora", Operadora}}});
    t.push_back({"matriz",
                 {texto("mtz_areao", 20, true), texto("mtz_aread", 20, true), texto("mtz_degrau", 30)},
                 {QStringLiteral("mtz_areao"), QStringLiteral("mtz_aread")},
                 {}});
    t.push_back({"conurba",
                 {inteiro("cid_codigo", true), texto("cnb_sigla", 10, true)},
                 {QStringLiteral("cid_codigo"), QStringLiteral("cnb_sigla")},
                 {{Cidade, "cidade", Cidade}}});
    // Both columns are checked against cidade. The second reference pairs columns of different
    // names, loc_codigo with cid_codigo.
    t.push_back({"locais",
                 {inteiro("cid_codigo", true), inteiro("loc_codigo", true)},
                 {QStringLiteral("cid_codigo"), QStringLiteral("loc_codigo")},
                 {{Cidade, "cidade", Cidade}, {{QStringLiteral("loc_codigo")}, "cidade", Cidade}}});
    t.push_back(
        {"feriado", {data("fer_data", true), texto("fer_descri", 40)}, {QStringLiteral("fer_data")}, {}});
    // Operator "00" on a trunk stands for the installation's default carrier.
    t.push_back(
        {"tronco",
         {texto("tro_codigo", 4, true), texto("tro_descri", 40), sinal("tro_celular"), texto("ope_codigo", 2),
          texto("tro_tipo", 2), texto("tro_rotas", 40), sinal("tro_nutilope")},
         {QStringLiteral("tro_codigo")},
         {{Operadora, "operadora", Operadora, {QStringLiteral("00")}}}});
    t.push_back({"excecao", {texto("numero", 20, true)}, {QStringLiteral("numero")}, {}});
    t.push_back({"numesp",
                 {texto("nes_numero", 20, true),
                  inteiro("nes_codigo"),
                  texto("nes_descri", 40),
                  {"nes_valor", T::Real, 0, false},
                  texto("nes_tarifa", 2),
                  sinal("nes_nopera")},
                 {QStringLiteral("nes_numero")},
                 {}});
    t.push_back({"prefixoint",
                 {inteiro("pai_codigo", true), texto("pi_prefixo", 20, true), inteiro("pi_subpref")},
                 {QStringLiteral("pi_prefixo")},
                 {{Pais, "pais", Pais}}});
    // The final `true` is alvoTresDigitos: plan 7 of planotar is looked up as "007", so a file
    // that says "7" here is refused.
    t.push_back({"grupoint",
                 {inteiro("pai_codigo", true), texto("ope_codigo", 2, true), texto("plt_codigo", 3, true),
                  inteiro("gr_tipo", true), texto("gr_ngrupo", 40)},
                 {QStringLiteral("pai_codigo"), QStringLiteral("ope_codigo"), QStringLiteral("plt_codigo"),
                  QStringLiteral("gr_tipo")},
                 {{Pais, "pais", Pais}, {Plano, "planotar", Plano, {}, true}}});
    t.push_back({"filial",
                 {inteiro("fil_codigo", true), texto("fil_descricao", 40), texto("fil_prefixo", 20),
                  texto("fil_faixaini", 20), texto("fil_faixafim", 20)},
                 {QStringLiteral("fil_codigo")},
                 {}});
    t.push_back({"sub_sistem",
                 {inteiro("sub_codigo", true), texto("sub_ramal", 20, true), texto("sub_usuario", 40)},
                 {QStringLiteral("sub_ramal")},
                 {}});
    t.push_back({"generica",
                 {texto("gen_tipo", 2, true), texto("gen_descri", 60, true), texto("gen_bloq", 1)},
                 {QStringLiteral("gen_tipo"), QStringLiteral("gen_descri")},
                 {}});
    // The agenda's numbers; the code of each row is the database's own.
    t.push_back({"telefone",
                 {inteiro("age_codigo", true), texto("tlf_numero", 20, true), texto("tlf_tipo", 10),
                  inteiro("tlf_pref")},
                 {QStringLiteral("age_codigo"), QStringLiteral("tlf_numero")},
                 {{{QStringLiteral("age_codigo")}, "agenda", {QStringLiteral("age_codigo")}}}});
    return t;
}

// ---- reading ----

struct Registro {
    QList<QByteArray> campos;
    // Whether each field was quoted, parallel to campos. It is what tells an empty text from a
    // blank one.
    QList<bool> aspas;
    // The file line on which the record starts. A record with quoted line breaks covers several
    // lines.
    qint64 linha = 0;
    QString defeito; // the line could not be split into fields
};

// RFC 4180 records from a device, a block at a time.
class LeitorCsv {
public:
    // The device is held by reference and read ahead in blocks, so its own position does not show
    // how far the records have got; lidos() does.
    explicit LeitorCsv(QIODevice& d) : d_(d) {}
    qint64 lidos() const { return lidos_; }

    // The next record that is not a blank line; false at the end.
    bool proximo(Registro& r) {
        for (;;) {
            if (!le(r))
                return false;
            // A blank line is a single empty field without quotes; a line holding only `""` is a
            // record. The defect is tested first because a refused record may have no fields, and
            // first() needs one.
            if (!r.defeito.isEmpty() || r.campos.size() > 1 || r.aspas.first() || !r.campos.first().isEmpty())
                return true;
        }
    }

private:
    // The next byte, or -1 at the end. The cast to unsigned char keeps the byte 0xFF at 255, so it
    // is not taken for the end.
    int car() {
        if (pos_ >= buf_.size()) {
            buf_ = d_.read(1 << 16);
            pos_ = 0;
            if (buf_.isEmpty())
                return -1;
        }
        ++lidos_;
        return static_cast<unsigned char>(buf_[pos_++]);
    }
    // Looks at the next byte without consuming it. The buffer is replaced only when it is used up,
    // so a quote or CR that ends one block is still paired with the first byte of the next.
    int espia() {
        if (pos_ >= buf_.size()) {
            buf_ = d_.read(1 << 16);
            pos_ = 0;
            if (buf_.isEmpty())
                return -1;
        }
        return static_cast<unsigned char>(buf_[pos_]);
    }
    // Drops the rest of a broken line so that reading resumes on the next one. Quotes mean nothing
    // here: a line break inside them ends the skip too.
    void pulaLinha() {
        for (int c = car(); c != -1 && c != '\n'; c = car()) {
        }
        ++linha_;
    }

    // Splits one record, byte by byte. entreAspas holds inside the quotes, fechou after the
    // closing quote, and foiAspas until the field is stored. False is returned only when no byte
    // is left; a malformed record returns true with defeito set, so the caller can report its line
    // and go on to the next.
    bool le(Registro& r) {
        r.campos.clear();
        r.aspas.clear();
        r.defeito.clear();
        r.linha = linha_;
        QByteArray campo;
        bool entreAspas = false, foiAspas = false, fechou = false;
        int c = car();
        if (c == -1)
            return false;
        for (;; c = car()) {
            if (entreAspas) {
                // An opening quote that is never closed takes in everything up to the end of the
                // file. The error is reported on the line where the record began, which is where
                // to look for it.
                if (c == -1) {
                    r.defeito = QStringLiteral("aspas abertas e não fechadas até o fim do arquivo");
                    return true;
                }
                if (c == '"') {
                    // Two quotes in a row stand for one in the text, and a single one closes the
                    // field: `"a""b"` gives a"b.
                    if (espia() == '"') {
                        car();
                        campo += '"';
                    } else {
                        entreAspas = false;
                        fechou = true;
                    }
                    continue;
                }
                // The line break stays in the field but still advances the count, so the lines
                // reported for later records match the file.
                if (c == '\n')
                    ++linha_;
                campo += char(c);
                continue;
            }
            // A CR ends the field only before an LF; alone it is ordinary text. The end of the
            // file closes the last record as well, so a final line break is optional, and a last
            // line `a,` gives two fields, the second empty.
            if (c == -1 || c == ',' || c == '\n' || (c == '\r' && espia() == '\n')) {
                if (c == '\r')
                    car();
                r.campos << campo;
                r.aspas << foiAspas;
                campo.clear();
                foiAspas = fechou = false;
                if (c != ',') {
                    if (c != -1)
                        ++linha_;
                    return true;
                }
                continue;
            }
            // Only a comma, a line end or the end of the file may follow a closing quote. Even a
            // space there refuses the record.
            if (fechou) {
                r.defeito = QStringLiteral("texto depois das aspas de fechamento de um campo");
                pulaLinha();
                return true;
            }
            if (c == '"') {
                // Quotes open a field only as its first byte. A text such as 12" must therefore be
                // written as `"12"""`.
                if (!campo.isEmpty()) {
                    r.defeito =
                        QStringLiteral("aspas no meio de um campo (um campo com aspas começa por elas)");
                    pulaLinha();
                    return true;
                }
                entreAspas = foiAspas = true;
                continue;
            }
            campo += char(c);
        }
    }

    QIODevice& d_;
    QByteArray buf_;
    qsizetype pos_ = 0;
    qint64 lidos_ = 0;
    qint64 linha_ = 1;
};

// Bytes below 0x80 read the same in Latin-1 and UTF-8, which lets decodifica skip the decoder for
// plain fields.
bool ascii(const QByteArray& b) {
    for (char c : b)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The field as text; false when its bytes are not UTF-8.
bool decodifica(const QByteArray& b, QString* s) {
    if (ascii(b)) {
        *s = QString::fromLatin1(b);
        return true;
    }
    // Stateless makes a sequence cut short at the end of the field an error, instead of keeping it
    // for a next call.
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *s = d(b);
    return !d.hasError();
}

const char* nomeTipo(TipoCampo t) {
    switch (t) {
    case T::Inteiro:
        return "um número inteiro";
    case T::Real:
        return "um número";
    case T::Data:
        return "uma data aaaa-mm-dd";
    case T::Sinal:
        return "0 ou 1";
    case T::Texto:
        break;
    }
    return "um texto";
}

// The value to bind and its text in keys; false with the reason.
bool converte(const CampoCsv& c, const QString& s, bool aspas, QVariant* valor, QString* chave,
              QString* motivo) {
    const QString nome = QLatin1String(c.nome);
    // An unquoted empty field is NULL for every type. A quoted one is an empty text in a text
    // column and still NULL in the others. The key text is left empty too, which is how ImportaCsv
    // recognises a reference with nothing to check.
    if (s.isEmpty() && (!aspas || c.tipo != T::Texto)) {
        if (c.obrigatorio) {
            *motivo = QStringLiteral("%1: valor obrigatório em branco").arg(nome);
            return false;
        }
        *valor = QVariant();
        chave->clear();
        return true;
    }
    bool ok = true;
    switch (c.tipo) {
    case T::Texto:
        // Spaces alone, or a quoted empty text, do not satisfy a mandatory column. A text that
        // passes is kept as written, with its outer spaces.
        if (c.obrigatorio && s.trimmed().isEmpty()) {
            *motivo = QStringLiteral("%1: valor obrigatório em branco").arg(nome);
            return false;
        }
        // size() counts UTF-16 units, not bytes of the file: "São" is 3 characters although it
        // takes 4 bytes in UTF-8.
        if (c.tamanho > 0 && s.size() > c.tamanho) {
            *motivo = QStringLiteral("%1: '%2' tem %3 caracteres; o máximo é %4")
                          .arg(nome, s)
                          .arg(s.size())
                          .arg(c.tamanho);
            return false;
        }
        // A null text would be bound as NULL: "" is an empty text.
        *valor = s.isNull() ? QStringLiteral("") : s;
        *chave = s;
        return true;
    case T::Inteiro: {
        // The key text is rebuilt from the number, so "007" and "7" both give the key "7" and
        // count as repeated. A number too large for 64 bits fails the conversion and is refused.
        const qlonglong v = s.toLongLong(&ok);
        if (ok) {
            *valor = v;
            *chave = QString::number(v);
        }
        break;
    }
    case T::Real: {
        // A decimal comma is read as a point, so 0,25 and 0.25 are the same value. With a
        // thousands separator, 1.234,50 becomes 1.234.50 and is refused.
        QString t = s;
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        const double v = t.toDouble(&ok);
        ok = ok && std::isfinite(v);
        if (ok) {
            *valor = v;
            *chave = QString::number(v, 'g', QLocale::FloatingPointShortest);
        }
        break;
    }
    case T::Data: {
        const QDate d = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
        ok = d.isValid();
        if (ok) {
            *valor = d;
            *chave = d.toString(Qt::ISODate);
        }
        break;
    }
    case T::Sinal:
        ok = s == QLatin1String("0") || s == QLatin1String("1");
        if (ok) {
            *valor = s.toInt();
            *chave = s;
        }
        break;
    }
    if (!ok)
        *motivo = QStringLiteral("%1: '%2' não é %3").arg(nome, s, QString::fromUtf8(nomeTipo(c.tipo)));
    return ok;
}

// Joins the parts of a compound key. Without a separator the pairs ("1", "23") and ("12", "3")
// would both give "123" and be taken for the same key.
const QChar Separador(0x1f);

// Case is ignored, so a header in capitals is accepted. Only cabecalho tests for -1; the other
// callers pass names from the table's own description.
int indiceCampo(const TabelaCsv& t, const QString& nome) {
    for (size_t i = 0; i < t.campos.size(); ++i)
        if (nome.compare(QLatin1String(t.campos[i].nome), Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// The keys a reference may point at, read from the database.
bool chavesAlvo(BancoDados& banco, const ReferenciaCsv& r, QSet<QString>* chaves, QString* erro) {
    // The texts built here are compared with those converte makes from the file, so both must
    // write a value the same way. A change to the form of either breaks every reference check that
    // uses it.
    QSqlQuery q = banco.consulta(Base::Dados,
                                 QStringLiteral("SELECT %1 FROM %2")
                                     .arg(r.colunasAlvo.join(QStringLiteral(", ")), QLatin1String(r.tabela)));
    if (q.lastError().isValid()) {
        *erro = QStringLiteral("não foi possível ler a tabela %1: %2")
                    .arg(QLatin1String(r.tabela), q.lastError().text());
        return false;
    }
    const int n = int(r.colunasAlvo.size());
    while (q.next()) {
        QStringList partes;
        for (int i = 0; i < n; ++i) {
            const QVariant v = q.value(i);
            // Only the last column is padded: the pair (21, 7) gives "21" and "007". Elsewhere a
            // number that arrives as a double is written without decimals, so 12.0 gives "12".
            if (r.alvoTresDigitos && i == n - 1)
                partes << QStringLiteral("%1").arg(v.toLongLong(), 3, 10, QLatin1Char('0'));
            else if (v.typeId() == QMetaType::Double)
                partes << QString::number(v.toLongLong());
            else
                partes << v.toString();
        }
        chaves->insert(partes.join(Separador));
    }
    return true;
}

QString listaCampos(const TabelaCsv& t) {
    QStringList l;
    for (const CampoCsv& c : t.campos)
        l << QLatin1String(c.nome);
    return l.join(QLatin1Char(','));
}

struct Verificacao {
    QList<int> posicao;        // header position of each column of the table
    std::vector<qint64> ruins; // lines refused, in file order
};

// Every refused row is counted and its line kept, because the second pass must skip them all. Only
// the first MaxErrosListados are listed with their reason, which bounds the report for a file that
// is wrong throughout.
void anota(ResultadoImportacao& r, Verificacao* v, qint64 linha, const QString& motivo) {
    ++r.ruins;
    if (v)
        v->ruins.push_back(linha);
    if (r.erros.size() < MaxErrosListados)
        r.erros.append({linha, motivo});
}

// The header: every column of the table once, in any order.
bool cabecalho(const TabelaCsv& t, const Registro& reg, Verificacao& v, ResultadoImportacao& r) {
    // A bad header ends the import before any row is read. It always returns false, so each check
    // below can refuse in one statement.
    const auto recusa = [&](const QString& m) {
        r.erro = QStringLiteral("cabeçalho inválido");
        r.erros.append({reg.linha, m});
        return false;
    };
    if (!reg.defeito.isEmpty())
        return recusa(reg.defeito);
    // posicao goes from the table's column to its place in the file: if ope_sigla comes first in
    // the file, posicao[1] of operadora is 0. The initial -1 marks a column not seen yet, which
    // exposes a repeated name inside the loop and a missing one after it.
    v.posicao = QList<int>(qsizetype(t.campos.size()), -1);
    for (int i = 0; i < reg.campos.size(); ++i) {
        QString nome;
        if (!decodifica(reg.campos[i], &nome))
            return recusa(QStringLiteral("o arquivo não está em UTF-8 (salve-o como UTF-8)"));
        // A byte-order mark left at the start of the text would become part of the first column's
        // name and make it unknown.
        if (i == 0 && nome.startsWith(QChar(0xfeff)))
            nome.remove(0, 1);
        nome = nome.trimmed();
        const int k = indiceCampo(t, nome);
        if (k < 0)
            return recusa(QStringLiteral("coluna desconhecida '%1'; as colunas de %2 são: %3")
                              .arg(nome, QLatin1String(t.nome), listaCampos(t)));
        if (v.posicao[k] >= 0)
            return recusa(QStringLiteral("coluna repetida '%1'").arg(nome));
        v.posicao[k] = i;
    }
    QStringList faltam;
    for (size_t k = 0; k < t.campos.size(); ++k)
        if (v.posicao[qsizetype(k)] < 0)
            faltam << QLatin1String(t.campos[k].nome);
    if (!faltam.isEmpty())
        return recusa(QStringLiteral("falta(m) a(s) coluna(s) %1; as colunas de %2 são: %3")
                          .arg(faltam.join(QStringLiteral(", ")), QLatin1String(t.nome), listaCampos(t)));
    return true;
}

// The row's values in the table's column order; false with the reason.
bool valoresDe(const TabelaCsv& t, const Verificacao& v, const Registro& reg, QVariantList* valores,
               QStringList* chaves, QString* motivo) {
    if (!reg.defeito.isEmpty()) {
        *motivo = reg.defeito;
        return false;
    }
    // cabecalho accepts each column once and no others, so posicao is exactly as long as the
    // header. This test is what keeps the indexing of campos and aspas below in range.
    if (reg.campos.size() != v.posicao.size()) {
        *motivo =
            QStringLiteral("%1 campo(s); o cabeçalho tem %2").arg(reg.campos.size()).arg(v.posicao.size());
        return false;
    }
    valores->clear();
    chaves->clear();
    // Value errors are gathered, so one message names every bad column of the row; bytes that are
    // not UTF-8 end it at once. A refused field still adds its entry to both lists, which keeps
    // them aligned with the table's columns.
    QStringList motivos;
    for (size_t k = 0; k < t.campos.size(); ++k) {
        const int p = v.posicao[qsizetype(k)];
        QString s, chave, m;
        QVariant valor;
        if (!decodifica(reg.campos[p], &s)) {
            *motivo = QStringLiteral("%1: bytes que não são UTF-8 (salve o arquivo como UTF-8)")
                          .arg(QLatin1String(t.campos[k].nome));
            return false;
        }
        if (!converte(t.campos[k], s, reg.aspas[p], &valor, &chave, &m))
            motivos << m;
        *valores << valor;
        *chaves << chave;
    }
    if (!motivos.isEmpty()) {
        *motivo = motivos.join(QStringLiteral("; "));
        return false;
    }
    return true;
}

// The parts follow the order of `nomes`, not that of the table. For a reference this must be the
// order of colunasAlvo, since the result is looked up among the texts of chavesAlvo.
QString juntaColunas(const TabelaCsv& t, const QStringList& nomes, const QStringList& chaves) {
    QStringList partes;
    for (const QString& n : nomes)
        partes << chaves.at(indiceCampo(t, n));
    return partes.join(Separador);
}

// The readable form of a key, for messages only: ope_codigo=21, plt_codigo=7.
QString mostraChave(const TabelaCsv& t, const QStringList& nomes, const QStringList& chaves) {
    QStringList partes;
    for (const QString& n : nomes)
        partes << n + QLatin1Char('=') + chaves.at(indiceCampo(t, n));
    return partes.join(QStringLiteral(", "));
}

// One statement for several rows, its placeholders in the order of the table's columns. Two rows
// of pais give INSERT INTO pais (pai_codigo, pai_descri) VALUES (?, ?), (?, ?).
QString insercao(const TabelaCsv& t, int linhas) {
    QStringList tupla;
    for (size_t i = 0; i < t.campos.size(); ++i)
        tupla << QStringLiteral("?");
    const QString uma = QLatin1Char('(') + tupla.join(QStringLiteral(", ")) + QLatin1Char(')');
    QStringList todas;
    for (int i = 0; i < linhas; ++i)
        todas << uma;
    QStringList nomes;
    for (const CampoCsv& c : t.campos)
        nomes << QLatin1String(c.nome);
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(QLatin1String(t.nome), nomes.join(QStringLiteral(", ")), todas.join(QStringLiteral(", ")));
}

// The widest tables here have 12 columns, so a full batch binds at most 768 values. A wider table
// or a larger batch must still fit the database's limit on parameters per statement.
constexpr int LinhasPorInsercao = 64;

} // namespace

// Built on the first call and kept until the program ends, so the pointers TabelaCsvPorNome
// returns stay valid.
const std::vector<TabelaCsv>& TabelasCsv() {
    static const std::vector<TabelaCsv> tabelas = monta();
    return tabelas;
}

// Null for a name not described here, so the caller must test the result. Case is ignored.
const TabelaCsv* TabelaCsvPorNome(const QString& nome) {
    for (const TabelaCsv& t : TabelasCsv())
        if (nome.compare(QLatin1String(t.nome), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Goes through the described tables and not through the folder's listing. Other files are ignored,
// tables without a file are skipped, and the result is in loading order.
QStringList ArquivosCsvDaPasta(const QString& pasta) {
    QStringList l;
    const QDir d(pasta);
    for (const TabelaCsv& t : TabelasCsv()) {
        const QString a = d.filePath(QLatin1String(t.nome) + QStringLiteral(".csv"));
        if (QFileInfo(a).isFile())
            l << a;
    }
    return l;
}

// gravou becomes true only after the commit, so it, and not an empty list of errors, tells whether
// the table changed. With ignoraErros the refused rows stay in `ruins` and `erros` although the
// others are written.
ResultadoImportacao ImportaCsv(BancoDados& banco, const TabelaCsv& t, const QString& arquivo,
                               ModoImportacao modo, bool ignoraErros, const ProgressoCsv& progresso) {
    ResultadoImportacao r;
    const QString tabela = QLatin1String(t.nome);
    if (!banco.existeTabela(Base::Dados, tabela)) {
        r.erro = QStringLiteral("a tabela %1 não existe no banco (rode kolvane-admin init)").arg(tabela);
        return r;
    }
    // Of the three modes, this one alone refuses a table that already has rows. It is settled
    // before the file is opened, so a large file is not checked for nothing.
    if (modo == ModoImportacao::Vazia) {
        QSqlQuery q = banco.consulta(Base::Dados, QStringLiteral("SELECT COUNT(*) FROM %1").arg(tabela));
        const qint64 n = q.next() ? q.value(0).toLongLong() : 0;
        if (n > 0) {
            r.erro = QStringLiteral("a tabela %1 já tem %2 linha(s): use --substitui (troca todas) ou "
                                    "--acrescenta (mantém as outras, troca as de mesma chave)")
                         .arg(tabela)
                         .arg(n);
            return r;
        }
    }
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) {
        r.erro = QStringLiteral("não foi possível abrir %1: %2").arg(arquivo, f.errorString());
        return r;
    }
    const qint64 tamanho = f.size();

    // First pass: every row checked, nothing written.
    std::vector<QSet<QString>> alvos(t.referencias.size());
    // The keys of the referenced tables are read once, before the rows, so checking a row costs a
    // look-up in a set and not a query.
    for (size_t i = 0; i < t.referencias.size(); ++i)
        if (!chavesAlvo(banco, t.referencias[i], &alvos[i], &r.erro))
            return r;
    Verificacao v;
    Registro reg;
    {
        LeitorCsv leitor(f);
        if (!leitor.proximo(reg)) {
            r.erro = QStringLiteral("arquivo vazio: falta o cabeçalho (%1)").arg(listaCampos(t));
            r.erros.append({1, r.erro});
            return r;
        }
        if (!cabecalho(t, reg, v, r))
            return r;
        // Each key with the line where it first appeared. A row refused for its values or a
        // reference is not entered, so a later row with the same key can still be accepted.
        std::unordered_map<std::string, qint64> vistas;
        QVariantList valores;
        QStringList chaves;
        while (leitor.proximo(reg)) {
            ++r.linhas;
            if (progresso && r.linhas % 8192 == 0)
                progresso(QStringLiteral("verificando"), leitor.lidos(), tamanho);
            QString motivo;
            if (!valoresDe(t, v, reg, &valores, &chaves, &motivo)) {
                anota(r, &v, reg.linha, motivo);
                continue;
            }
            // Stops at the first reference that fails, so a row reports one missing target even
            // when several are missing.
            for (size_t i = 0; i < t.referencias.size() && motivo.isEmpty(); ++i) {
                const ReferenciaCsv& ref = t.referencias[i];
                const QString k = juntaColunas(t, ref.colunas, chaves);
                bool vazio = false;
                // One blank column leaves the whole reference unchecked. Otherwise the key must be
                // in the target table or among `livres`, as "00" is for a trunk's ope_codigo.
                for (const QString& c : ref.colunas)
                    vazio |= chaves.at(indiceCampo(t, c)).isEmpty();
                if (vazio || ref.livres.contains(k) || alvos[i].contains(k))
                    continue;
                motivo = QStringLiteral("%1 não existe na tabela %2")
                             .arg(mostraChave(t, ref.colunas, chaves), QLatin1String(ref.tabela));
            }
            if (motivo.isEmpty()) {
                const QByteArray k = juntaColunas(t, t.chave, chaves).toUtf8();
                const auto [it, nova] =
                    vistas.try_emplace(std::string(k.constData(), size_t(k.size())), reg.linha);
                // The first row with a key stands and the later ones are refused, with the line of
                // the first in the message.
                if (!nova)
                    motivo = QStringLiteral("chave repetida (%1), já na linha %2")
                                 .arg(mostraChave(t, t.chave, chaves))
                                 .arg(it->second);
            }
            if (!motivo.isEmpty())
                anota(r, &v, reg.linha, motivo);
        }
        if (progresso)
            progresso(QStringLiteral("verificando"), tamanho, tamanho);
    }
    // Without ignoraErros a single bad row stops the import here, before the transaction opens, so
    // the table is left as it was.
    if (r.ruins > 0 && !ignoraErros) {
        r.erro = QStringLiteral("%1 linha(s) com erro; nada foi gravado").arg(r.ruins);
        return r;
    }

    // Second pass: the good rows, in one transaction.
    f.seek(0);
    LeitorCsv leitor(f);
    leitor.proximo(reg);
    Transacao tr(banco, Base::Dados);
    QString erro;
    // The old rows are deleted inside the transaction that inserts the new ones, so both changes
    // take effect together at confirma.
    if (modo == ModoImportacao::Substitui &&
        !tr.executa(QStringLiteral("DELETE FROM %1").arg(tabela), {}, &erro)) {
        r.erro = erro;
        return r;
    }
    QSqlDatabase db = banco.conexao(Base::Dados);
    QSqlQuery cheia(db), apaga(db);
    // The error text is taken before the rollback, and the result is returned so that each failing
    // step can leave with one statement.
    const auto falha = [&](const QSqlQuery& q) {
        r.erro = QStringLiteral("erro ao gravar em %1: %2").arg(tabela, q.lastError().text());
        tr.desfaz();
        return r;
    };
    if (!cheia.prepare(insercao(t, LinhasPorInsercao)))
        return falha(cheia);
    // One statement, prepared once, deletes the row with a given key. Its placeholders follow the
    // order of t.chave, as must the values bound to it below.
    if (modo == ModoImportacao::Acrescenta) {
        QStringList cond;
        for (const QString& c : t.chave)
            cond << c + QStringLiteral(" = ?");
        if (!apaga.prepare(
                QStringLiteral("DELETE FROM %1 WHERE %2").arg(tabela, cond.join(QStringLiteral(" AND ")))))
            return falha(apaga);
    }
    const qint64 boas = r.linhas - r.ruins;
    // `lote` is flat: the values of one row after those of another, in column order, just as the
    // placeholders of insercao expect them.
    QVariantList lote, valores;
    QStringList chaves;
    int noLote = 0;
    size_t proximaRuim = 0;
    // q must have been prepared for exactly noLote rows: `cheia` serves full batches of 64, and
    // any other number needs a statement of its own. The batch is emptied here, so the caller goes
    // straight on to the next row.
    const auto grava = [&](QSqlQuery& q) {
        for (const QVariant& x : lote)
            q.addBindValue(BancoDados::valorParametro(x));
        const bool ok = q.exec();
        lote.clear();
        r.gravadas += noLote;
        noLote = 0;
        if (progresso)
            progresso(QStringLiteral("gravando"), r.gravadas, boas);
        return ok;
    };
    while (leitor.proximo(reg)) {
        // The first pass read forwards, so v.ruins is in ascending order and one index moving
        // along it finds every refused line.
        if (proximaRuim < v.ruins.size() && v.ruins[proximaRuim] == reg.linha) {
            ++proximaRuim;
            continue;
        }
        QString motivo;
        if (!valoresDe(t, v, reg, &valores, &chaves, &motivo)) {
            r.erro = QStringLiteral("linha %1 mudou durante a importação").arg(reg.linha);
            return r;
        }
        // The row with the same key goes before the new one is queued. This relies on the first
        // pass refusing repeated keys: the earlier of two equal rows could still be waiting in
        // `lote`, where the deletion would not find it, and both would be inserted.
        if (modo == ModoImportacao::Acrescenta) {
            for (const QString& c : t.chave)
                apaga.addBindValue(BancoDados::valorParametro(valores.at(indiceCampo(t, c))));
            if (!apaga.exec())
                return falha(apaga);
        }
        lote << valores;
        if (++noLote == LinhasPorInsercao && !grava(cheia))
            return falha(cheia);
    }
    // The rows that do not fill a batch: 150 good rows make two batches of 64 and leave 22 for
    // this statement.
    if (noLote > 0) {
        QSqlQuery resto(db);
        if (!resto.prepare(insercao(t, noLote)) || !grava(resto))
            return falha(resto);
    }
    // Rows already sent count for nothing if the commit fails, so gravadas returns to 0.
    if (!tr.confirma(&erro)) {
        r.erro = erro;
        r.gravadas = 0;
        return r;
    }
    r.gravou = true;
    return r;
}

// Warns of rows in other tables whose references to `alvo` have no target, as can happen once its
// rows are replaced. It only reads and counts. A table that does not exist, or a reference whose
// target keys cannot be read, is passed over without a warning.
QStringList ReferenciasOrfas(BancoDados& banco, const TabelaCsv& alvo) {
    QStringList avisos;
    for (const TabelaCsv& t : TabelasCsv()) {
        for (const ReferenciaCsv& ref : t.referencias) {
            if (QLatin1String(ref.tabela) != QLatin1String(alvo.nome) ||
                !banco.existeTabela(Base::Dados, QLatin1String(t.nome)))
                continue;
            QSet<QString> chaves;
            QString erro;
            if (!chavesAlvo(banco, ref, &chaves, &erro))
                continue;
            QSqlQuery q = banco.consulta(
                Base::Dados, QStringLiteral("SELECT %1 FROM %2")
                                 .arg(ref.colunas.join(QStringLiteral(", ")), QLatin1String(t.nome)));
            qint64 orfas = 0;
            while (q.next()) {
                QStringList partes;
                bool vazio = false;
                for (int i = 0; i < ref.colunas.size(); ++i) {
                    // Written as chavesAlvo writes the target's keys, with doubles as whole
                    // numbers, so that equal codes compare equal.
                    const QVariant v = q.value(i);
                    const QString s =
                        v.typeId() == QMetaType::Double ? QString::number(v.toLongLong()) : v.toString();
                    vazio |= v.isNull() || s.isEmpty();
                    partes << s;
                }
                const QString k = partes.join(Separador);
                // Adds 1 for an orphan and 0 otherwise. As in the import, a blank column or a key
                // in `livres` does not count.
                orfas += !vazio && !ref.livres.contains(k) && !chaves.contains(k);
            }
            if (orfas > 0)
                avisos << QStringLiteral("%1 linha(s) de %2: %3 fora da tabela %4")
                              .arg(orfas)
                              .arg(QLatin1String(t.nome), ref.colunas.join(QStringLiteral(", ")),
                                   QLatin1String(alvo.nome));
        }
    }
    return avisos;
}

// Writes the rows in key order, so two exports of the same data can be compared line by line. The
// columns are selected in the order of t.campos, which is why one index serves both the value and
// its type below. Both `linhas` and `erro` may be null.
bool ExportaCsv(BancoDados& banco, const TabelaCsv& t, const QString& arquivo, qint64* linhas,
                QString* erro) {
    QStringList nomes;
    for (const CampoCsv& c : t.campos)
        nomes << QLatin1String(c.nome);
    QSqlQuery q =
        banco.consulta(Base::Dados, QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                        .arg(nomes.join(QStringLiteral(", ")), QLatin1String(t.nome),
                                             t.chave.join(QStringLiteral(", "))));
    if (q.lastError().isValid()) {
        if (erro)
            *erro = QStringLiteral("não foi possível ler %1: %2")
                        .arg(QLatin1String(t.nome), q.lastError().text());
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failure leaves
    // an existing file of that name untouched.
    QSaveFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly)) {
        if (erro)
            *erro = QStringLiteral("não foi possível escrever %1: %2").arg(arquivo, f.errorString());
        return false;
    }
    f.write(nomes.join(QLatin1Char(',')).toUtf8() + '\n');
    qint64 n = 0;
    QStringList campos;
    while (q.next()) {
        campos.clear();
        for (size_t i = 0; i < t.campos.size(); ++i) {
            const QVariant v = q.value(int(i));
            // NULL is written as nothing between the commas, while an empty text is written as
            // `""` further down. converte tells the two apart by the quotes, so each comes back as
            // it was.
            if (v.isNull()) {
                campos << QString();
                continue;
            }
            switch (t.campos[i].tipo) {
            case T::Inteiro:
                campos << (v.typeId() == QMetaType::Double ? QString::number(v.toLongLong()) : v.toString());
                break;
            case T::Real:
                // The shortest text that reads back as the same double, so exporting and importing
                // does not alter a value.
                campos << QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
                break;
            case T::Data: {
                // A stored value that is not a valid date is written as its own text and not
                // dropped. An import of the file would then refuse that row.
                const QDate d = v.toDate();
                campos << (d.isValid() ? d.toString(Qt::ISODate) : v.toString());
                break;
            }
            case T::Sinal:
                campos << QString::number(v.toInt());
                break;
            case T::Texto: {
                QString s = v.toString();
                // Quotes are needed when the text holds a comma, a quote or a line break, with
                // inner quotes doubled: a"b becomes `"a""b"`. An empty text is quoted as well, to
                // differ from NULL.
                if (s.isEmpty() || s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')) ||
                    s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r')))
                    s = QLatin1Char('"') + s.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                        QLatin1Char('"');
                campos << s;
                break;
            }
            }
        }
        f.write(campos.join(QLatin1Char(',')).toUtf8() + '\n');
        ++n;
    }
    // Only here does the new file replace the old one. An error in an earlier write also shows up
    // as a failed commit, which is why the writes above are not tested one by one.
    if (!f.commit()) {
        if (erro)
            *erro = QStringLiteral("não foi possível escrever %1: %2").arg(arquivo, f.errorString());
        return false;
    }
    if (linhas)
        *linhas = n;
    return true;
}

} // namespace kolvane
