/*
 * Reads the call tables for reports and changes nothing in them: the day's calls from LIGTMP, for
 * one site or merged from several schemas, and month totals and chart series from LIGORI and
 * LIGREC, besides the extension limits. The day's queries share consultaDia, which returns totals,
 * a page of calls and the sequence number the next request continues from. Result structures get
 * ok only as the last step, so an early return leaves a message in erro and perhaps partial data.
 * Filter values are bound to the statements; the text put into them is fixed, or a schema name
 * that passed EsquemaCitado. Amounts are summed as doubles and rounded to cents at the end.
 */
#include "collector/records/relatorio_consultas.h"

#include "platform/banco_dados.h"

#include <algorithm>
#include <cmath>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>

namespace kolvane {
namespace {

// The position is the class number stored in the type column, so the order must not change.
// Position 8 is the blank class, which TextoClasse also gives for numbers outside the table.
const std::array<QString, 10> Classes{QStringLiteral("DDI"), QStringLiteral("DDD"), QStringLiteral("DDDC"),
                                      QStringLiteral("CCN"), QStringLiteral("CCE"), QStringLiteral("CCR"),
                                      QStringLiteral("ESP"), QStringLiteral("LOC"), QStringLiteral(" "),
                                      QStringLiteral("ACB")};

// Sums of doubles drift by tiny fractions; rounding brings 12.299999 back to 12.30, so that
// amounts compare and print as cents.
double centavos(double v) {
    return std::round(v * 100.0) / 100.0;
}

// Callers show this text as the reason of a failure, so a driver that gives none still yields a
// message that is not empty.
QString erroDe(const QSqlQuery& q) {
    const QString e = q.lastError().text();
    return e.isEmpty() ? QStringLiteral("consulta recusada") : e;
}

// A read that stopped on an error is a failed read, not a short answer.
bool terminouBem(const QSqlQuery& q) {
    return q.lastError().type() == QSqlError::NoError;
}

// The hour of a stored moment, written for each engine: the only text that differs between them.
QString expressaoHora(const BancoDados& db, Base base, const QString& coluna) {
    // The result is an integer from 0 to 23 on either engine. The %H of strftime survives arg(),
    // which replaces only a percent sign followed by a digit.
    return db.motor(base) == MotorBanco::PostgreSQL
               ? QStringLiteral("CAST(EXTRACT(HOUR FROM %1) AS INTEGER)").arg(coluna)
               : QStringLiteral("CAST(strftime('%H', %1) AS INTEGER)").arg(coluna);
}

// LIGORI holds the outgoing calls and LIGREC the incoming ones; ConsultaMes tells the direction by
// this name, not by the type.
const char* const TabelasMes[] = {"LIGORI", "LIGREC"};

} // namespace

// Incoming types are the outgoing ones plus 50, so both directions share a name: 7 and 57 give
// LOC. 20 or 70 falls outside the table and gives the blank class.
QString TextoClasse(int numero) {
    if (numero >= 50)
        numero -= 50;
    return numero >= 0 && numero < int(Classes.size()) ? Classes[std::size_t(numero)] : Classes[8];
}

// Blank text is refused before the search, so the blank entry at position 8 is not matched by any
// text. "ddd" gives 1, the outgoing number; the filter adds the incoming one itself.
std::optional<int> ClasseDoTexto(const QString& texto) {
    const QString t = texto.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    for (std::size_t i = 0; i < Classes.size(); ++i)
        if (t.compare(Classes[i], Qt::CaseInsensitive) == 0)
            return int(i);
    return std::nullopt;
}

// The text is not trimmed here: "200" passes, while "", " 200" and "123456" do not.
bool RamalValido(const QString& ramal) {
    static const QRegularExpression digitos(QStringLiteral("^[0-9]{1,5}$"));
    return digitos.match(ramal).hasMatch();
}

// The match is exact, case included; any other word gives no grouping and leaves the answer to the
// caller.
std::optional<Agrupamento> AgrupamentoDoTexto(const QString& texto) {
    if (texto == QLatin1String("ramal"))
        return Agrupamento::Ramal;
    if (texto == QLatin1String("destino"))
        return Agrupamento::Destino;
    if (texto == QLatin1String("codigo"))
        return Agrupamento::Codigo;
    if (texto == QLatin1String("classe"))
        return Agrupamento::Classe;
    return std::nullopt;
}

// "01:02:03" gives 3723. Hours have no upper bound, so "100:00:00" gives 360000, but minutes and
// seconds must be 0 to 59. Text that does not parse gives 0: in the month totals such a call is
// still counted, with no time.
qint64 SegundosDuracao(const QString& duracao) {
    const QStringList p = duracao.trimmed().split(QLatin1Char(':'));
    if (p.size() != 3)
        return 0;
    bool ok[3];
    const qint64 h = p[0].toLongLong(&ok[0]), m = p[1].toLongLong(&ok[1]), s = p[2].toLongLong(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2] || h < 0 || m < 0 || m > 59 || s < 0 || s > 59)
        return 0;
    return h * 3600 + m * 60 + s;
}

