/*
 * Turns query results into text in two steps: a table of string rows is built first, then written
 * either as semicolon-separated CSV or as columns padded with spaces. The month's CSV and its
 * printed table share one builder, so both have the same columns, order and totals line, while the
 * day's CSV lays out its own rows. Quoting is the last step and belongs to the CSV form alone.
 * Numbers come out as the results hold them, so masking must be done before.
 */
#include "collector/records/relatorio_formato.h"

#include <QStringList>

namespace kolvane {
namespace {

// A field quoted when it holds the separator, a quote or a line end; a text a spreadsheet would
// take for a formula gets a leading apostrophe, so a stored text can never run as one.
QString campo(const QString& texto) {
    QString t = texto;
    // The apostrophe goes in before the test for quoting, so a text that needs both gets both:
    // =A;B leaves as "'=A;B" with the quotes outside.
    if (!t.isEmpty() && (t[0] == u'=' || t[0] == u'+' || t[0] == u'@' || t[0] == u'\t'))
        t.prepend(u'\'');
    if (t.contains(u';') || t.contains(u'"') || t.contains(u'\n') || t.contains(u'\r'))
        return u'"' + QString(t).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    return t;
}

// Each row ends in CR LF, the last one too, and the bytes are UTF-8 without a byte order mark.
QByteArray linhas(const QList<QStringList>& tabela) {
    QByteArray b;
    for (const QStringList& l : tabela) {
        QStringList c;
        for (const QString& s : l)
            c << campo(s);
        b += c.join(u';').toUtf8() + "\r\n";
    }
    return b;
}

// Column order of the classes. The numbers index valorClasse, which has ten places, so each of 0
// to 9 stands here once; headings and cells both loop over this list, which keeps them aligned.
const int ClassesMostradas[] = {7, 1, 2, 3, 4, 5, 0, 6, 9, 8};

QList<QStringList> tabelaMes(const ResultadoMes& r, Agrupamento por) {
    QStringList cab{TituloChave(por), QStringLiteral("Ligações"), QStringLiteral("Saídas"),
                    QStringLiteral("Entradas"), QStringLiteral("Duração")};
    for (int c : ClassesMostradas)
        cab << (c == 8 ? QStringLiteral("Sem classe") : TextoClasse(c));
    cab << QStringLiteral("Valor");
    QList<QStringList> t{cab};
    // An empty key shows as "-" so the row still has a visible first cell. The key is passed apart
    // from the group because the totals line takes a fixed word, not r.total.chave.
    const auto linha = [&](const TotalGrupo& g, const QString& chave) {
        QStringList l{chave.isEmpty() ? QStringLiteral("-") : chave, QString::number(g.ligacoes),
                      QString::number(g.saidas), QString::number(g.entradas), TextoDuracao(g.segundos)};
        for (int c : ClassesMostradas)
            l << ValorVirgula(g.valorClasse[std::size_t(c)]);
        l << ValorVirgula(g.valor);
        t << l;
    };
    for (const TotalGrupo& g : r.grupos)
        linha(g, g.chave);
    linha(r.total, QStringLiteral("Total"));
    return t;
}

} // namespace

QString ValorVirgula(double valor) {
    // QString::number ignores the locale and writes no thousands separator, so the one dot is the
    // decimal point: 1234.5 gives "1234.50", then "1234,50".
    return QString::number(valor, 'f', 2).replace(u'.', u',');
}

QString TituloChave(Agrupamento por) {
    switch (por) {
    case Agrupamento::Ramal:
        return QStringLiteral("Ramal");
    case Agrupamento::Destino:
        return QStringLiteral("Número");
    case Agrupamento::Codigo:
        return QStringLiteral("Código");
    case Agrupamento::Classe:
        break;
    }
    return QStringLiteral("Classe");
}

QByteArray CsvHoje(const ResultadoHoje& r) {
    QList<QStringList> t{{QStringLiteral("Seq."), QStringLiteral("Tp"), QStringLiteral("Hora"),
                          QStringLiteral("Trc"), QStringLiteral("Ramal"), QStringLiteral("Op"),
                          QStringLiteral("Telefone"), QStringLiteral("Duração"), QStringLiteral("Cód"),
                          QStringLiteral("Classe"), QStringLiteral("Destino"), QStringLiteral("Valor")}};
    for (const LigacaoHoje& l : r.ligacoes)
        t << QStringList{QString::number(l.sequencia),
                         l.entrada ? QStringLiteral("E") : QStringLiteral("S"),
                         l.hora.toString(QStringLiteral("HH:mm:ss")),
                         l.tronco,
                         l.ramal,
                         l.operadora,
                         l.numero,
                         l.duracao,
                         l.codigo,
                         l.classe,
                         l.destino,
                         ValorVirgula(l.valor)};
    // These totals cover every call the filter takes, so they can exceed the sum of the lines
    // above when the list was cut at the limit. The blanks put the count under Telefone and the
    // cost under Valor.
    t << QStringList{
        QStringLiteral("Total"),       QString(), QString(), QString(), QString(), QString(),
        QString::number(r.quantidade), QString(), QString(), QString(), QString(), ValorVirgula(r.valor)};
    // Several sites: each line says whose call it is, first, as on the page.
    if (r.variosSitios) {
        t[0].prepend(QStringLiteral("Sítio"));
        // Row i holds call i - 1, since row 0 is the heading. With two calls the table has four
        // rows, and i = 3, the totals line, fails 2 < 2 and gets a blank cell. The totals line
        // must therefore already be in the table.
        for (qsizetype i = 1; i < t.size(); ++i)
            t[i].prepend(i - 1 < qsizetype(r.ligacoes.size()) ? r.ligacoes[std::size_t(i - 1)].sitio
                                                              : QString());
    }
    return linhas(t);
}

QByteArray CsvMes(const ResultadoMes& r, Agrupamento por) {
    return linhas(tabelaMes(r, por));
}

QString TabelaMes(const ResultadoMes& r, Agrupamento por) {
    const QList<QStringList> t = tabelaMes(r, por);
    // The widest cell of each column, heading and totals line included, must be known before the
    // first line can be padded, hence two passes.
    QList<int> largura;
    for (const QStringList& l : t)
        for (int i = 0; i < l.size(); ++i) {
            if (largura.size() <= i)
                largura << 0;
            largura[i] = std::max(largura[i], int(l[i].size()));
        }
    QString s;
    for (const QStringList& l : t) {
        QStringList c;
        // The key reads from the left; the figures are pushed right so that their decimal commas
        // line up.
        for (int i = 0; i < l.size(); ++i)
            c << (i == 0 ? l[i].leftJustified(largura[i]) : l[i].rightJustified(largura[i]));
        s += c.join(QStringLiteral("  ")) + u'\n';
    }
    return s;
}

} // namespace kolvane
