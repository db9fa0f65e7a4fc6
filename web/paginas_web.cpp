/*
 * Checks the console's query strings and turns results already read into JSON, HTML, metrics text
 * and SVG charts, and also supplies the style sheet and the browser script. The functions keep no
 * changing state between calls: the caller passes the data in and gets text back. The day's view
 * is a loop: LeFiltroHoje yields a filter and its normal text, PaginaHoje writes that text and a
 * cursor into the table, and Script sends both back to be answered by JsonHoje. The readers return
 * an empty string for success and otherwise a message for the user. Text is escaped where it
 * enters the markup, so finished fragments must not be escaped again.
 */
#include "web/paginas_web.h"

#include "collector/records/relatorio_formato.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace kolvane::web {
namespace {

// The base length for one parameter value; LeFiltroHoje adds room to it for each site.
constexpr int MaxValorParametro = 32;
// The highest limite a request may ask for, 5000 itself included.
constexpr int MaxLimite = 5000;

// Escapes the angle brackets, the ampersand and the double quote, but not the apostrophe, so
// attributes filled with its result must stay in double quotes.
QString h(const QString& s) {
    return s.toHtmlEscaped();
}

// An invalid date becomes an empty string, so a JSON reader finds the key with no text in it.
QString iso(const QDateTime& d) {
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

// Month 3 of 2025 gives 03/2025, the form LeMes accepts, so a page's month can go straight back
// into its form and links.
QString nomeMes(int ano, int mes) {
    return QStringLiteral("%1/%2").arg(mes, 2, 10, QLatin1Char('0')).arg(ano);
}

// The path is both the link's target and the key that pagina compares with its ativo argument to
// mark the open tab.
struct Aba {
    const char* caminho;
    const char* titulo;
};
// The titles hold accents and are read as UTF-8; the paths must stay plain ASCII. PaginaMes can
// also pass /classes, which is not listed here, and then no tab is marked.
const Aba Abas[] = {{"/hoje", "Hoje"},         {"/ramais", "Ramais"},
                    {"/destinos", "Destinos"}, {"/codigos", "Códigos de conta"},
                    {"/graficos", "Gráficos"}, {"/estado", "Estado"}};

// Wraps a body in the common frame. The title is escaped here, but corpo goes in as markup, so
// whoever builds it must have escaped its data.
QByteArray pagina(const QString& titulo, const QString& ativo, const QString& corpo, bool script = false) {
    QString nav;
    for (const Aba& a : Abas)
        nav += QStringLiteral("<a href=\"%1\"%2>%3</a>")
                   .arg(QLatin1String(a.caminho),
                        ativo == QLatin1String(a.caminho) ? QStringLiteral(" class=\"ativo\"") : QString(),
                        QString::fromUtf8(a.titulo));
    QString s = QStringLiteral("<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
                               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                               "<title>%1 · KOLVANE</title><link rel=\"stylesheet\" href=\"/estilo.css\">")
                    .arg(h(titulo));
    if (script)
        s += QStringLiteral("<script src=\"/console.js\" defer></script>");
    // One arg() call with three strings fills the markers in a single pass, so a percent sign
    // followed by a digit inside corpo is not taken for another marker.
    s += QStringLiteral("</head><body><header><span class=\"marca\">KOLVANE</span><nav>%1</nav>"
                        "<form method=\"post\" action=\"/sair\" class=\"sair\"><button>Sair</button></form>"
                        "</header><main><h1>%2</h1>%3</main></body></html>\n")
             .arg(nav, h(titulo), corpo);
    return s.toUtf8();
}

// The key names are those Script lists in campos, and valor stays a number because the script
// calls toFixed on it. Strings go in without HTML escaping: the JSON writer quotes them and the
// script sets them as text. The time has no date, which JsonHoje gives once for the whole answer.
QJsonObject jsonLigacao(const LigacaoHoje& l) {
    return {{QStringLiteral("sequencia"), l.sequencia},
            {QStringLiteral("tipo"), l.entrada ? QStringLiteral("E") : QStringLiteral("S")},
            {QStringLiteral("hora"), l.hora.toString(QStringLiteral("HH:mm:ss"))},
            {QStringLiteral("tronco"), l.tronco},
            {QStringLiteral("ramal"), l.ramal},
            {QStringLiteral("operadora"), l.operadora},
            {QStringLiteral("numero"), l.numero},
            {QStringLiteral("duracao"), l.duracao},
            {QStringLiteral("codigo"), l.codigo},
            {QStringLiteral("classe"), l.classe},
            {QStringLiteral("destino"), l.destino},
            {QStringLiteral("valor"), l.valor}};
}

// The order of the class columns and of the class choices. Each number also indexes valorClasse in
// PaginaMes, so it must stay below that array's size. Index 8 has no column here; jsonGrupo writes
// it under a dash.
const int ClassesTabela[] = {7, 1, 2, 3, 4, 5, 0, 6, 9};

// Only classes with a value other than zero are written: a group with 2.5 in class 1 alone gets a
// porClasse object with one entry. A reader must take a missing class as zero.
QJsonObject jsonGrupo(const TotalGrupo& g) {
    QJsonObject classes;
    for (std::size_t i = 0; i < g.valorClasse.size(); ++i)
        if (g.valorClasse[i] != 0.0)
            classes.insert(i == 8 ? QStringLiteral("-") : TextoClasse(int(i)), g.valorClasse[i]);
    return {{QStringLiteral("chave"), g.chave},       {QStringLiteral("ligacoes"), g.ligacoes},
            {QStringLiteral("saidas"), g.saidas},     {QStringLiteral("entradas"), g.entradas},
            {QStringLiteral("segundos"), g.segundos}, {QStringLiteral("duracao"), TextoDuracao(g.segundos)},
            {QStringLiteral("valor"), g.valor},       {QStringLiteral("porClasse"), classes}};
}

// The first arg() fills both places of %1, the next ten strings fill %2 to %11, and the last pair
// fills the value and the site's cell. That cell, %13, stands first in the row to match the
// heading in PaginaHoje, and is empty when there is one site.
QString linhaHoje(const LigacaoHoje& l, bool comSitio) {
    return QStringLiteral(
               "<tr data-seq=\"%1\">%13<td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td>%6</td>"
               "<td>%7</td><td>%8</td><td>%9</td><td>%10</td><td>%11</td><td class=\"n\">%12</td></tr>")
        .arg(l.sequencia)
        .arg(l.entrada ? QStringLiteral("E") : QStringLiteral("S"),
             l.hora.toString(QStringLiteral("HH:mm:ss")), h(l.tronco), h(l.ramal), h(l.operadora),
             h(l.numero), h(l.duracao), h(l.codigo), h(l.classe), h(l.destino))
        .arg(ValorVirgula(l.valor), comSitio ? QStringLiteral("<td>%1</td>").arg(h(l.sitio)) : QString());
}

// An empty valor is the choice for no filter: the form then sends the key with no text, which
// LeFiltroHoje treats as if it were absent.
QString opcao(const QString& valor, const QString& texto, bool escolhida) {
    return QStringLiteral("<option value=\"%1\"%2>%3</option>")
        .arg(h(valor), escolhida ? QStringLiteral(" selected") : QString(), h(texto));
}

// Escapes both name and value, so callers hand over raw text; markup passed here would show as
// text.
QString linhaEstado(const QString& nome, const QString& valor) {
    return QStringLiteral("<tr><th>%1</th><td>%2</td></tr>").arg(h(nome), h(valor));
}

} // namespace

// Returns the message for the first item at fault, or an empty string when all are accepted. Each
// item is tested for an unknown key, then a repeated one, then its length; a value of exactly
// maxValor characters passes. The message is plain text and may echo a key from the request, so it
// needs escaping before it goes into a page.
QString ConfereParametros(const QUrlQuery& q, std::initializer_list<const char*> permitidos, int maxValor) {
    QSet<QString> vistos;
    for (const auto& item : q.queryItems(QUrl::FullyDecoded)) {
        const QString& chave = item.first;
        const QString& valor = item.second;
        if (std::none_of(permitidos.begin(), permitidos.end(),
                         [&](const char* p) { return chave == QLatin1String(p); }))
            return QStringLiteral("parâmetro desconhecido: %1").arg(chave.left(maxValor));
        // queryItemValue gives only the first value of a key, so without this test ramal=1&ramal=2
        // would quietly filter by 1.
        if (vistos.contains(chave))
            return QStringLiteral("parâmetro repetido: %1").arg(chave);
        vistos.insert(chave);
        if (valor.size() > maxValor)
            return QStringLiteral("parâmetro longo demais: %1").arg(chave);
    }
    return {};
}

// Fills *f and writes the filter's normal text to *normal, without depois and limite: " 21 " as
// ramal with depois=40 gives ramal=21. The order of sitios matters, as the numbers in depois are
// matched to it by position. On an error *normal is left alone, while *f may already be partly
// filled, so it must not be used then.
QString LeFiltroHoje(const QUrlQuery& q, FiltroHoje* f, QString* normal, const QStringList& sitios) {
    // With several sites a site's name or one number per site may be longer than one value alone.
    QString e = sitios.isEmpty()
                    ? ConfereParametros(q, {"ramal", "classe", "direcao", "depois", "limite"})
                    : ConfereParametros(q, {"ramal", "classe", "direcao", "depois", "limite", "sitio"},
                                        MaxValorParametro + 14 * int(sitios.size()));
    if (!e.isEmpty())
        return e;
    *f = FiltroHoje();
    // Collects only the parts that choose which calls are shown. The cursor moves on with every
    // poll and the limit travels in its own attribute, so neither belongs in this text.
    QUrlQuery n;
    if (!sitios.isEmpty()) {
        const QString sitio = q.queryItemValue(QStringLiteral("sitio"), QUrl::FullyDecoded);
        if (!sitio.isEmpty()) {
            // Only a name from the caller's list is taken, and it must match exactly, including
            // case.
            if (!sitios.contains(sitio))
                return QStringLiteral("sítio desconhecido");
            f->sitio = sitio;
            // A folder's name may hold '%' (read as an escape) or '&': kept encoded in the filter's text.
            n.addQueryItem(QStringLiteral("sitio"), QString::fromLatin1(QUrl::toPercentEncoding(sitio)));
        }
    }
    const QString ramal = q.queryItemValue(QStringLiteral("ramal"), QUrl::FullyDecoded).trimmed();
    if (!ramal.isEmpty()) {
        if (!RamalValido(ramal))
            return QStringLiteral("ramal inválido: use até 5 dígitos");
        f->ramal = ramal;
        n.addQueryItem(QStringLiteral("ramal"), ramal);
    }
    const QString classe = q.queryItemValue(QStringLiteral("classe"), QUrl::FullyDecoded).trimmed();
    if (!classe.isEmpty()) {
        // The result is tested before it is used, since text that names no class gives an empty
        // value. The normal text is then written from the class number and not from what was
        // typed.
        f->classe = ClasseDoTexto(classe);
        if (!f->classe)
            return QStringLiteral("classe inválida");
        n.addQueryItem(QStringLiteral("classe"), TextoClasse(*f->classe));
    }
    // The filter keeps 0 for outgoing and 1 for incoming calls; a negative value stands for both
    // directions, which PaginaHoje shows as "todas".
    const QString direcao = q.queryItemValue(QStringLiteral("direcao"), QUrl::FullyDecoded);
    if (direcao == QLatin1String("saida"))
        f->direcao = 0;
    else if (direcao == QLatin1String("entrada"))
        f->direcao = 1;
    else if (!direcao.isEmpty())
        return QStringLiteral("direção inválida: use saida ou entrada");
    if (f->direcao >= 0)
        n.addQueryItem(QStringLiteral("direcao"), direcao);
    // Twelve digits fit easily in a qint64, so toLongLong cannot overflow after a match. Signs,
    // spaces and empty text do not match. Being static, it is compiled once and the lambda below
    // can use it without a capture.
    static const QRegularExpression inteiro(QStringLiteral("^[0-9]{1,12}$"));
    const QString depois = q.queryItemValue(QStringLiteral("depois"), QUrl::FullyDecoded);
    if (!sitios.isEmpty() && !depois.isEmpty()) {
        // split keeps empty parts, so with three sites "10,,7" has the right count but fails on
        // its empty middle part. "10,0,7" passes and gives each site its own starting number.
        const QStringList partes = depois.split(u',');
        if (partes.size() != sitios.size() || std::any_of(partes.begin(), partes.end(), [](const QString& p) {
                return !inteiro.match(p).hasMatch();
            }))
            return QStringLiteral("depois inválido: um número de sequência por sítio, separados por vírgula");
        // Position i belongs to site i of the caller's list; CursorSitios and JsonHoje compare by
        // the same index, so the order must be kept.
        for (const QString& p : partes)
            f->depoisPorSitio.push_back(p.toLongLong());
    } else if (!depois.isEmpty()) {
        if (!inteiro.match(depois).hasMatch())
            return QStringLiteral("depois inválido: use um número de sequência");
        f->depoisDe = depois.toLongLong();
    }
    const QString limite = q.queryItemValue(QStringLiteral("limite"), QUrl::FullyDecoded);
    if (!limite.isEmpty()) {
        // The pattern comes first, so the number is known to be digits only. The range is tested
        // as a qint64 because twelve digits can exceed an int; the toInt below then sees at most
        // 5000.
        if (!inteiro.match(limite).hasMatch() || limite.toLongLong() < 1 || limite.toLongLong() > MaxLimite)
            return QStringLiteral("limite inválido: de 1 a %1").arg(MaxLimite);
        f->limite = limite.toInt();
    }
    *normal = n.toString(QUrl::FullyEncoded);
    return {};
}

// An empty or absent mes means the month of hoje. "02/2024" gives month 2 and year 2024; "2/2024"
// and "13/2024" fail the pattern, and years outside 1990 to 2999 are refused. On an error *ano and
// *mes are left as they were. Unknown or repeated keys are not looked at here.
QString LeMes(const QUrlQuery& q, const QDate& hoje, int* ano, int* mes) {
    static const QRegularExpression forma(QStringLiteral("^(0[1-9]|1[0-2])/([0-9]{4})$"));
    const QString t = q.queryItemValue(QStringLiteral("mes"), QUrl::FullyDecoded);
    if (t.isEmpty()) {
        *ano = hoje.year();
        *mes = hoje.month();
        return {};
    }
    const auto m = forma.match(t);
    if (!m.hasMatch() || m.captured(2).toInt() < 1990 || m.captured(2).toInt() > 2999)
        return QStringLiteral("mês inválido: use mm/aaaa");
    *ano = m.captured(2).toInt();
    *mes = m.captured(1).toInt();
    return {};
}

// Builds the depois value for the next poll, one number per site in the order of ultimaPorSitio. A
// site with calls in the answer continues from the newest of them: if 41 was sent and the site's
// last is 42, the cursor is 41 and the next poll still asks for 42. A site with none moves to the
// higher of its old cursor and its last number, which passes over calls the filter left out.
QString CursorSitios(const ResultadoHoje& r, const FiltroHoje& f) {
    QStringList c;
    for (std::size_t i = 0; i < r.ultimaPorSitio.size(); ++i) {
        const auto& [nome, ultima] = r.ultimaPorSitio[i];
        // A first request has no depoisPorSitio, and a missing position counts as 0, so the site's
        // own last number wins.
        qint64 proxima = std::max(i < f.depoisPorSitio.size() ? f.depoisPorSitio[i] : 0, ultima);
        // The newest call sent of the site, not the day's last: a call committed between the two reads
        // of the site is not skipped.
        for (const LigacaoHoje& l : r.ligacoes)
            if (l.sitio == nome) {
                // The first match is the newest because ligacoes comes newest first; another order
                // in that list would move the cursor backwards and send calls twice.
                proxima = l.sequencia;
                break;
            }
        c << QString::number(proxima);
    }
    return c.join(u',');
}

// The answer to one poll. quantidade, valor and ultimaSequencia come from the result itself and
// are not counted from the calls listed, which may be only those after the cursor. valorTexto is
// the total ready for display, so the script need not format it.
QByteArray JsonHoje(const ResultadoHoje& r, const QDate& dia, const FiltroHoje& f) {
    QJsonArray ligacoes;
    for (const LigacaoHoje& l : r.ligacoes) {
        QJsonObject o = jsonLigacao(l);
        if (r.variosSitios)
            o.insert(QStringLiteral("sitio"), l.sitio);
        ligacoes.append(o);
    }
    QJsonObject j{{QStringLiteral("dia"), dia.toString(Qt::ISODate)},
                  {QStringLiteral("quantidade"), r.quantidade},
                  {QStringLiteral("valor"), r.valor},
                  {QStringLiteral("valorTexto"), ValorVirgula(r.valor)},
                  {QStringLiteral("ultimaSequencia"), r.ultimaSequencia},
                  {QStringLiteral("ligacoes"), ligacoes}};
    // With one site these keys are absent, and Script detects a new start by itself when
    // ultimaSequencia falls below its cursor. With several it cannot compare one number, so the
    // server does it: a cursor of 40 for a site whose last is now 3 sets reinicio.
    if (r.variosSitios) {
        QJsonArray sitios;
        bool reinicio = false;
        for (std::size_t i = 0; i < r.ultimaPorSitio.size(); ++i) {
            sitios.append(QJsonObject{{QStringLiteral("sitio"), r.ultimaPorSitio[i].first},
                                      {QStringLiteral("ultimaSequencia"), r.ultimaPorSitio[i].second}});
            // A site's day began again (its LIGTMP was recreated): the page starts over.
            reinicio |= i < f.depoisPorSitio.size() && r.ultimaPorSitio[i].second < f.depoisPorSitio[i];
        }
        j.insert(QStringLiteral("sitios"), sitios);
        j.insert(QStringLiteral("depois"), CursorSitios(r, f));
        j.insert(QStringLiteral("reinicio"), reinicio);
        j.insert(QStringLiteral("naoLidos"), QJsonArray::fromStringList(r.naoLidos));
    }
    return QJsonDocument(j).toJson(QJsonDocument::Compact);
}

// limites may be null, and then no group carries a limit. It is looked up by the group's key, so
// it makes sense only when that key is the same kind as the map's. A group without an entry gets
// no limite key, and neither does the total.
QByteArray JsonMes(const ResultadoMes& r, Agrupamento por, int ano, int mes,
                   const std::map<QString, LimiteRamal>* limites, bool compartilhado) {
    QJsonArray grupos;
    for (const TotalGrupo& g : r.grupos) {
        QJsonObject o = jsonGrupo(g);
        if (limites) {
            const auto i = limites->find(g.chave);
            if (i != limites->end())
                o.insert(QStringLiteral("limite"),
                         QJsonObject{{QStringLiteral("valor"), i->second.valorLimite},
                                     {QStringLiteral("valorAtual"), i->second.valorAtual},
                                     {QStringLiteral("duracao"), i->second.duracaoLimite},
                                     {QStringLiteral("quantidade"), i->second.quantidadeLimite},
                                     {QStringLiteral("bloqueado"), !i->second.livre},
                                     {QStringLiteral("bloqueadoEm"), iso(i->second.bloqueadoEm)}});
        }
        grupos.append(o);
    }
    // Indexed by the number of the Agrupamento value, with no range check: a new grouping needs an
    // entry here and in the three tables of PaginaMes, in the same position.
    static const char* const nomes[] = {"ramal", "destino", "codigo", "classe"};
    QJsonObject j{{QStringLiteral("mes"), nomeMes(ano, mes)},
                  {QStringLiteral("por"), QLatin1String(nomes[int(por)])},
                  {QStringLiteral("grupos"), grupos},
                  {QStringLiteral("total"), jsonGrupo(r.total)}};
    if (compartilhado)
        j.insert(QStringLiteral("todosOsSitios"), true);
    return QJsonDocument(j).toJson(QJsonDocument::Compact);
}

// In the two hourly arrays the position is the hour, so hours without calls must stay in them as
// zeros. The daily costs carry their own date instead.
QByteArray JsonGraficos(const SeriesGraficos& g) {
    QJsonArray hora, media, dia;
    for (qint64 n : g.porHoraHoje)
        hora.append(n);
    // Rounds to two decimals by scaling: 3.14159 becomes 314.159, then 314, then 3.14.
    for (double m : g.mediaPorHoraMes)
        media.append(std::round(m * 100) / 100);
    for (const auto& [d, v] : g.custoPorDia)
        dia.append(
            QJsonObject{{QStringLiteral("dia"), d.toString(Qt::ISODate)}, {QStringLiteral("valor"), v}});
    return QJsonDocument(QJsonObject{{QStringLiteral("porHoraHoje"), hora},
                                     {QStringLiteral("mediaPorHoraMes"), media},
                                     {QStringLiteral("custoPorDia"), dia}})
        .toJson(QJsonDocument::Compact);
}

namespace {

// A label value of the text format: backslash, quote and line end escaped.
QByteArray rotulo(const QString& v) {
    // The backslash must be replaced first; done later, it would also double the backslashes added
    // for quotes and line ends. A name a"b comes out as a\"b.
    QByteArray b = v.toUtf8();
    b.replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n");
    return b;
}

} // namespace

// The first element of sitios must be the console's own site, as its fields are repeated at the
// top level. With an empty list the answer still has banco and an empty sitios array.
QByteArray JsonEstado(const std::vector<EstadoSitio>& sitios, const QString& erroBanco) {
    // The console's own site at the top, as kolvane-admin status --json says it; every site in "sitios".
    QJsonObject j = sitios.empty() ? QJsonObject() : admin::SituacaoEmJson(sitios.front().situacao);
    // Set after the site's own fields, so it would replace a key of the same name among them. It
    // holds "ok" or the error text.
    j.insert(QStringLiteral("banco"), erroBanco.isEmpty() ? QStringLiteral("ok") : erroBanco);
    QJsonArray todos;
    for (const EstadoSitio& e : sitios) {
        QJsonObject o = admin::SituacaoEmJson(e.situacao);
        o.insert(QStringLiteral("sitio"), e.nome);
        o.insert(QStringLiteral("pasta"), e.pasta);
        todos.append(o);
    }
    j.insert(QStringLiteral("sitios"), todos);
    return QJsonDocument(j).toJson(QJsonDocument::Compact);
}

// Writes the Prometheus text format. agora is passed in, so all ages in one answer are measured
// from the same instant. hojePorTipo may be null, and is used only when no site brings figures of
// its own.
QByteArray Metricas(const std::vector<EstadoSitio>& sitios, const std::map<int, qint64>* hojePorTipo,
                    const QString& erroBanco, const QDateTime& agora) {
    using S = admin::SituacaoColetor;
    using V = std::optional<qint64>;
    QByteArray m;
    // The format wants HELP and TYPE ahead of a metric's samples, so this is called once per name
    // before its lines are added. It also means a metric with no samples still shows its two
    // header lines.
    const auto metrica = [&](const char* nome, const char* ajuda) {
        m += QByteArray("# HELP ") + nome + ' ' + ajuda + "\n# TYPE " + nome + " gauge\n";
    };
    // One line per site; a site whose file does not tell is left out.
    const auto porSitio = [&](const char* nome, const char* ajuda, const std::function<V(const S&)>& valor) {
        // An empty optional drops only that site's line. Zero is a real value and is written, so a
        // reading that is not known must come back as an empty optional and not as 0.
        metrica(nome, ajuda);
        for (const EstadoSitio& e : sitios)
            if (const V v = valor(e.situacao))
                m += QByteArray(nome) + "{sitio=\"" + rotulo(e.nome) + "\"} " + QByteArray::number(*v) + '\n';
    };
    metrica("kolvane_ligacoes_hoje", "Calls stored in LIGTMP today, by class and direction.");
    // The sitio argument is a finished label that ends in its own comma, or nothing at all,
    // because classe follows it directly. A type of 50 or more counts as incoming: type 49 gets
    // direcao="saida" and type 50 "entrada".
    const auto linhasDia = [&](const std::map<int, qint64>& porTipo, const QByteArray& sitio) {
        for (const auto& [tipo, n] : porTipo) {
            QString classe = TextoClasse(tipo).trimmed();
            // Types whose text is blank still get a visible label value, the same dash that
            // jsonGrupo uses.
            if (classe.isEmpty())
                classe = QStringLiteral("-");
            m += "kolvane_ligacoes_hoje{" + sitio + "classe=\"" + classe.toUtf8() + "\",direcao=\"" +
                 (tipo >= 50 ? "entrada" : "saida") + "\"} " + QByteArray::number(n) + '\n';
        }
    };
    // Several sites' days carry the site's label; the console's own alone, none (as it always had).
    const bool porSitioDia = std::any_of(sitios.begin(), sitios.end(),
                                         [](const EstadoSitio& e) { return e.hojePorTipo.has_value(); });
    // One site with figures is enough to choose the labelled form, and sites without them are then
    // left out. The two forms are not mixed, as the unlabelled lines would count the console's own
    // calls a second time in a sum.
    if (porSitioDia) {
        for (const EstadoSitio& e : sitios)
            if (e.hojePorTipo)
                linhasDia(*e.hojePorTipo, "sitio=\"" + rotulo(e.nome) + "\",");
    } else if (hojePorTipo) {
        linhasDia(*hojePorTipo, {});
    }
    porSitio("kolvane_coletor_situacao", "0 collecting, 1 link down or failing, 2 not running or stale.",
             [](const S& s) { return V(s.codigo); });
    // Gives 0, and not a missing line, when there is no status file, so an alert on this metric
    // also fires for a site that stopped reporting.
    porSitio("kolvane_enlace_ativo", "1 when the link to the exchange is up.",
             [](const S& s) { return V(s.temEstado && s.estado.enlaceAtivo ? 1 : 0); });
    // Without a valid last call the line is left out; a 0 here would read as a call that has just
    // ended.
    porSitio(
        "kolvane_ultimo_bilhete_idade_segundos", "Seconds since the last call of the day.", [&](const S& s) {
            return s.temEstado && s.estado.ultimoBilhete.isValid() ? V(s.estado.ultimoBilhete.secsTo(agora))
                                                                   : V();
        });
    porSitio("kolvane_estado_idade_segundos", "Seconds since the collector wrote its status file.",
             [&](const S& s) { return s.temEstado ? V(s.estado.gravado.secsTo(agora)) : V(); });
    porSitio("kolvane_linhas_recuperacao", "Lines of this month's recovery log.",
             [](const S& s) { return s.temEstado ? V(s.estado.linhasRecuperacao) : V(); });
    porSitio("kolvane_ligtmp_pendentes", "Day's rows waiting for DBDados.",
             [](const S& s) { return s.temEstado ? V(s.estado.pendentesLigTmp) : V(); });
    porSitio("kolvane_fila_integracao", "Lines waiting for integration clients.",
             [](const S& s) { return s.temEstado ? V(s.estado.filaIntegracao) : V(); });
    porSitio("kolvane_comandos_texto_pendentes", "Replies a text command has still to send.",
             [](const S& s) { return s.temEstado ? V(s.estado.comandosTexto) : V(); });
    // Loaded means that a status was read and no key in its failures contains "Tarifa". The test
    // is on the key's text, so renaming those keys in the collector would make this report 1
    // despite a failure.
    porSitio("kolvane_tarifas_carregadas", "1 when the tariff data is loaded.", [](const S& s) {
        const bool sem = std::any_of(s.falhas.keyBegin(), s.falhas.keyEnd(),
                                     [](const QString& k) { return k.contains(QLatin1String("Tarifa")); });
        return V(s.temEstado && !sem ? 1 : 0);
    });
    // This describes the console's own reading, not a site, so it has a single line with no label.
    metrica("kolvane_banco_acessivel", "1 when the console reads the databases.");
    m += "kolvane_banco_acessivel " + QByteArray(erroBanco.isEmpty() ? "1" : "0") + '\n';
    return m;
}

// filtro is the normal text from LeFiltroHoje and must describe the same filter as f: f fills in
// the form, while filtro goes to the CSV link and to the script's polls. sitios is used only for
// the list of choices when the result covers several sites.
QByteArray PaginaHoje(const ResultadoHoje& r, const QDate& dia, const QString& filtro, const FiltroHoje& f,
                      const QStringList& sitios) {
    // f.classe is tested before it is read, as it is empty when no class was chosen; in that case
    // "todas" is the selected choice.
    QString classes = opcao(QString(), QStringLiteral("todas"), !f.classe);
    for (int c : ClassesTabela)
        classes += opcao(TextoClasse(c), TextoClasse(c), f.classe && *f.classe == c);
    QString filtroSitio;
    if (r.variosSitios) {
        QString opcoes = opcao(QString(), QStringLiteral("todos"), f.sitio.isEmpty());
        for (const QString& n : sitios)
            opcoes += opcao(n, n, f.sitio == n);
        filtroSitio = QStringLiteral("<label>Sítio <select name=\"sitio\">%1</select></label> ").arg(opcoes);
    }
    // arg() binds to the literal beside it, before the plus signs join the parts. The site list
    // therefore stays out of the replacement, and a percent sign in a folder's name is not taken
    // for a marker.
    QString corpo =
        QStringLiteral("<form class=\"filtros\" method=\"get\" action=\"/hoje\">") + filtroSitio +
        QStringLiteral(
            "<label>Ramal <input name=\"ramal\" value=\"%1\" maxlength=\"5\" inputmode=\"numeric\" "
            "pattern=\"[0-9]{1,5}\"></label> <label>Classe <select name=\"classe\">%2</select></label> "
            "<label>Direção <select name=\"direcao\">%3%4%5</select></label> <button>Filtrar</button>"
            "</form>")
            .arg(h(f.ramal), classes, opcao(QString(), QStringLiteral("todas"), f.direcao < 0),
                 opcao(QStringLiteral("saida"), QStringLiteral("saída"), f.direcao == 0),
                 opcao(QStringLiteral("entrada"), QStringLiteral("entrada"), f.direcao == 1));
    // Each reason why a site was not read becomes a notice above the totals, so the reader knows
    // that the figures are incomplete.
    for (const QString& n : r.naoLidos)
        corpo += QStringLiteral("<p class=\"aviso\">%1</p>").arg(h(n));
    // Script rewrites the elements with the ids quantidade and valor after each poll, so those ids
    // must stay. The filter is escaped inside the link, which turns its ampersands into entities
    // that the browser reads back.
    corpo += QStringLiteral("<p class=\"resumo\">%1 · <span id=\"quantidade\">%2</span> ligação(ões), total "
                            "<span id=\"valor\">%3</span> · <a href=\"/csv/hoje%4\" id=\"csv\">CSV</a></p>")
                 .arg(dia.toString(QStringLiteral("dd/MM/yyyy")))
                 .arg(r.quantidade)
                 .arg(ValorVirgula(r.valor), filtro.isEmpty() ? QString() : u'?' + h(filtro));
    // The data attributes are the script's starting state: the cursor, the filter, the number of
    // rows to keep and whether there are several sites. The cursor is a comma-separated list in
    // that last case and a single number otherwise. The columns must stay in the order of the
    // script's campos, or polled rows would fall under the wrong headings.
    corpo += QStringLiteral(
                 "<table id=\"ligacoes\" data-ultima=\"%1\" data-filtro=\"%2\" data-limite=\"%3\"%4><thead>"
                 "<tr>%5<th>Seq.</th><th>Tp</th><th>Hora</th><th>Trc</th><th>Ramal</th><th>Op</th>"
                 "<th>Telefone</th><th>Duração</th><th>Cód</th><th>Classe</th><th>Destino</th>"
                 "<th>Valor</th></tr></thead><tbody>")
                 .arg(r.variosSitios ? h(CursorSitios(r, f)) : QString::number(r.ultimaSequencia))
                 .arg(h(filtro))
                 .arg(f.limite)
                 .arg(r.variosSitios ? QStringLiteral(" data-sitios=\"1\"") : QString(),
                      r.variosSitios ? QStringLiteral("<th>Sítio</th>") : QString());
    // Rows keep the order of the result, newest first, which is why the script can put new calls
    // on top.
    for (const LigacaoHoje& l : r.ligacoes)
        corpo += linhaHoje(l, r.variosSitios);
    corpo += QStringLiteral("</tbody></table>");
    return pagina(QStringLiteral("Hoje"), QStringLiteral("/hoje"), corpo, true);
}

// One page for the four groupings: por picks the path, title and key name. Null limites leave the
// three limit columns out of heading and rows alike.
QByteArray PaginaMes(const ResultadoMes& r, Agrupamento por, int ano, int mes,
                     const std::map<QString, LimiteRamal>* limites, bool compartilhado) {
    // These three tables are read with the same index and must keep the order of Agrupamento, as
    // must nomes in JsonMes.
    static const char* const caminhos[] = {"/ramais", "/destinos", "/codigos", "/classes"};
    static const char* const titulos[] = {"Ramais", "Destinos", "Códigos de conta", "Classes"};
    static const char* const nomes[] = {"ramal", "destino", "codigo", "classe"};
    const QString m = nomeMes(ano, mes);
    QString corpo =
        QStringLiteral("<form class=\"filtros\" method=\"get\" action=\"%1\"><label>Mês <input name=\"mes\" "
                       "value=\"%2\" maxlength=\"7\" pattern=\"[0-9]{2}/[0-9]{4}\"></label> "
                       "<button>Mostrar</button></form>")
            .arg(QLatin1String(caminhos[int(por)]), h(m));
    // The slash in the month is percent-encoded for the link, 03/2025 becoming 03%2F2025. It goes
    // in with the last arg() call, so the "%2" it contains is not read as a marker.
    corpo += QStringLiteral("<p class=\"resumo\">Mês %1 · %2 ligação(ões), %3, total %4 · "
                            "<a href=\"/csv/mes?por=%5&amp;mes=%6\">CSV</a></p>")
                 .arg(h(m))
                 .arg(r.total.ligacoes)
                 .arg(TextoDuracao(r.total.segundos), ValorVirgula(r.total.valor),
                      QLatin1String(nomes[int(por)]), QString::fromLatin1(QUrl::toPercentEncoding(m)));
    // Needed because the limits and the totals then cover different things: limits belong to this
    // site, while the sums may join equal extension numbers of several sites. The last sentence
    // appears only when limits are shown.
    if (compartilhado)
        corpo +=
            QStringLiteral(
                "<p class=\"aviso\">Estes totais são do arquivo compartilhado de todos os sítios deste banco "
                "PostgreSQL: o arquivo não guarda o sítio de cada ligação, e ramais de mesmo número em "
                "sítios "
                "diferentes somam juntos.%1</p>")
                .arg(limites ? QStringLiteral(" Limite e crédito são os deste sítio.") : QString());
    corpo += QStringLiteral("<table class=\"mes\"><thead><tr><th>%1</th><th>Ligações</th><th>Saídas</th>"
                            "<th>Entradas</th><th>Duração</th>")
                 .arg(h(TituloChave(por)));
    // Headings here and cells in linha run over the same ClassesTabela, which keeps each amount
    // under its class.
    for (int c : ClassesTabela)
        corpo += QStringLiteral("<th>%1</th>").arg(TextoClasse(c));
    corpo += QStringLiteral("<th>Valor</th>");
    if (limites)
        corpo += QStringLiteral("<th>Limite</th><th>Crédito usado</th><th>Situação</th>");
    corpo += QStringLiteral("</tr></thead><tbody>");
    // Builds a group's row or the closing total. The label is passed apart from g because the
    // total shows "Total" and not its own key; an empty key shows as a dash.
    const auto linha = [&](const TotalGrupo& g, const QString& chave, bool total) {
        QString l = QStringLiteral("<tr%1><td>%2</td><td class=\"n\">%3</td><td class=\"n\">%4</td>"
                                   "<td class=\"n\">%5</td><td class=\"n\">%6</td>")
                        .arg(total ? QStringLiteral(" class=\"total\"") : QString(),
                             h(chave.isEmpty() ? QStringLiteral("-") : chave))
                        .arg(g.ligacoes)
                        .arg(g.saidas)
                        .arg(g.entradas)
                        .arg(TextoDuracao(g.segundos));
        for (int c : ClassesTabela)
            l += QStringLiteral("<td class=\"n\">%1</td>").arg(ValorVirgula(g.valorClasse[std::size_t(c)]));
        l += QStringLiteral("<td class=\"n\">%1</td>").arg(ValorVirgula(g.valor));
        if (limites) {
            // The total is not looked up at all, so it gets empty cells even if its key happened
            // to match an entry.
            const auto i = total ? limites->end() : limites->find(g.chave);
            // A group without a limit still needs three cells, or its row would be shorter than
            // the heading. For one with a limit, a value of zero or less is shown as a dash, while
            // the credit used is shown in either case.
            if (i == limites->end())
                l += QStringLiteral("<td></td><td></td><td></td>");
            else
                l += QStringLiteral("<td class=\"n\">%1</td><td class=\"n\">%2</td><td>%3</td>")
                         .arg(i->second.valorLimite > 0 ? ValorVirgula(i->second.valorLimite)
                                                        : QStringLiteral("-"),
                              ValorVirgula(i->second.valorAtual),
                              i->second.livre ? QStringLiteral("livre") : QStringLiteral("bloqueado"));
        }
        return l + QStringLiteral("</tr>");
    };
    for (const TotalGrupo& g : r.grupos)
        corpo += linha(g, g.chave, false);
    corpo += linha(r.total, QStringLiteral("Total"), true);
    corpo += QStringLiteral("</tbody></table>");
    return pagina(QString::fromUtf8(titulos[int(por)]), QLatin1String(caminhos[int(por)]), corpo);
}

// The page holds only two images; the browser asks for each chart in a request of its own. The
// width and height given here match LarguraSvg and AlturaSvg, so the charts are shown unscaled.
QByteArray PaginaGraficos(const QDate& dia, bool compartilhado) {
    return pagina(
        QStringLiteral("Gráficos"), QStringLiteral("/graficos"),
        (compartilhado ? QStringLiteral("<p class=\"aviso\">As ligações de hoje são deste sítio; a média e o "
                                        "custo do mês são do arquivo compartilhado de todos os sítios.</p>")
                       : QString()) +
            QStringLiteral("<figure><figcaption>Ligações por hora: hoje (%1) e a média do mês</figcaption>"
                           "<img src=\"/graficos/hora.svg\" alt=\"Ligações por hora\" width=\"720\" "
                           "height=\"260\"></figure><figure><figcaption>Custo por dia do mês</figcaption>"
                           "<img src=\"/graficos/dia.svg\" alt=\"Custo por dia\" width=\"720\" "
                           "height=\"260\"></figure>")
                .arg(dia.toString(QStringLiteral("dd/MM/yyyy"))));
}

namespace {

// Situation, detail and failures are shown in any case; the fields of s.estado only when temEstado
// says that a status was read, as they would otherwise be shown as if they were real readings.
QString tabelaEstado(const admin::SituacaoColetor& s) {
    const EstadoColetor& e = s.estado;
    QString t = linhaEstado(QStringLiteral("Situação"), s.situacao) +
                linhaEstado(QStringLiteral("Detalhe"), s.detalhe);
    if (s.temEstado) {
        const auto data = [](const QDateTime& d) {
            return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QStringLiteral("-");
        };
        t += linhaEstado(QStringLiteral("Enlace"),
                         e.enlaceAtivo ? QStringLiteral("ativo") : QStringLiteral("inativo"));
        t += linhaEstado(QStringLiteral("Modelo"),
                         QStringLiteral("%1 (modelo %2)").arg(e.modelo).arg(e.modeloPABX));
        t += linhaEstado(QStringLiteral("Porta"), e.porta);
        t += linhaEstado(QStringLiteral("Último bilhete"),
                         e.ultimoBilhete.isValid()
                             ? QStringLiteral("%1, ramal %2, %3")
                                   .arg(data(e.ultimoBilhete), e.ultimoRamal, e.ultimoDestino)
                             : QStringLiteral("nenhum hoje"));
        t += linhaEstado(QStringLiteral("Ligações hoje"),
                         QStringLiteral("%1, total %2").arg(e.ligacoesHoje).arg(ValorVirgula(e.valorHoje)));
        t +=
            linhaEstado(QStringLiteral("Linhas no log de recuperação"), QString::number(e.linhasRecuperacao));
        t += linhaEstado(QStringLiteral("Linhas de LIGTMP à espera"), QString::number(e.pendentesLigTmp));
        t += linhaEstado(QStringLiteral("Fila de integração"), QString::number(e.filaIntegracao));
        t += linhaEstado(QStringLiteral("Comandos de texto pendentes"), QString::number(e.comandosTexto));
        // This row appears only when there is a reason to show, unlike the others, which use a
        // dash or a word for an empty value.
        if (!e.retendoBilhetes.isEmpty())
            t += linhaEstado(QStringLiteral("Retendo bilhetes"), e.retendoBilhetes);
        t += linhaEstado(QStringLiteral("Último alerta"),
                         e.ultimoAlerta.isEmpty()
                             ? QStringLiteral("-")
                             : QStringLiteral("%1 (%2)").arg(e.ultimoAlerta, data(e.ultimoAlertaEm)));
        t += linhaEstado(QStringLiteral("Estado gravado em"),
                         data(e.gravado) + QStringLiteral(" pelo processo ") + QString::number(e.pid));
    }
    // Outside the block above, so failures still appear when the status itself could not be read.
    for (auto i = s.falhas.cbegin(); i != s.falhas.cend(); ++i)
        t += linhaEstado(QStringLiteral("Falha: ") + i.key(), i.value());
    // The code goes into the class name, and Estilo colours the left border for codigo0, codigo1
    // and codigo2. The rows are inserted last, so percent signs in their text are not replaced.
    return QStringLiteral("<table class=\"estado codigo%1\"><tbody>%2</tbody></table>").arg(s.codigo).arg(t);
}

} // namespace

// The site's name is a heading only when there are several tables to tell apart; with one site the
// page looks as it does on a single installation.
QByteArray PaginaEstado(const std::vector<EstadoSitio>& sitios, const QString& erroBanco) {
    QString corpo = QStringLiteral("<p class=\"resumo\">Banco de dados: %1</p>")
                        .arg(h(erroBanco.isEmpty() ? QStringLiteral("acessível") : erroBanco));
    for (const EstadoSitio& e : sitios) {
        if (sitios.size() > 1)
            corpo += QStringLiteral("<h2>%1</h2>").arg(h(e.nome));
        corpo += tabelaEstado(e.situacao);
    }
    return pagina(QStringLiteral("Estado"), QStringLiteral("/estado"), corpo);
}

// Does not use pagina, as the tabs and the exit button make no sense before login. The notice may
// carry any text, since it is escaped here; an empty one leaves no paragraph behind.
QByteArray PaginaEntrada(const QString& aviso) {
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><title>Entrar · "
               "KOLVANE</title><link rel=\"stylesheet\" href=\"/estilo.css\"></head><body class=\"entrada\">"
               "<form method=\"post\" action=\"/login\"><h1>KOLVANE</h1>%1"
               "<label>Usuário <input name=\"usuario\" autocomplete=\"username\" maxlength=\"64\" "
               "required></label><label>Senha <input name=\"senha\" type=\"password\" "
               "autocomplete=\"current-password\" maxlength=\"256\" required></label>"
               "<button>Entrar</button></form></body></html>\n")
        .arg(aviso.isEmpty() ? QString() : QStringLiteral("<p class=\"aviso\">%1</p>").arg(h(aviso)))
        .toUtf8();
}