// The inverse of SegundosDuracao: 3723 gives "01:02:03". Two digits is a minimum width, so 360000
// keeps its three-digit hour as "100:00:00" instead of wrapping at a day.
QString TextoDuracao(qint64 segundos) {
    if (segundos < 0)
        segundos = 0;
    return QStringLiteral("%1:%2:%3")
        .arg(segundos / 3600, 2, 10, QLatin1Char('0'))
        .arg((segundos / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(segundos % 60, 2, 10, QLatin1Char('0'));
}

namespace {

// The day of one LIGTMP (`tabela`: the name, or a quoted schema and the name), its calls after `depois`.
ResultadoHoje consultaDia(const BancoDados& db, const QString& tabela, const QDate& dia, const FiltroHoje& f,
                          const RegraSigilo& s, qint64 depois, const QString& sitio) {
    ResultadoHoje r;
    // The filters choose fixed pieces of text; their values are always bound.
    QString filtro;
    // Values go in here in the same order as their question marks go into filtro; a new filter
    // must extend both together.
    QVariantList pf;
    if (!f.ramal.isEmpty()) {
        filtro += QStringLiteral(" AND TRIM(RAMAL) = ?");
        pf << f.ramal.trimmed();
    }
    // A class covers both directions, so class 1 binds 1 and 51. The direction filter below can
    // then narrow it to one of them.
    if (f.classe) {
        filtro += QStringLiteral(" AND TIPO IN (?, ?)");
        pf << *f.classe << *f.classe + 50;
    }
    if (f.direcao == 0)
        filtro += QStringLiteral(" AND TIPO < 50");
    else if (f.direcao == 1)
        filtro += QStringLiteral(" AND TIPO >= 50");
    const QString onde = QStringLiteral("DATASIS = ?") + filtro;
    // The day comes first because its question mark opens the condition in onde.
    QVariantList p{dia};
    p += pf;

    // The filter's totals and the day's last number in one pass over the day.
    QSqlQuery t;
    if (filtro.isEmpty()) {
        t = db.consulta(
            Base::Dados,
            QStringLiteral("SELECT COUNT(*), SUM(VALOR), MAX(SEQUEN) FROM %1 WHERE DATASIS = ?").arg(tabela),
            {dia});
    } else {
        // filtro begins with AND, so it needs a condition before it. The CASE keeps the filter out
        // of WHERE on purpose: MAX(SEQUEN) then covers the whole day, and the caller's cursor also
        // moves past calls the filter hides.
        const QString caso = QStringLiteral("1 = 1") + filtro;
        // The condition stands twice in the text, so its values are bound twice, then the day. For
        // extension 200 and class 1 the order is 200, 1, 51, 200, 1, 51, day.
        t = db.consulta(
            Base::Dados,
            QStringLiteral("SELECT COUNT(CASE WHEN %1 THEN 1 END), SUM(CASE WHEN %1 THEN VALOR END), "
                           "MAX(SEQUEN) FROM %2 WHERE DATASIS = ?")
                .arg(caso, tabela),
            pf + pf + QVariantList{dia});
    }
    if (!t.isActive() || !t.next()) {
        r.erro = erroDe(t);
        return r;
    }
    // These totals cover the whole day and ignore depois; only the list below starts after it. On
    // a day without calls SUM and MAX are null and read as 0.
    r.quantidade = t.value(0).toLongLong();
    r.valor = centavos(t.value(1).toDouble());
    r.ultimaSequencia = t.value(2).toLongLong();

    QVariantList pl = p;
    // A negative limit is raised to 0, because SQLite takes a negative LIMIT as no limit at all.
    // When more calls than the limit follow the cursor, the newest are the ones kept.
    pl << depois << std::max(0, f.limite);
    QSqlQuery q =
        db.consulta(Base::Dados,
                    QStringLiteral("SELECT SEQUEN, TRONCO, RAMAL, NDISC, HORA, DURA, VALOR, TIPO, CODIGO, "
                                   "DESTINO, OPERA, CLASSE FROM ") +
                        tabela + QStringLiteral(" WHERE ") + onde +
                        QStringLiteral(" AND SEQUEN > ? ORDER BY SEQUEN DESC LIMIT ?"),
                    pl);
    if (!q.isActive()) {
        r.erro = erroDe(q);
        return r;
    }
    while (q.next()) {
        LigacaoHoje l;
        l.sequencia = q.value(0).toLongLong();
        l.tronco = q.value(1).toString().trimmed();
        l.ramal = q.value(2).toString().trimmed();
        l.hora = q.value(4).toDateTime();
        l.duracao = q.value(5).toString().trimmed();
        l.valor = centavos(q.value(6).toDouble());
        l.tipo = q.value(7).toInt();
        l.entrada = l.tipo >= 50;
        l.codigo = q.value(8).toString().trimmed();
        l.destino = q.value(9).toString().trimmed();
        l.operadora = q.value(10).toString().trimmed();
        l.classe = q.value(11).toString().trimmed();
        l.sitio = sitio;
        // Filled last because NumeroExibido decides with the extension, class and direction set
        // above. It gets the number as stored, and only its result is trimmed.
        l.numero = NumeroExibido(s, q.value(3).toString(), l.ramal, l.classe, l.entrada).trimmed();
        r.ligacoes.push_back(std::move(l));
    }
    // The rows read so far are dropped, so a partial list is not taken for the day's calls.
    if (!terminouBem(q)) {
        r.erro = erroDe(q);
        r.ligacoes.clear();
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace

ResultadoHoje ConsultaHoje(const BancoDados& db, const QDate& dia, const FiltroHoje& f,
                           const RegraSigilo& s) {
    return consultaDia(db, QStringLiteral("LIGTMP"), dia, f, s, f.depoisDe, {});
}

// Gives the name lower-cased in double quotes, Filial_2 becoming "filial_2", or an empty string
// when it is not a plain identifier of at most 63 characters. Since no quote can pass the pattern,
// the result can be joined to a table name.
QString EsquemaCitado(const QString& nome) {
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    if (!ident.match(nome).hasMatch())
        return {};
    return QLatin1Char('"') + nome.toLower() + QLatin1Char('"');
}

// Queries each site in turn with its own number-hiding rule, then merges the lists. One failing
// site fails the whole answer, with its name in the message, rather than giving totals that lack
// it.
ResultadoHoje ConsultaHojeSitios(const BancoDados& db, const QDate& dia, const FiltroHoje& f,
                                 const std::vector<SitioHoje>& sitios) {
    ResultadoHoje r;
    r.variosSitios = true;
    std::vector<std::vector<LigacaoHoje>> listas;
    for (std::size_t i = 0; i < sitios.size(); ++i) {
        const SitioHoje& st = sitios[i];
        // Cursors are matched to sites by position, so the caller must keep the order of sitios
        // between requests. A site beyond the end of the list starts from 0.
        const qint64 depois = i < f.depoisPorSitio.size() ? f.depoisPorSitio[i] : 0;
        // A site left out keeps its place, so the cursors of the others stay where they are.
        if (st.esquema.isEmpty()) {
            r.ultimaPorSitio.emplace_back(st.nome, depois);
            continue;
        }
        // Takes off the surrounding quotes: the catalog query needs the bare name, and quoting it
        // again must give back the same text. A name in quotes with capitals fails that test, as
        // EsquemaCitado lowers it.
        const QString esquema = st.esquema.mid(1, st.esquema.size() - 2);
        // Whatever the caller built, only a name that reads back as itself goes into the text.
        if (EsquemaCitado(esquema) != st.esquema) {
            r.erro = QStringLiteral("nome de esquema inválido no sítio %1").arg(st.nome);
            return r;
        }
        // A site whose collector has not made its day's table yet has no calls.
        QSqlQuery existe = db.consulta(
            Base::Dados,
            QStringLiteral(
                "SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = ? AND tablename = 'ligtmp'"),
            {esquema});
        if (!existe.isActive()) {
            r.erro = QStringLiteral("%1: %2").arg(st.nome, erroDe(existe));
            return r;
        }
        // The cursor goes back to 0, so that once the table appears its calls are listed from the
        // first one.
        if (!existe.next()) {
            r.ultimaPorSitio.emplace_back(st.nome, 0);
            continue;
        }
        ResultadoHoje d =
            consultaDia(db, st.esquema + QStringLiteral(".LIGTMP"), dia, f, st.sigilo, depois, st.nome);
        if (!d.ok) {
            r.erro = QStringLiteral("%1: %2").arg(st.nome, d.erro);
            return r;
        }
        // Recorded before the site filter, so the cursor of a site that is not being shown
        // advances too and keeps its place in the list.
        r.ultimaPorSitio.emplace_back(st.nome, d.ultimaSequencia);
        if (!f.sitio.isEmpty() && f.sitio != st.nome)
            continue;
        r.quantidade += d.quantidade;
        r.valor += d.valor;
        listas.push_back(std::move(d.ligacoes));
    }
    r.valor = centavos(r.valor);
    // Each list is newest first; the head with the latest hour goes next, the first site on a tie.
    std::vector<std::size_t> pos(listas.size(), 0);
    // For example, with 10:05 and 10:01 at one site and 10:03 at another, the order is 10:05,
    // 10:03, 10:01. Each site was already cut to f.limite calls, which is enough, since no site
    // can fill more places than that.
    while (int(r.ligacoes.size()) < f.limite) {
        std::optional<std::size_t> melhor;
        for (std::size_t i = 0; i < listas.size(); ++i)
            if (pos[i] < listas[i].size() &&
                (!melhor || listas[i][pos[i]].hora > listas[*melhor][pos[*melhor]].hora))
                melhor = i;
        if (!melhor)
            break;
        // The call is moved out and its site's position advances, so the emptied entry is not
        // looked at again.
        r.ligacoes.push_back(std::move(listas[*melhor][pos[*melhor]++]));
    }
    r.ok = true;
    return r;
}

ResultadoMes ConsultaMes(const BancoDados& db, int ano, int mes, Agrupamento por, const RegraSigilo& s) {
    ResultadoMes r;
    const QDate inicio(ano, mes, 1);
    if (!inicio.isValid()) {
        r.erro = QStringLiteral("mês inválido");
        return r;
    }
    // The range is half open, from the first day up to but not including the first of the next
    // month, which needs no month length and carries December into January.
    const QDate fim = inicio.addMonths(1);
    const QString chave = por == Agrupamento::Ramal     ? QStringLiteral("ramal, ")
                          : por == Agrupamento::Destino ? QStringLiteral("ndisc, ramal, ")
                          : por == Agrupamento::Codigo  ? QStringLiteral("codigo, ")
                                                        : QString();
    // The number of key columns before tipo, from which the others are reached: tipo at nChave,
    // then duration, count and sum. Grouped by destination they are at 2, 3, 4 and 5; by class at
    // 0, 1, 2 and 3. It must follow any change to chave.
    const int nChave = por == Agrupamento::Destino ? 2 : por == Agrupamento::Classe ? 0 : 1;
    QHash<QString, TotalGrupo> grupos;
    for (const char* tabela : TabelasMes) {
        const bool entrada = QLatin1String(tabela) == QLatin1String("LIGREC");
        // Account codes are those of outgoing calls; a received call's code column holds its category.
        if (por == Agrupamento::Codigo && entrada)
            continue;
        // Grouped by duration too: the text "hh:mm:ss" is summed here, the same way on both engines.
        const QString sql =
            QStringLiteral("SELECT %1tipo, dura, COUNT(*), SUM(valor) FROM %2 WHERE data >= ? AND "
                           "data < ? GROUP BY %1tipo, dura")
                .arg(chave, QLatin1String(tabela));
        QSqlQuery q = db.consulta(Base::Bilhetes, sql, {inicio, fim});
        if (!q.isActive()) {
            r.erro = erroDe(q);
            return r;
        }
        while (q.next()) {
            const int tipo = q.value(nChave).toInt();
            const QString classe = TextoClasse(tipo);
            QString k;
            switch (por) {
            case Agrupamento::Ramal:
                k = q.value(0).toString().trimmed();
                break;
            case Agrupamento::Destino:
                // The group key is the number as shown, not as stored, so different numbers that
                // are displayed alike add up in one group. The extension is among the key columns
                // because the display rule needs it.
                k = NumeroExibido(s, q.value(0).toString(), q.value(1).toString().trimmed(), classe, entrada)
                        .trimmed();
                break;
            case Agrupamento::Codigo:
                k = q.value(0).toString().trimmed();
                // This continue moves on to the next row, so calls without an account code are
                // left out of the total as well as of the groups.
                if (k.isEmpty())
                    continue;
                break;
            case Agrupamento::Classe:
                k = classe.trimmed();
                break;
            }
            const qint64 n = q.value(nChave + 2).toLongLong();
            const double v = q.value(nChave + 3).toDouble();
            // The row stands for n calls of equal length: three calls of "00:02:00" add 360
            // seconds.
            const qint64 seg = SegundosDuracao(q.value(nChave + 1).toString()) * n;
            TotalGrupo& g = grupos[k];
            g.chave = k;
            // The same row feeds its group and the general total, so the two stay in step whatever
            // was skipped above.
            for (TotalGrupo* t : {&g, &r.total}) {
                t->ligacoes += n;
                (entrada ? t->entradas : t->saidas) += n;
                t->segundos += seg;
                t->valor += v;
                t->valorClasse[std::size_t(tipo >= 50 ? tipo - 50 : std::clamp(tipo, 0, 9))] += v;
            }
        }
        if (!terminouBem(q)) {
            r.erro = erroDe(q);
            return r;
        }
    }
    // Rounding waits until the rows are all added, so that errors do not build up. Groups and
    // total are rounded separately.
    for (TotalGrupo g : std::as_const(grupos)) {
        g.valor = centavos(g.valor);
        for (double& v : g.valorClasse)
            v = centavos(v);
        r.grupos.push_back(std::move(g));
    }
    r.total.valor = centavos(r.total.valor);
    for (double& v : r.total.valorClasse)
        v = centavos(v);
    // QHash has no fixed order, so ties need settling: highest value first, then most calls, then
    // the key, which is unique to each group and makes the order repeatable.
    std::sort(r.grupos.begin(), r.grupos.end(), [](const TotalGrupo& a, const TotalGrupo& b) {
        if (a.valor != b.valor)
            return a.valor > b.valor;
        if (a.ligacoes != b.ligacoes)
            return a.ligacoes > b.ligacoes;
        return a.chave < b.chave;
    });
    r.ok = true;
    return r;
}

// A refused query gives an empty map, just as an empty table does; *erro tells them apart. It is
// not cleared on success, so the caller should pass it empty.
std::map<QString, LimiteRamal> LeLimitesRamais(const BancoDados& db, QString* erro) {
    std::map<QString, LimiteRamal> r;
    QSqlQuery q =
        db.consulta(Base::Dados, QStringLiteral("SELECT rml_ramal, rml_vlimit, rml_vatual, rml_dlimit, "
                                                "rml_datual, rml_qlimit, rml_qatual, rml_livre, "
                                                "rml_dhbloq FROM ramal"));
    if (!q.isActive()) {
        if (erro)
            *erro = erroDe(q);
        return r;
    }
    while (q.next()) {
        LimiteRamal l;
        l.valorLimite = q.value(1).toDouble();
        l.valorAtual = q.value(2).toDouble();
        l.duracaoLimite = q.value(3).toInt();
        l.duracaoAtual = q.value(4).toInt();
        l.quantidadeLimite = q.value(5).toInt();
        l.quantidadeAtual = q.value(6).toInt();
        l.livre = q.value(7).toBool();
        l.bloqueadoEm = q.value(8).toDateTime();
        // Keyed by the trimmed extension, as the call lists give it, so that the two can be
        // matched. If two rows trim to the same text, the later one stays.
        r[q.value(0).toString().trimmed()] = l;
    }
    return r;
}

// Counts the day's calls by raw type, so incoming ones stay apart at 50 and above. contagem must
// not be null and is emptied first; use it only when the result is true, while erro may be null.
bool ContaHojePorTipo(const BancoDados& db, const QDate& dia, std::map<int, qint64>* contagem, QString* erro,
                      const QString& esquema) {
    contagem->clear();
    QString tabela = QStringLiteral("LIGTMP");
    if (esquema.isEmpty()) {
        // Without the table there are no calls to count, which is a good answer only while the
        // database is connected; otherwise the result is false.
        if (!db.existeTabela(Base::Dados, tabela))
            return db.conectado(Base::Dados);
    } else {
        const QString nome = esquema.mid(1, esquema.size() - 2);
        if (EsquemaCitado(nome) != esquema) {
            if (erro)
                *erro = QStringLiteral("nome de esquema inválido");
            return false;
        }
        QSqlQuery existe =
            db.consulta(Base::Dados,
                        QStringLiteral("SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = ? "
                                       "AND tablename = 'ligtmp'"),
                        {nome});
        if (!existe.isActive()) {
            if (erro)
                *erro = erroDe(existe);
            return false;
        }
        if (!existe.next())
            return true;
        tabela = esquema + QStringLiteral(".LIGTMP");
    }
    QSqlQuery q = db.consulta(
        Base::Dados,
        QStringLiteral("SELECT TIPO, COUNT(*) FROM %1 WHERE DATASIS = ? GROUP BY TIPO").arg(tabela), {dia});
    if (!q.isActive()) {
        if (erro)
            *erro = erroDe(q);
        return false;
    }
    while (q.next())
        (*contagem)[q.value(0).toInt()] += q.value(1).toLongLong();
    return terminouBem(q);
}

// Gathers three series: today's calls by hour from LIGTMP, the month's hourly average from the
// archive, and the cost of each day up to dia. A refused query stops the work and leaves its
// message in erro.
SeriesGraficos ConsultaGraficos(const BancoDados& db, const QDate& dia) {
    SeriesGraficos r;
    const bool temDia = db.existeTabela(Base::Dados, QStringLiteral("LIGTMP"));
    QSqlQuery h;
    if (temDia)
        h = db.consulta(Base::Dados,
                        QStringLiteral("SELECT %1, COUNT(*) FROM LIGTMP WHERE DATASIS = ? GROUP BY %1")
                            .arg(expressaoHora(db, Base::Dados, QStringLiteral("HORA"))),
                        {dia});
    if (temDia && !h.isActive()) {
        r.erro = erroDe(h);
        return r;
    }
    while (temDia && h.next()) {
        const int hora = h.value(0).toInt();
        // The hour is used as an array index, so a value outside 0 to 23 is left out.
        if (hora >= 0 && hora < 24)
            r.porHoraHoje[std::size_t(hora)] += h.value(1).toLongLong();
    }
    const QDate inicio(dia.year(), dia.month(), 1);
    // The average covers the full days before dia: on the 15th it divides by 14. On the 1st there
    // are none, and the test below skips the query and with it a division by zero.
    const int diasAntes = dia.day() - 1;
    std::map<QDate, double> custo;
    for (const char* tabela : TabelasMes) {
        if (diasAntes > 0) {
            QSqlQuery q = db.consulta(
                Base::Bilhetes,
                QStringLiteral("SELECT %1, COUNT(*) FROM %2 WHERE data >= ? AND data < ? GROUP BY %1")
                    .arg(expressaoHora(db, Base::Bilhetes, QStringLiteral("hora")), QLatin1String(tabela)),
                {inicio, dia});
            if (!q.isActive()) {
                r.erro = erroDe(q);
                return r;
            }
            while (q.next()) {
                const int hora = q.value(0).toInt();
                // Both tables add into the same hour, and the divisor is calendar days, including
                // those without calls: 42 calls at 10h over 14 days give 3.
                if (hora >= 0 && hora < 24)
                    r.mediaPorHoraMes[std::size_t(hora)] += q.value(1).toDouble() / diasAntes;
            }
        }
        QSqlQuery c = db.consulta(
            Base::Bilhetes,
            QStringLiteral("SELECT data, SUM(valor) FROM %1 WHERE data >= ? AND data < ? GROUP BY data")
                .arg(QLatin1String(tabela)),
            {inicio, inicio.addMonths(1)});
        if (!c.isActive()) {
            r.erro = erroDe(c);
            return r;
        }
        while (c.next())
            custo[c.value(0).toDate()] += c.value(1).toDouble();
    }
    // custo[d] creates a 0 for a day without calls, so the series has one entry per day with no
    // gaps. The query read the whole month, but days after dia are not passed on.
    for (QDate d = inicio; d <= dia && d.month() == inicio.month(); d = d.addDays(1))
        r.custoPorDia.emplace_back(d, centavos(custo[d]));
    r.ok = true;
    return r;
}

} // namespace kolvane
