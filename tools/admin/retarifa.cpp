#include "tools/admin/retarifa.h"

#include "collector/core/carrega_configuracao.h"
#include "collector/records/armazenamento.h"
#include "collector/records/finalizacao.h"
#include "collector/records/monitor.h"
#include "collector/shell/coletor.h"
#include "collector/tariff/carga_tarifacao.h"
#include "platform/aviso.h"
#include "tools/admin/admin.h"

#include <array>
#include <bit>
#include <cmath>
#include <map>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace kolvane::admin {
namespace {

struct Tabela {
    const char* nome;
    CallKind tipo;
};
const Tabela Tabelas[] = {{"LIGORI", CallKind::Originated},
                          {"LIGREC", CallKind::Received},
                          {"LIGNATE", CallKind::Unanswered},
                          {"L_AATEND", CallKind::Identification}};

const char* const NomesClasse[] = {"DDI", "DDD", "DDDC", "CCN",          "CCE",
                                   "CCR", "ESP", "LOC",  "(sem classe)", "ACB"};

struct Linha {
    QVariant endereco; // the row's own address: rowid on SQLite, ctid on PostgreSQL
    QVariant tronco, ramal, ndisc, hora, dura, data, valor, tipo, codigo, opera, codpre, pulsos;
    QDateTime horaLida; // hora and data as read by defeito()
    QDate dataLida;
};

struct Preco {
    double valor = 0;
    int tipo = 8;
    int codpre = 0;
    int pulsos = 0;
};

struct Soma {
    qint64 ligacoes = 0;
    qint64 alteradas = 0;
    double antes = 0;
    double depois = 0;
};

QString valor(double v) {
    return QString::number(v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The value as the archive keeps it (two decimals, through its text). The stored values repeat,
// so the last ones are remembered by their bits.
double duasCasas(double v) {
    struct Lembrado {
        bool cheio = false;
        uint64_t bits = 0;
        double valor = 0;
    };
    static std::array<Lembrado, 4096> lembrados;
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    Lembrado& l = lembrados[(bits * 0x9E3779B97F4A7C15ull) >> 52];
    if (!l.cheio || l.bits != bits) {
        l.cheio = true;
        l.bits = bits;
        l.valor = TextoValor(v).toDouble();
    }
    return l.valor;
}

bool entrada(CallKind k) {
    return k != CallKind::Originated;
}

bool digito(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

int numero(QStringView s) {
    int n = 0;
    for (QChar c : s)
        n = n * 10 + (c.unicode() - u'0');
    return n;
}

// The texts the collector writes ("yyyy-MM-dd" and "yyyy-MM-dd HH:mm:ss") read directly, to the
// same value the general conversion gives; anything else through that conversion.
QDate dataTexto(QStringView s) {
    if (s.size() == 10 && s[4] == QLatin1Char('-') && s[7] == QLatin1Char('-') &&
        std::all_of(s.begin(), s.begin() + 4, digito) && digito(s[5]) && digito(s[6]) && digito(s[8]) &&
        digito(s[9]))
        return QDate(numero(s.mid(0, 4)), numero(s.mid(5, 2)), numero(s.mid(8, 2)));
    return {};
}

QDate leData(const QVariant& v) {
    if (v.typeId() == QMetaType::QString) {
        const QDate d = dataTexto(v.toString());
        if (d.isValid())
            return d;
    }
    return v.toDate();
}

QDateTime leHora(const QVariant& v) {
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        if (s.size() == 19 && (s[10] == QLatin1Char(' ') || s[10] == QLatin1Char('T')) &&
            s[13] == QLatin1Char(':') && s[16] == QLatin1Char(':') && digito(s[11]) && digito(s[12]) &&
            digito(s[14]) && digito(s[15]) && digito(s[17]) && digito(s[18])) {
            const QDate d = dataTexto(QStringView(s).left(10));
            const QTime t(numero(QStringView(s).mid(11, 2)), numero(QStringView(s).mid(14, 2)),
                          numero(QStringView(s).mid(17, 2)));
            if (d.isValid() && t.isValid())
                return QDateTime(d, t);
        }
    }
    return v.toDateTime();
}

bool duracaoLegivel(const QString& d) {
    static const QRegularExpression duracao(QStringLiteral("^\\d\\d:[0-5]\\d:[0-5]\\d$"));
    // The common form without the expression; other digits than ASCII ones still through it.
    if (d.size() == 8 && d[2] == QLatin1Char(':') && d[5] == QLatin1Char(':') && digito(d[0]) &&
        digito(d[1]) && d[3] >= QLatin1Char('0') && d[3] <= QLatin1Char('5') && digito(d[4]) &&
        d[6] >= QLatin1Char('0') && d[6] <= QLatin1Char('5') && digito(d[7]))
        return true;
    return duracao.match(d).hasMatch();
}

// Why a stored row cannot be priced again; empty when it can.
QString defeito(Linha& l) {
    if (l.tronco.isNull() || l.ndisc.isNull())
        return QStringLiteral("tronco ou número nulo");
    l.horaLida = leHora(l.hora);
    if (!l.horaLida.isValid())
        return QStringLiteral("hora ilegível");
    l.dataLida = leData(l.data);
    if (!l.dataLida.isValid())
        return QStringLiteral("data ilegível");
    if (!duracaoLegivel(l.dura.toString()))
        return QStringLiteral("duração ilegível");
    // A number read as a number is readable; a text goes through its conversion.
    const int tipoValor = l.valor.typeId();
    bool ok =
        tipoValor == QMetaType::Double || tipoValor == QMetaType::Int || tipoValor == QMetaType::LongLong;
    if (!ok)
        l.valor.toString().toDouble(&ok);
    if (!l.valor.isNull() && !ok)
        return QStringLiteral("valor ilegível");
    return {};
}

// The price of a stored call as the collector's finishing gives it.
Preco precifica(Coletor& c, const Linha& l, CallKind kind) {
    LigacaoGuardada g;
    g.kind = kind;
    g.tronco = l.tronco.toString();
    g.ramal = l.ramal.toString();
    g.ndisc = l.ndisc.toString();
    g.data = l.dataLida;
    const QTime h = l.horaLida.time();
    const char16_t hora[8] = {char16_t(u'0' + h.hour() / 10),   char16_t(u'0' + h.hour() % 10),   u':',
                              char16_t(u'0' + h.minute() / 10), char16_t(u'0' + h.minute() % 10), u':',
                              char16_t(u'0' + h.second() / 10), char16_t(u'0' + h.second() % 10)};
    g.hora = QString(reinterpret_cast<const QChar*>(hora), 8);
    g.dura = l.dura.toString();
    g.opera = l.opera.toString();
    bool ok = false;
    const int codigo = l.codigo.toString().trimmed().toInt(&ok);
    if (entrada(kind) && ok)
        g.categoria = uint8_t(codigo);
    const PrecoLigacao p = PrecificaGuardada(c, g);
    return Preco{p.valor, p.tipo, p.codpre, p.pulsos};
}

bool leDia(Coletor& c, const char* tabela, const QDate& dia, std::vector<Linha>* linhas, QString* erro) {
    const bool pg = c.db.motor(Base::Bilhetes) == MotorBanco::PostgreSQL;
    QSqlQuery q = c.db.consulta(
        Base::Bilhetes,
        QStringLiteral(
            "SELECT %1, tronco, ramal, ndisc, hora, dura, data, valor, tipo, codigo, opera, codpre, pulsos "
            "FROM %2 WHERE data = ?")
            .arg(pg ? QStringLiteral("CAST(ctid AS TEXT)") : QStringLiteral("rowid"), QLatin1String(tabela)),
        {dia});
    if (q.lastError().isValid()) {
        *erro = q.lastError().text();
        return false;
    }
    linhas->clear();
    while (q.next()) {
        Linha l;
        QVariant* campos[] = {&l.endereco, &l.tronco, &l.ramal,  &l.ndisc, &l.hora,   &l.dura,  &l.data,
                              &l.valor,    &l.tipo,   &l.codigo, &l.opera, &l.codpre, &l.pulsos};
        for (int k = 0; k < 13; ++k)
            *campos[k] = q.value(k);
        linhas->push_back(std::move(l));
    }
    return true;
}

// Rows per statement on PostgreSQL: one round trip for many rows, well within the parameter limit.
constexpr size_t PorLote = 1000;

// Writes the new prices of one day's rows of `tabela` inside the caller's transaction; false with
// *erro when a statement fails or a row is no longer where it was read.
// A row address as PostgreSQL writes a tid: "(block,offset)".
bool enderecoPostgres(const QString& e) {
    const qsizetype virgula = e.indexOf(QLatin1Char(','));
    if (e.size() < 5 || e.front() != QLatin1Char('(') || e.back() != QLatin1Char(')') || virgula < 2 ||
        virgula > e.size() - 3)
        return false;
    for (qsizetype i = 1; i + 1 < e.size(); ++i)
        if (i != virgula && !digito(e[i]))
            return false;
    return true;
}

bool grava(QSqlDatabase db, const char* tabela, bool pg,
           const std::vector<std::pair<const Linha*, Preco>>& mudancas, QString* erro) {
    QSqlQuery q(db);
    auto falha = [&] {
        *erro = q.lastError().isValid() ? q.lastError().text()
                                        : QStringLiteral("uma linha mudou durante a gravação");
        return false;
    };
    auto valorInvalido = [&] {
        *erro = QStringLiteral("valor inválido");
        return false;
    };
    // A round trip per row is the cost on a server, and the driver's binding of every value the
    // larger part of it on SQLite: the rows go by the thousand, joined on their addresses (a TID
    // scan or a rowid look-up per row).
    if (pg) {
        // Five arrays bound to one statement prepared for the day: the server parses it once.
        if (!q.prepare(
                QStringLiteral("UPDATE %1 AS t SET valor = v.valor, tipo = v.tipo, codpre = v.codpre, "
                               "pulsos = v.pulsos FROM unnest(CAST(? AS tid[]), CAST(? AS DOUBLE "
                               "PRECISION[]), CAST(? AS SMALLINT[]), CAST(? AS INTEGER[]), CAST(? AS "
                               "INTEGER[])) AS v(endereco, valor, tipo, codpre, pulsos) WHERE t.ctid = "
                               "v.endereco")
                    .arg(QLatin1String(tabela))))
            return falha();
        std::array<QString, 5> listas;
        for (size_t i = 0; i < mudancas.size(); i += PorLote) {
            const size_t n = std::min(PorLote, mudancas.size() - i);
            for (QString& l : listas)
                l = QStringLiteral("{");
            for (size_t k = 0; k < n; ++k) {
                const auto& [l, p] = mudancas[i + k];
                const QString endereco = l->endereco.toString();
                if (!enderecoPostgres(endereco)) {
                    *erro = QStringLiteral("endereço de linha inesperado: %1").arg(endereco.left(40));
                    return false;
                }
                if (!std::isfinite(p.valor))
                    return valorInvalido();
                const QString separador = k ? QStringLiteral(",") : QString();
                listas[0] += separador + QLatin1Char('"') + endereco + QLatin1Char('"');
                listas[1] += separador + QString::number(p.valor, 'g', 17);
                listas[2] += separador + QString::number(p.tipo);
                listas[3] += separador + QString::number(p.codpre);
                listas[4] += separador + QString::number(p.pulsos);
            }
            for (int k = 0; k < 5; ++k)
                q.bindValue(k, listas[size_t(k)] + QLatin1Char('}'));
            if (!q.exec() || q.numRowsAffected() != int(n))
                return falha();
        }
        return true;
    }
    // SQLite has no arrays: the values are written into the statement, numbers this program
    // formats and row numbers the database gave, so nothing outside reaches the text.
    QString sql;
    for (size_t i = 0; i < mudancas.size(); i += PorLote) {
        const size_t n = std::min(PorLote, mudancas.size() - i);
        sql = QStringLiteral("UPDATE %1 AS t SET valor = v.valor, tipo = v.tipo, codpre = v.codpre, pulsos = "
                             "v.pulsos FROM (SELECT column1 AS endereco, column2 AS valor, column3 AS tipo, "
                             "column4 AS codpre, column5 AS pulsos FROM (VALUES ")
                  .arg(QLatin1String(tabela));
        for (size_t k = 0; k < n; ++k) {
            const auto& [l, p] = mudancas[i + k];
            bool certo = false;
            const qint64 endereco = l->endereco.toLongLong(&certo);
            if (!certo) {
                *erro =
                    QStringLiteral("endereço de linha inesperado: %1").arg(l->endereco.toString().left(40));
                return false;
            }
            if (!std::isfinite(p.valor))
                return valorInvalido();
            sql += k ? QStringLiteral(",(") : QStringLiteral("(");
            sql += QString::number(endereco);
            sql += QLatin1Char(',');
            sql += QString::number(p.valor, 'g', 17);
            sql += QLatin1Char(',');
            sql += QString::number(p.tipo);
            sql += QLatin1Char(',');
            sql += QString::number(p.codpre);
            sql += QLatin1Char(',');
            sql += QString::number(p.pulsos);
            sql += QLatin1Char(')');
        }
        sql += QStringLiteral(")) AS v WHERE t.rowid = v.endereco");
        if (!q.exec(sql) || q.numRowsAffected() != int(n))
            return falha();
    }
    return true;
}

} // namespace

int retarifa(const Opcoes& o, QTextStream& saida, QTextStream& erros) {
    if (!pastaValida(o, erros))
        return 2;
    const QDate de = QDate::fromString(o.de, QStringLiteral("dd/MM/yyyy"));
    const QDate ate = QDate::fromString(o.ate, QStringLiteral("dd/MM/yyyy"));
    if (!de.isValid() || !ate.isValid()) {
        erros << "Erro: informe --de e --ate como dd/mm/aaaa (recebido: '" << o.de << "' e '" << o.ate
              << "').\n";
        return 2;
    }
    if (de > ate) {
        erros << "Erro: a data inicial (" << o.de << ") é posterior à final (" << o.ate << ").\n";
        return 2;
    }

    Coletor c;
    if (!conectaBases(o, c.db, saida, erros))
        return 1;
    AvisosCapturados capturados;
    QStringList& avisos = capturados.textos;
    CarregaConfiguracao(c);
    CarregaListasSigilo(c);
    if (!CarregaTarifacao(c) && !c.tarifa.PlanosExistem) {
        erros << "Erro: não foi possível carregar as tarifas.\n";
        return 1;
    }
    if (!c.tarifa.PlanosExistem) {
        erros << "Erro: não existem planos de tarifas configurados; nada foi alterado.\n";
        return 1;
    }
    // A plan without its library prices every call 0: re-pricing would wipe the stored values.
    QStringList semBiblioteca;
    for (const PlanoTarifa& p : c.tarifa.ListaPlanos)
        if (!p.calculaValor)
            semBiblioteca << p.codOperadora + QLatin1Char('/') + p.codPlano;
    if (!semBiblioteca.isEmpty()) {
        avisos.removeDuplicates();
        for (const QString& a : avisos)
            erros << a << "\n";
        erros << "Erro: plano(s) sem biblioteca de preços: " << semBiblioteca.join(QStringLiteral(", "))
              << "; nada foi alterado.\n";
        return 1;
    }

    const bool pg = c.db.motor(Base::Bilhetes) == MotorBanco::PostgreSQL;
    std::map<int, Soma> porClasse;
    Soma total;
    qint64 ignoradas = 0, diasGravados = 0;
    QStringList exemplosIgnorados;
    QElapsedTimer progresso;
    progresso.start();
    std::vector<Linha> linhas;
    const qint64 dias = de.daysTo(ate) + 1;
    for (QDate dia = de; dia <= ate; dia = dia.addDays(1)) {
        for (const Tabela& t : Tabelas) {
            QString erro;
            if (!leDia(c, t.nome, dia, &linhas, &erro)) {
                erros << "Erro ao ler " << t.nome << " de " << dia.toString(QStringLiteral("dd/MM/yyyy"))
                      << ": " << erro << "\n";
                return 1;
            }
            std::vector<std::pair<const Linha*, Preco>> mudancas;
            for (Linha& l : linhas) {
                const QString porque = defeito(l);
                if (!porque.isEmpty()) {
                    ++ignoradas;
                    if (exemplosIgnorados.size() < 5)
                        exemplosIgnorados << QStringLiteral("%1 de %2: %3")
                                                 .arg(QLatin1String(t.nome),
                                                      dia.toString(QStringLiteral("dd/MM/yyyy")), porque);
                    continue;
                }
                const Preco antes{duasCasas(l.valor.toDouble()), l.tipo.toInt(), l.codpre.toInt(),
                                  l.pulsos.toInt()};
                // Stored as not priced (class 8, value 0): the exchange may have marked it free.
                const bool naoTarifada =
                    t.tipo == CallKind::Originated && antes.tipo == 8 && antes.valor == 0.0;
                const Preco depois = naoTarifada ? antes : precifica(c, l, t.tipo);
                const bool mudou = depois.valor != antes.valor || depois.tipo != antes.tipo ||
                                   depois.codpre != antes.codpre || depois.pulsos != antes.pulsos;
                Soma& s = porClasse[std::clamp(depois.tipo, 0, 9)];
                for (Soma* x : {&s, &total}) {
                    ++x->ligacoes;
                    x->antes += antes.valor;
                    x->depois += depois.valor;
                    x->alteradas += mudou;
                }
                if (mudou)
                    mudancas.emplace_back(&l, depois);
            }
            if (o.aplicar && !mudancas.empty()) {
                Transacao tr(c.db, Base::Bilhetes);
                const bool certo = grava(c.db.conexao(Base::Bilhetes), t.nome, pg, mudancas, &erro);
                if (!certo)
                    tr.desfaz();
                if (!certo || !tr.confirma(&erro)) {
                    erros << "Erro ao gravar " << t.nome << " de "
                          << dia.toString(QStringLiteral("dd/MM/yyyy")) << " (nada deste dia foi gravado; "
                          << diasGravados << " dia(s) e tabela(s) anteriores ficaram gravados): " << erro
                          << "\n";
                    return 1;
                }
                ++diasGravados;
            }
        }
        if (progresso.elapsed() >= 1000) {
            progresso.restart();
            erros << "Progresso: " << dia.toString(QStringLiteral("dd/MM/yyyy")) << " (" << de.daysTo(dia) + 1
                  << " de " << dias << " dias), " << total.ligacoes << " ligações lidas\n";
            erros.flush();
        }
    }

    saida << "Período: " << de.toString(QStringLiteral("dd/MM/yyyy")) << " a "
          << ate.toString(QStringLiteral("dd/MM/yyyy"))
          << (o.aplicar ? " (valores gravados)" : " (simulação: nada foi gravado; use --aplicar)") << "\n";
    if (total.ligacoes == 0 && ignoradas == 0) {
        saida << "Nenhuma ligação no período.\n";
        return 0;
    }
    saida << "Ligações lidas: " << total.ligacoes + ignoradas << "; alteradas: " << total.alteradas
          << "; ignoradas: " << ignoradas << "\n";
    for (const QString& e : exemplosIgnorados)
        saida << "  ignorada: " << e << "\n";
    saida << "Total antes: " << valor(total.antes) << "; depois: " << valor(total.depois) << "\n";
    // Columns aligned, not separated by commas: the values have decimal commas of their own.
    auto linhaClasse = [&](const QString& nome, const QString& n, const QString& alt, const QString& a,
                           const QString& d) {
        saida << "  " << nome.leftJustified(13) << n.rightJustified(9) << alt.rightJustified(11)
              << a.rightJustified(12) << d.rightJustified(12) << "\n";
    };
    saida << "Por classe:\n";
    linhaClasse(QStringLiteral("classe"), QStringLiteral("ligações"), QStringLiteral("alteradas"),
                QStringLiteral("antes"), QStringLiteral("depois"));
    for (const auto& [classe, s] : porClasse)
        linhaClasse(QString::fromUtf8(NomesClasse[classe]), QString::number(s.ligacoes),
                    QString::number(s.alteradas), valor(s.antes), valor(s.depois));
    return 0;
}

} // namespace kolvane::admin