// Also stands apart from pagina. The status becomes both title and heading, and texto is escaped
// here, so callers can pass the plain messages that the parameter readers return.
QByteArray PaginaErro(int status, const QString& texto) {
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><title>%1</title>"
               "<link rel=\"stylesheet\" href=\"/estilo.css\"></head><body><main><h1>%1</h1><p>%2</p>"
               "<p><a href=\"/hoje\">Voltar</a></p></main></body></html>\n")
        .arg(status)
        .arg(h(texto))
        .toUtf8();
}

namespace {

// Margem is the space for labels on the left and below. With 20 units kept free at the top and 10
// at the right, the plot runs from x 40 to 710 and from y 20 to 220.
constexpr int LarguraSvg = 720, AlturaSvg = 260, Margem = 40;

// Leaves the svg element open; each chart closes it after its last shape. The white background is
// drawn first so that everything else lies over it.
QString inicioSvg(const QString& titulo) {
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\" width=\"%1\" height=\"%2\" "
               "font-family=\"sans-serif\" font-size=\"11\"><title>%3</title>"
               "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>")
        .arg(LarguraSvg)
        .arg(AlturaSvg)
        .arg(h(titulo));
}

// A round top for the axis: 1, 2 or 5 times a power of ten.
double topo(double maximo) {
    // With nothing to show the axis ends at 1, which also keeps the bar heights from dividing by
    // zero.
    if (maximo <= 0)
        return 1;
    // p is the power of ten at or below the maximum. For 37 it is 10: 10 and 20 are too low, so
    // the top is 50. For 720 it is 100 and the top is 1000.
    const double p = std::pow(10.0, std::floor(std::log10(maximo)));
    for (double f : {1.0, 2.0, 5.0, 10.0})
        if (f * p >= maximo)
            return f * p;
    // Ten times p already covers the maximum in exact arithmetic; this is reached only if rounding
    // in the logarithm left p too small.
    return 10 * p;
}

