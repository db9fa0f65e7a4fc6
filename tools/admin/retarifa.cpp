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
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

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

// Rows per statement on PostgreSQL: one round trip for many rows.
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
    // A round trip per row is the cost on a server: the rows go by the thousand, joined on their
    // addresses (a TID scan per row).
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
    // On SQLite a statement costs no round trip, but the driver's binding of every value does:
    // one statement prepared for the day and table, each row's numbers bound directly.
    const QVariant h = db.driver()->handle();
    sqlite3* conexao = h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0
                           ? *static_cast<sqlite3* const*>(h.constData())
                           : nullptr;
    if (!conexao) {
        *erro = QStringLiteral("conexão SQLite indisponível");
        return false;
    }
    const QByteArray sql = QStringLiteral("UPDATE %1 SET valor = ?1, tipo = ?2, codpre = ?3, pulsos = ?4 "
                                          "WHERE rowid = ?5")
                               .arg(QLatin1String(tabela))
                               .toUtf8();
    sqlite3_stmt* st = nullptr;
    auto falhaSqlite = [&] {
        *erro = QString::fromUtf8(sqlite3_errmsg(conexao));
        sqlite3_finalize(st);
        return false;
    };
    if (sqlite3_prepare_v2(conexao, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        return falhaSqlite();
    for (const auto& [l, p] : mudancas) {
        bool certo = false;
        const qint64 endereco = l->endereco.toLongLong(&certo);
        if (!certo) {
            sqlite3_finalize(st);
            *erro = QStringLiteral("endereço de linha inesperado: %1").arg(l->endereco.toString().left(40));
            return false;
        }
        if (!std::isfinite(p.valor)) {
            sqlite3_finalize(st);
            return valorInvalido();
        }
        sqlite3_bind_double(st, 1, p.valor);
        sqlite3_bind_int(st, 2, p.tipo);
        sqlite3_bind_int(st, 3, p.codpre);
        sqlite3_bind_int(st, 4, p.pulsos);
        sqlite3_bind_int64(st, 5, endereco);
        if (sqlite3_step(st) != SQLITE_DONE)
            return falhaSqlite();
        if (sqlite3_changes(conexao) != 1) {
            sqlite3_finalize(st);
            *erro = QStringLiteral("uma linha mudou durante a gravação");
            return false;
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    return true;
}

struct Exemplo {
    qint64 dia; // Julian day, then the table's place: the order a single pass meets them
    int tabela;
    QString texto;
};

struct Resumo {
    std::map<int, Soma> porClasse;
    Soma total;
    qint64 ignoradas = 0, diasGravados = 0;
    std::vector<Exemplo> exemplos;
};

constexpr size_t MaxExemplos = 5;

// Connects, loads the tariff data as the collector does and refuses data that would price wrong;
// 0 when `c` can price, else the exit code.
int prepara(const Opcoes& o, Coletor& c, QTextStream& saida, QTextStream& erros) {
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
    return 0;
}

// Holds an exclusive flock on `fd` (none for -1) while it lives. SQLite's busy handler sleeps
// between tries and leaves the lock idle meanwhile; the parts of one run wait here instead, woken
// the moment the writer before them is done.
class VezDeGravar {
public:
    explicit VezDeGravar(int fd) : fd_(fd) {
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~VezDeGravar() {
        if (fd_ >= 0)
            ::flock(fd_, LOCK_UN);
    }
    VezDeGravar(const VezDeGravar&) = delete;
    VezDeGravar& operator=(const VezDeGravar&) = delete;

private:
    int fd_;
};

// Prices the days of [de, ate] whose distance from `de` is `parte` modulo `partes` (interleaved,
// so a busy season is shared) and, with `aplicar`, writes each day and table in its own
// transaction. `progresso` is called now and then with the day reached and the calls read.
bool retarifaDias(Coletor& c, const QDate& de, const QDate& ate, int parte, int partes, bool aplicar,
                  Resumo* r, QTextStream& erros, const std::function<void(const QDate&, qint64)>& progresso,
                  int vez = -1) {
    const bool pg = c.db.motor(Base::Bilhetes) == MotorBanco::PostgreSQL;
    QElapsedTimer relogio;
    relogio.start();
    std::vector<Linha> linhas;
    for (QDate dia = de.addDays(parte); dia <= ate; dia = dia.addDays(partes)) {
        for (int t = 0; t < int(std::size(Tabelas)); ++t) {
            const Tabela& tabela = Tabelas[t];
            QString erro;
            if (!leDia(c, tabela.nome, dia, &linhas, &erro)) {
                erros << "Erro ao ler " << tabela.nome << " de " << dia.toString(QStringLiteral("dd/MM/yyyy"))
                      << ": " << erro << "\n";
                return false;
            }
            std::vector<std::pair<const Linha*, Preco>> mudancas;
            for (Linha& l : linhas) {
                const QString porque = defeito(l);
                if (!porque.isEmpty()) {
                    ++r->ignoradas;
                    if (r->exemplos.size() < MaxExemplos)
                        r->exemplos.push_back({dia.toJulianDay(), t,
                                               QStringLiteral("%1 de %2: %3")
                                                   .arg(QLatin1String(tabela.nome),
                                                        dia.toString(QStringLiteral("dd/MM/yyyy")), porque)});
                    continue;
                }
                const Preco antes{duasCasas(l.valor.toDouble()), l.tipo.toInt(), l.codpre.toInt(),
                                  l.pulsos.toInt()};
                // Stored as not priced (class 8, value 0): the exchange may have marked it free.
                const bool naoTarifada =
                    tabela.tipo == CallKind::Originated && antes.tipo == 8 && antes.valor == 0.0;
                const Preco depois = naoTarifada ? antes : precifica(c, l, tabela.tipo);
                const bool mudou = depois.valor != antes.valor || depois.tipo != antes.tipo ||
                                   depois.codpre != antes.codpre || depois.pulsos != antes.pulsos;
                Soma& s = r->porClasse[std::clamp(depois.tipo, 0, 9)];
                for (Soma* x : {&s, &r->total}) {
                    ++x->ligacoes;
                    x->antes += antes.valor;
                    x->depois += depois.valor;
                    x->alteradas += mudou;
                }
                if (mudou)
                    mudancas.emplace_back(&l, depois);
            }
            if (aplicar && !mudancas.empty()) {
                VezDeGravar minhaVez(vez);
                Transacao tr(c.db, Base::Bilhetes);
                const bool certo = grava(c.db.conexao(Base::Bilhetes), tabela.nome, pg, mudancas, &erro);
                if (!certo)
                    tr.desfaz();
                if (!certo || !tr.confirma(&erro)) {
                    erros << "Erro ao gravar " << tabela.nome << " de "
                          << dia.toString(QStringLiteral("dd/MM/yyyy")) << " (nada deste dia foi gravado; "
                          << r->diasGravados << " dia(s) e tabela(s) anteriores ficaram gravados): " << erro
                          << "\n";
                    return false;
                }
                ++r->diasGravados;
            }
        }
        if (relogio.elapsed() >= 500) {
            relogio.restart();
            progresso(dia, r->total.ligacoes + r->ignoradas);
        }
    }
    return true;
}

QString numeroExato(double v) {
    return QString::number(v, 'g', 17);
}

// A part's summary on its standard output, one fact per line, read back by leParte.
void escreveResumo(const Resumo& r, QTextStream& saida) {
    for (const auto& [classe, s] : r.porClasse)
        saida << "C " << classe << ' ' << s.ligacoes << ' ' << s.alteradas << ' ' << numeroExato(s.antes)
              << ' ' << numeroExato(s.depois) << '\n';
    saida << "I " << r.ignoradas << '\n' << "G " << r.diasGravados << '\n';
    for (const Exemplo& e : r.exemplos)
        saida << "E " << e.dia << ' ' << e.tabela << ' ' << e.texto << '\n';
    saida << "FIM\n";
    saida.flush();
}

void soma(Soma& a, const Soma& b) {
    a.ligacoes += b.ligacoes;
    a.alteradas += b.alteradas;
    a.antes += b.antes;
    a.depois += b.depois;
}

// One line of a part into `r`; "P day calls" (progress) into *lidas. False for a line that is
// none of them (the part's own messages go to its standard error, so that is a fault).
bool leLinhaParte(const QString& linha, Resumo* r, qint64* lidas, bool* fim) {
    const QStringList c = linha.split(QLatin1Char(' '));
    const QString& tag = c.front();
    bool ok = true;
    auto n = [&](int i) { return i < c.size() ? c[i].toLongLong(&ok) : (ok = false, 0); };
    auto x = [&](int i) {
        bool certo = false;
        const double v = i < c.size() ? c[i].toDouble(&certo) : 0;
        ok = ok && certo;
        return v;
    };
    if (tag == QLatin1String("P") && c.size() == 3) {
        *lidas = n(2);
    } else if (tag == QLatin1String("C") && c.size() == 6) {
        const int classe = int(n(1));
        Soma s{n(2), n(3), x(4), x(5)};
        if (ok && classe >= 0 && classe <= 9) {
            soma(r->porClasse[classe], s);
            soma(r->total, s);
        }
    } else if (tag == QLatin1String("I") && c.size() == 2) {
        r->ignoradas += n(1);
    } else if (tag == QLatin1String("G") && c.size() == 2) {
        r->diasGravados += n(1);
    } else if (tag == QLatin1String("E") && c.size() >= 4) {
        r->exemplos.push_back({n(1), int(n(2)), linha.section(QLatin1Char(' '), 3)});
    } else if (tag == QLatin1String("FIM") && c.size() == 1) {
        *fim = true;
    } else if (!tag.startsWith(QLatin1String("Banco")) && !tag.startsWith(QLatin1String("Aviso"))) {
        return false;
    }
    return ok;
}

// How many processes price at once: the price libraries take one request at a time per process,
// so the cores are used by processes, not threads.
int partesPara(qint64 dias) {
    int n = int(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u));
    bool ok = false;
    const int pedido = qEnvironmentVariableIntValue("KOLVANE_RETARIFA_PROCESSOS", &ok);
    if (ok && pedido >= 1)
        n = std::min(pedido, 32);
    // Only the real program can start itself again.
    if (QFileInfo(QCoreApplication::applicationFilePath()).fileName() != QLatin1String("kolvane-admin"))
        n = 1;
    return int(std::min<qint64>(n, dias));
}

// Runs the parts as processes and gathers their summaries; false (with the parts' own messages
// already on standard error) when one failed, after the others are stopped: each keeps the days
// and tables it committed.
bool retarifaEmPartes(const Opcoes& o, const QDate& de, const QDate& ate, int partes, Resumo* r,
                      QTextStream& erros) {
    std::vector<std::unique_ptr<QProcess>> processos;
    std::vector<QByteArray> restos(static_cast<size_t>(partes));
    std::vector<qint64> lidas(size_t(partes), 0);
    std::vector<bool> fins(size_t(partes), false);
    for (int i = 0; i < partes; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList a{QStringLiteral("retarifa-parte"),
                      QStringLiteral("--home"),
                      o.home,
                      QStringLiteral("--de"),
                      o.de,
                      QStringLiteral("--ate"),
                      o.ate,
                      QStringLiteral("--parte"),
                      QStringLiteral("%1/%2").arg(i).arg(partes)};
        if (o.aplicar)
            a << QStringLiteral("--aplicar");
        p->start(QCoreApplication::applicationFilePath(), a);
        processos.push_back(std::move(p));
    }
    bool falhou = false;
    QElapsedTimer relogio;
    relogio.start();
    const qint64 dias = de.daysTo(ate) + 1;
    for (;;) {
        bool rodando = false;
        for (int i = 0; i < partes; ++i) {
            QProcess& p = *processos[size_t(i)];
            if (p.state() != QProcess::NotRunning) {
                rodando = true;
                p.waitForReadyRead(20);
            }
            restos[size_t(i)] += p.readAllStandardOutput();
            QByteArray& b = restos[size_t(i)];
            qsizetype fimLinha;
            while ((fimLinha = b.indexOf('\n')) >= 0) {
                bool fim = false;
                if (!leLinhaParte(QString::fromUtf8(b.left(fimLinha)), r, &lidas[size_t(i)], &fim)) {
                    erros << "Erro: resposta inesperada de uma parte: " << QString::fromUtf8(b.left(80))
                          << "\n";
                    falhou = true;
                }
                fins[size_t(i)] = fins[size_t(i)] || fim;
                b.remove(0, fimLinha + 1);
            }
            if (p.state() == QProcess::NotRunning &&
                (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !fins[size_t(i)]) &&
                !falhou) {
                falhou = true;
                if (p.error() == QProcess::FailedToStart)
                    erros << "Erro: não foi possível iniciar uma parte: " << p.errorString() << "\n";
            }
        }
        if (falhou) {
            for (auto& p : processos)
                if (p->state() != QProcess::NotRunning)
                    p->terminate();
            for (auto& p : processos)
                p->waitForFinished(-1);
            erros << "Erro: a retarifação parou; os dias e tabelas já gravados ficaram gravados.\n";
            return false;
        }
        if (!rodando)
            break;
        if (relogio.elapsed() >= 1000) {
            relogio.restart();
            erros << "Progresso: " << std::accumulate(lidas.begin(), lidas.end(), qint64(0))
                  << " ligações lidas de " << dias << " dias, em " << partes << " processos\n";
            erros.flush();
        }
    }
    std::stable_sort(r->exemplos.begin(), r->exemplos.end(), [](const Exemplo& a, const Exemplo& b) {
        return std::tie(a.dia, a.tabela) < std::tie(b.dia, b.tabela);
    });
    if (r->exemplos.size() > MaxExemplos)
        r->exemplos.resize(MaxExemplos);
    return true;
}

struct Periodo {
    QDate de, ate;
};

// The period of the command line, or the exit code of a bad one.
int lePeriodo(const Opcoes& o, Periodo* p, QTextStream& erros) {
    if (!pastaValida(o, erros))
        return 2;
    p->de = QDate::fromString(o.de, QStringLiteral("dd/MM/yyyy"));
    p->ate = QDate::fromString(o.ate, QStringLiteral("dd/MM/yyyy"));
    if (!p->de.isValid() || !p->ate.isValid()) {
        erros << "Erro: informe --de e --ate como dd/mm/aaaa (recebido: '" << o.de << "' e '" << o.ate
              << "').\n";
        return 2;
    }
    if (p->de > p->ate) {
        erros << "Erro: a data inicial (" << o.de << ") é posterior à final (" << o.ate << ").\n";
        return 2;
    }
    return 0;
}

} // namespace

int retarifaParte(const Opcoes& o, QTextStream& saida, QTextStream& erros) {
    Periodo periodo;
    if (const int r = lePeriodo(o, &periodo, erros))
        return r;
    bool ok1 = false, ok2 = false;
    const int parte = o.parte.section(QLatin1Char('/'), 0, 0).toInt(&ok1);
    const int partes = o.parte.section(QLatin1Char('/'), 1, 1).toInt(&ok2);
    if (!ok1 || !ok2 || partes < 1 || parte < 0 || parte >= partes) {
        erros << "Erro: --parte deve ser i/n com 0 <= i < n (recebido: '" << o.parte << "').\n";
        return 2;
    }
    // A part outliving the command that started it would go on writing unseen.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    Coletor c;
    if (const int r = prepara(o, c, saida, erros))
        return r;
    // The parts of one run take SQLite's write lock in turns, queued on a lock file next to the
    // database; a writer from outside still meets the busy timeout.
    int vez = -1;
    if (o.aplicar && c.db.motor(Base::Bilhetes) == MotorBanco::SQLite) {
        const QByteArray arquivo =
            QFile::encodeName(c.db.conexao(Base::Bilhetes).databaseName() + QStringLiteral("-retarifa"));
        vez = ::open(arquivo.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // Checkpoints of the write-ahead log by the other parts may still keep this one waiting.
        c.db.executa(Base::Bilhetes, QStringLiteral("PRAGMA busy_timeout = 600000"));
        if (vez < 0) {
            erros << "Erro: não foi possível abrir " << QFile::decodeName(arquivo) << ": "
                  << QString::fromLocal8Bit(strerror(errno)) << "\n";
            return 1;
        }
    }
    Resumo r;
    const bool certo = retarifaDias(c, periodo.de, periodo.ate, parte, partes, o.aplicar, &r, erros,
                                    [&](const QDate& dia, qint64 lidas) {
                                        saida << "P " << dia.toJulianDay() << ' ' << lidas << '\n';
                                        saida.flush();
                                    });
    if (!certo)
        return 1;
    escreveResumo(r, saida);
    return 0;
}

int retarifa(const Opcoes& o, QTextStream& saida, QTextStream& erros) {
    Periodo periodo;
    if (const int r = lePeriodo(o, &periodo, erros))
        return r;
    const QDate &de = periodo.de, &ate = periodo.ate;
    Coletor c;
    if (const int r = prepara(o, c, saida, erros))
        return r;

    Resumo resumo;
    const qint64 dias = de.daysTo(ate) + 1;
    const int partes = partesPara(dias);
    if (partes > 1) {
        // The parts load the data themselves; this process only gathers.
        c.db.desconectaTodas();
        if (!retarifaEmPartes(o, de, ate, partes, &resumo, erros))
            return 1;
    } else if (!retarifaDias(c, de, ate, 0, 1, o.aplicar, &resumo, erros,
                             [&](const QDate& dia, qint64 lidas) {
                                 erros << "Progresso: " << dia.toString(QStringLiteral("dd/MM/yyyy")) << " ("
                                       << de.daysTo(dia) + 1 << " de " << dias << " dias), " << lidas
                                       << " ligações lidas\n";
                                 erros.flush();
                             })) {
        return 1;
    }
    const Soma& total = resumo.total;
    const qint64 ignoradas = resumo.ignoradas;

    saida << "Período: " << de.toString(QStringLiteral("dd/MM/yyyy")) << " a "
          << ate.toString(QStringLiteral("dd/MM/yyyy"))
          << (o.aplicar ? " (valores gravados)" : " (simulação: nada foi gravado; use --aplicar)") << "\n";
    if (total.ligacoes == 0 && ignoradas == 0) {
        saida << "Nenhuma ligação no período.\n";
        return 0;
    }
    saida << "Ligações lidas: " << total.ligacoes + ignoradas << "; alteradas: " << total.alteradas
          << "; ignoradas: " << ignoradas << "\n";
    for (const Exemplo& e : resumo.exemplos)
        saida << "  ignorada: " << e.texto << "\n";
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
    for (const auto& [classe, s] : resumo.porClasse)
        linhaClasse(QString::fromUtf8(NomesClasse[classe]), QString::number(s.ligacoes),
                    QString::number(s.alteradas), valor(s.antes), valor(s.depois));
    return 0;
}

} // namespace kolvane::admin