// Draws five grid lines with their labels. For a top of 50 the values are 0, 12.5, 25, 37.5 and
// 50, at y 220, 170, 120, 70 and 20. maximo must be the same rounded top that the bars are scaled
// by, or labels and bars would disagree.
QString eixo(double maximo, bool moeda) {
    QString s;
    const int base = AlturaSvg - Margem;
    for (int i = 0; i <= 4; ++i) {
        const double v = maximo * i / 4;
        const int y = base - int((base - 20) * i / 4);
        s += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"#ddd\"/>"
                            "<text x=\"%4\" y=\"%5\" text-anchor=\"end\">%6</text>")
                 .arg(Margem)
                 .arg(y)
                 .arg(LarguraSvg - 10)
                 .arg(Margem - 4)
                 .arg(y + 4)
                 .arg(moeda ? ValorVirgula(v) : QString::number(v, 'g', 4));
    }
    return s;
}

} // namespace

// Draws today's calls as bars and the month's average as a line over them. Both arrays are read at
// positions 0 to 23.
QByteArray SvgPorHora(const SeriesGraficos& g) {
    double maximo = 0;
    // The maximum is taken over both series, so one scale fits bars and line and neither runs out
    // of the plot.
    for (int i = 0; i < 24; ++i)
        maximo = std::max({maximo, double(g.porHoraHoje[std::size_t(i)]), g.mediaPorHoraMes[std::size_t(i)]});
    maximo = topo(maximo);
    QString s = inicioSvg(QStringLiteral("Ligações por hora")) + eixo(maximo, false);
    const int base = AlturaSvg - Margem, alto = base - 20;
    // Each hour gets 670 / 24, about 27.9 units. The bar for hour 10 has its slot from x 319.2,
    // and its label and the line's point are at the middle, 333.1.
    const double passo = double(LarguraSvg - Margem - 10) / 24;
    QString media;
    for (int i = 0; i < 24; ++i) {
        const double n = double(g.porHoraHoje[std::size_t(i)]);
        // The height is cut to whole units: 30 calls on an axis of 50 give 200 * 30 / 50 = 120, so
        // the bar starts at y 100 and ends on the base line.
        const int a = int(alto * n / maximo);
        const double x = Margem + i * passo;
        s += QStringLiteral(
                 "<rect class=\"hoje\" x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"#2b6cb0\">"
                 "<title>%5h: %6</title></rect><text x=\"%7\" y=\"%8\" text-anchor=\"middle\">%5</text>")
                 .arg(x + 2, 0, 'f', 1)
                 .arg(base - a)
                 .arg(passo - 4, 0, 'f', 1)
                 .arg(a)
                 .arg(i)
                 .arg(qint64(n))
                 .arg(x + passo / 2, 0, 'f', 1)
                 .arg(base + 14);
        // The points are gathered here and drawn after the loop, because later shapes cover
        // earlier ones and the line has to lie over the bars.
        media += QStringLiteral("%1,%2 ")
                     .arg(x + passo / 2, 0, 'f', 1)
                     .arg(base - alto * g.mediaPorHoraMes[std::size_t(i)] / maximo, 0, 'f', 1);
    }
    s += QStringLiteral(
             "<polyline points=\"%1\" fill=\"none\" stroke=\"#c05621\" stroke-width=\"2\"/>"
             "<rect x=\"%2\" y=\"4\" width=\"10\" height=\"10\" fill=\"#2b6cb0\"/><text x=\"%3\" y=\"13\">"
             "hoje</text><rect x=\"%4\" y=\"8\" width=\"10\" height=\"2\" fill=\"#c05621\"/>"
             "<text x=\"%5\" y=\"13\">média do mês</text></svg>\n")
             .arg(media.trimmed())
             .arg(LarguraSvg - 200)
             .arg(LarguraSvg - 186)
             .arg(LarguraSvg - 140)
             .arg(LarguraSvg - 126);
    return s.toUtf8();
}

// Draws one bar for each day present in custoPorDia; days without an entry leave a gap.
QByteArray SvgPorDia(const SeriesGraficos& g) {
    double maximo = 0;
    for (const auto& [d, v] : g.custoPorDia)
        maximo = std::max(maximo, v);
    maximo = topo(maximo);
    QString s = inicioSvg(QStringLiteral("Custo por dia")) + eixo(maximo, true);
    const int base = AlturaSvg - Margem, alto = base - 20;
    // The width is split into 31 slots whatever the month's length, so a day has the same place in
    // every month: day 15 starts at 40 + 14 * 21.6, about 342.6.
    const double passo = double(LarguraSvg - Margem - 10) / 31;
    for (const auto& [d, v] : g.custoPorDia) {
        // On an axis of 100 a cost of 80 gives a height of 160, so its bar starts at y 60.
        const int a = int(alto * v / maximo);
        const double x = Margem + (d.day() - 1) * passo;
        s +=
            QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"#2f855a\"><title>%5: %6"
                           "</title></rect><text x=\"%7\" y=\"%8\" text-anchor=\"middle\">%9</text>")
                .arg(x + 2, 0, 'f', 1)
                .arg(base - a)
                .arg(passo - 4, 0, 'f', 1)
                .arg(a)
                .arg(d.toString(QStringLiteral("dd/MM")), ValorVirgula(v))
                .arg(x + passo / 2, 0, 'f', 1)
                .arg(base + 14)
                .arg(d.day());
    }
    return (s + QStringLiteral("</svg>\n")).toUtf8();
}

// Some rules depend on names used elsewhere: codigo0 to codigo2 from tabelaEstado, total and n
// from the table rows, and nova, which Script gives to fresh calls so that they glow for two
// seconds. For printing, the menu, forms and CSV links are hidden, headings repeat on each page
// and rows are not split.
QByteArray Estilo() {
    return R"CSS(body{font-family:system-ui,sans-serif;margin:0;color:#1a202c;background:#f7fafc}
header{display:flex;align-items:center;gap:1em;background:#1a365d;color:#fff;padding:.5em 1em}
header .marca{font-weight:bold;letter-spacing:.1em}
nav a{color:#cbd5e0;text-decoration:none;margin-right:1em}nav a.ativo{color:#fff;font-weight:bold}
header form.sair{margin-left:auto}
main{padding:1em}h1{font-size:1.3em;margin:.2em 0 .6em}
table{border-collapse:collapse;background:#fff;font-size:.9em}
th,td{border:1px solid #e2e8f0;padding:.25em .5em;white-space:nowrap}th{background:#edf2f7;text-align:left}
td.n{text-align:right;font-variant-numeric:tabular-nums}tr.total td{font-weight:bold;background:#edf2f7}
tr.nova{animation:nova 2s}@keyframes nova{from{background:#fefcbf}to{background:#fff}}
.filtros{margin-bottom:.6em}.filtros label{margin-right:.6em}.resumo{margin:.4em 0}
table.estado th{width:16em}table.estado.codigo0{border-left:6px solid #38a169}
table.estado.codigo1{border-left:6px solid #d69e2e}table.estado.codigo2{border-left:6px solid #e53e3e}
body.entrada{display:flex;justify-content:center;padding-top:10vh}
body.entrada form{background:#fff;padding:2em;border:1px solid #e2e8f0;display:flex;flex-direction:column;gap:.8em;min-width:18em}
body.entrada label{display:flex;flex-direction:column}.aviso{color:#c53030}
figure{margin:0 0 1.5em}figcaption{font-weight:bold;margin-bottom:.3em}
@media print{
header,form,.filtros,#csv,a[href^="/csv"]{display:none}
body{background:#fff;font-size:10pt}main{padding:0}
table{width:100%;font-size:9pt}th,td{border:1px solid #999;padding:1pt 3pt}
thead{display:table-header-group}tr{page-break-inside:avoid}
a{color:inherit;text-decoration:none}
}
)CSS";
}

// Runs once a second, only where the table ligacoes exists. New calls arrive newest first, so they
// are inserted from the oldest up, and rows past the limit are dropped from the bottom. The cursor
// moves only after the rows are in place: a failed fetch leaves it alone and the next poll asks
// for the same calls. A restarted day reloads the page, and a 401 leads to the login. With one
// site the cursor is the newest call received, or the higher of the old cursor and ultimaSequencia
// when none came.
QByteArray Script() {
    // Polls the day's new calls and puts them on top, without a reload; every cell is text.
    return R"JS('use strict';
(function () {
  const tabela = document.getElementById('ligacoes');
  if (!tabela) return;
  const corpo = tabela.tBodies[0];
  const filtro = tabela.dataset.filtro || '';
  const limite = parseInt(tabela.dataset.limite || '500', 10);
  // Several sites: the cursor is one number per site, kept as the server gives it.
  const sitios = tabela.dataset.sitios === '1';
  let ultima = sitios ? (tabela.dataset.ultima || '') : parseInt(tabela.dataset.ultima || '0', 10);
  const campos = (sitios ? ['sitio'] : []).concat(['sequencia', 'tipo', 'hora', 'tronco', 'ramal', 'operadora',
                                                    'numero', 'duracao', 'codigo', 'classe', 'destino', 'valor']);
  function moeda(v) { return v.toFixed(2).replace('.', ','); }
  async function consulta() {
    try {
      const r = await fetch('/api/hoje?' + (filtro ? filtro + '&' : '') + 'depois=' + encodeURIComponent(ultima),
                            {credentials: 'same-origin', cache: 'no-store'});
      if (r.status === 401) { location.href = '/login'; return; }
      if (!r.ok) return;
      const d = await r.json();
      if (sitios ? d.reinicio : d.ultimaSequencia < ultima) { location.reload(); return; }
      for (const l of d.ligacoes.slice().reverse()) {
        const tr = document.createElement('tr');
        tr.dataset.seq = l.sequencia;
        tr.className = 'nova';
        for (const c of campos) {
          const td = document.createElement('td');
          td.textContent = c === 'valor' ? moeda(l.valor) : String(l[c]);
          if (c === 'valor') td.className = 'n';
          tr.appendChild(td);
        }
        corpo.insertBefore(tr, corpo.firstChild);
      }
      while (corpo.rows.length > limite) corpo.deleteRow(corpo.rows.length - 1);
      if (sitios) ultima = d.depois;
      else if (d.ligacoes.length) ultima = d.ligacoes[0].sequencia;
      else ultima = Math.max(ultima, d.ultimaSequencia);
      document.getElementById('quantidade').textContent = d.quantidade;
      document.getElementById('valor').textContent = d.valorTexto;
    } catch (e) { /* the next poll tries again */ }
  }
  setInterval(consulta, 1000);
})();
)JS";
}

} // namespace kolvane::web
