/*
 * Prints the locality kept in TARVEL.INI, or picks one city from the cidade table and writes it
 * there. localidade goes to mostra when no city was asked for; otherwise it finds a single Cidade
 * by code or by folded name, then settles the local digits and the carrier (operadoraDe). The keys
 * are written only after all of that has passed, so a refused request leaves the file as it was.
 * Both paths read the table through cidades and word the city through descreve.
 */
#include "tools/admin/localidade.h"

#include "platform/banco_dados.h"
#include "platform/ini.h"
#include "platform/pasta_programa.h"
#include "tools/admin/admin.h"

#include <QSqlError>
#include <QSqlQuery>

namespace kolvane::admin {
namespace {

const QString Local = QStringLiteral("Localidade");
const QString Gerais = QStringLiteral("Parametros Gerais");

// The fields follow the column order of the SELECT in cidades, which fills them by position, so a
// new field has to go into both at the same point.
struct Cidade {
    qlonglong codigo = 0;
    QString nome, ddd, area, uf;
    bool capital = false;
};

// Upper case without accents, for a search as a person types it.
QString dobra(const QString& s) {
    QString r;
    // Form D splits an accented letter into its base letter and combining marks, and the marks are
    // then dropped: "ã" becomes "a" plus a tilde, and ends as "A".
    for (const QChar c : s.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            r += c.toUpper();
    // Outer blanks go and inner runs shrink to one, so "  São   Tomé " gives "SAO TOME".
    return r.simplified();
}

// filtro is pasted into the SQL as it stands, so values must travel in p, bound to its ? marks; an
// empty filtro reads the whole table. A failed query and one that finds no city both give an empty
// list, and only the failure fills *erro.
QList<Cidade> cidades(BancoDados& banco, const QString& filtro, const QVariantList& p, QString* erro) {
    QList<Cidade> l;
    QSqlQuery q =
        banco.consulta(Base::Dados,
                       QStringLiteral("SELECT cid_codigo, cid_descri, ddd_codigo, cid_area, uf_codigo, "
                                      "cid_capital FROM cidade ") +
                           filtro + QStringLiteral(" ORDER BY cid_codigo"),
                       p);
    if (q.lastError().isValid()) {
        *erro = q.lastError().text();
        return l;
    }
    while (q.next())
        l.append({q.value(0).toLongLong(), q.value(1).toString().trimmed(), q.value(2).toString().trimmed(),
                  q.value(3).toString().trimmed(), q.value(4).toString().trimmed(), q.value(5).toInt() != 0});
    return l;
}

// The second arg call fills %2 to %6 in one pass, so a percent sign inside a name is not taken for
// a marker. Code 7, Campinas, SP, 019, area 2, not a capital, reads "7 Campinas (SP), DDD 019,
// área 2".
QString descreve(const Cidade& c) {
    return QStringLiteral("%1 %2 (%3), DDD %4, área %5%6")
        .arg(c.codigo)
        .arg(c.nome, c.uf, c.ddd, c.area, c.capital ? QStringLiteral(", capital") : QString());
}

// Only reads, and returns 0 even when no locality is configured: that state is reported in the
// text, not in the exit code.
int mostra(BancoDados& banco, ArquivoIni& ini, QTextStream& saida) {
    const bool configurada = ini.leBooleano(Gerais, QStringLiteral("ELocal"), false);
    saida << "Localidade em vigor (" << ini.caminho() << "):\n";
    // The same six keys that localidade writes; a key added there has to be added here to be
    // shown.
    for (const char* k : {"Operadora", "CodigoCidade", "DDD", "Area", "DigitosLocais", "Capital"})
        saida << "  " << k << "=" << ini.leTexto(Local, QLatin1String(k)) << "\n";
    saida << "  ELocal=" << (configurada ? "1" : "0") << "\n";
    const QString codigo = ini.leTexto(Local, QStringLiteral("CodigoCidade")).trimmed();
    QString erro;
    // With no code in the file there is nothing to look up, and the branches below then print
    // neither the city nor the warning.
    const QList<Cidade> c = codigo.isEmpty() ? QList<Cidade>()
                                             : cidades(banco, QStringLiteral("WHERE cid_codigo = ?"),
                                                       {codigo.toLongLong()}, &erro);
    if (!c.isEmpty())
        saida << "Cidade: " << descreve(c.first()) << "\n";
    else if (!codigo.isEmpty())
        saida << "Aviso: a cidade " << codigo << " não está na tabela cidade.\n";
    // Sections 0 to -2 of the path drop the file name, so /srv/x/TARVEL.INI suggests --home
    // /srv/x.
    if (!configurada)
        saida << "A localidade não está configurada; o coletor não inicia sem ela. Use:\n"
              << "  kolvane-admin localidade --home " << ini.caminho().section(QLatin1Char('/'), 0, -2)
              << " --cidade CODIGO   (ou --procura NOME)\n";
    return 0;
}

// The installation's default carrier: the one asked for, the one in force, or the only carrier
// with an active basic plan.
bool operadoraDe(const Opcoes& o, BancoDados& banco, ArquivoIni& ini, QString* operadora,
                 QTextStream& erros) {
    // A carrier given on the command line wins over the file but has to exist in operadora; if it
    // does not, the command stops rather than falling back to the next source.
    if (!o.operadora.isEmpty()) {
        QSqlQuery q = banco.consulta(
            Base::Dados, QStringLiteral("SELECT 1 FROM operadora WHERE ope_codigo = ?"), {o.operadora});
        if (!q.next()) {
            erros << "Erro: a operadora " << o.operadora << " não está na tabela operadora.\n";
            return false;
        }
        *operadora = o.operadora;
        return true;
    }
    *operadora = ini.leTexto(Local, QStringLiteral("Operadora")).trimmed();
    // A carrier already in the file is kept without a look at the tables, so choosing another city
    // later does not change it.
    if (!operadora->isEmpty())
        return true;
    QSqlQuery q =
        banco.consulta(Base::Dados, QStringLiteral("SELECT DISTINCT ope_codigo FROM planotar WHERE "
                                                   "plt_basico = 1 AND plt_estado = 1 AND plt_habili = 1 "
                                                   "ORDER BY ope_codigo"));
    QStringList candidatas;
    while (q.next())
        candidatas << q.value(0).toString().trimmed();
    // DISTINCT counts carriers, not plans: plans 21:1 and 21:3 leave the single candidate 21,
    // which is taken. With 21 and 31 nothing is chosen, and the message lists both.
    if (candidatas.size() == 1) {
        *operadora = candidatas.first();
        return true;
    }
    if (candidatas.isEmpty())
        erros << "Erro: nenhum plano básico ativo indica a operadora da instalação; importe os planos "
                 "(tabela planotar) ou informe --operadora OP.\n";
    else
        erros << "Erro: informe a operadora da instalação com --operadora OP (operadoras com plano básico "
                 "ativo: "
              << candidatas.join(QStringLiteral(", ")) << ").\n";
    return false;
}

} // namespace

// Returns 2 for options it cannot use, 1 when a connection, the tables or the file stop it, and 0
// when done.
int localidade(const Opcoes& o, QTextStream& saida, QTextStream& erros) {
    if (!pastaValida(o, erros))
        return 2;
    if (!o.cidade.isEmpty() && !o.procura.isEmpty()) {
        erros << "Erro: use --cidade ou --procura, não os dois.\n";
        return 2;
    }
    BancoDados banco;
    if (!conectaBases(o, banco, saida, erros))
        return 1;
    ArquivoIni ini(caminho(QStringLiteral("TARVEL.INI")));
    // Without a city nothing is written; --operadora and --digitos take effect only together with
    // one.
    if (o.cidade.isEmpty() && o.procura.isEmpty())
        return mostra(banco, ini, saida);
    if (!banco.existeTabela(Base::Dados, QStringLiteral("cidade"))) {
        erros
            << "Erro: a tabela cidade não existe; rode kolvane-admin init e importe as tabelas de tarifas.\n";
        return 1;
    }

    QString erro;
    Cidade cidade;
    if (!o.cidade.isEmpty()) {
        bool ok = false;
        // The whole text has to be a number: "7" passes, while "7a" or a city name sets ok to
        // false and the message points to --procura.
        const qlonglong codigo = o.cidade.toLongLong(&ok);
        if (!ok) {
            erros << "Erro: --cidade espera o código numérico da cidade (recebido '" << o.cidade
                  << "'); para procurar pelo nome use --procura.\n";
            return 2;
        }
        const QList<Cidade> l = cidades(banco, QStringLiteral("WHERE cid_codigo = ?"), {codigo}, &erro);
        if (l.isEmpty()) {
            erros
                << "Erro: a cidade " << codigo << " não está na tabela cidade"
                << (erro.isEmpty() ? QString() : QStringLiteral(" (") + erro + QLatin1Char(')'))
                << "; importe as tabelas de tarifas (kolvane-admin tarifas importa) ou procure o código com "
                   "--procura NOME.\n";
            return 1;
        }
        cidade = l.first();
    } else {
        const QString alvo = dobra(o.procura);
        QList<Cidade> achadas, exatas;
        for (const Cidade& c : cidades(banco, {}, {}, &erro)) {
            const QString nome = dobra(c.nome);
            if (nome.contains(alvo))
                achadas << c;
            if (nome == alvo)
                exatas << c;
        }
        // A single exact name beats the longer names that contain it: "sao pedro" matches São
        // Pedro and São Pedro da Serra, and the first is taken. When two cities share the exact
        // name, achadas stays whole and the user has to choose by code.
        if (exatas.size() == 1)
            achadas = exatas;
        if (achadas.isEmpty()) {
            erros << "Erro: nenhuma cidade da tabela cidade tem '" << o.procura << "' no nome.\n";
            return 1;
        }
        if (achadas.size() > 1) {
            erros << "Erro: " << achadas.size() << " cidades têm '" << o.procura
                  << "' no nome; escolha uma com --cidade CODIGO:\n";
            // The count above is the full one but the list stops at 30: 45 matches print "45" and
            // 30 cities.
            for (qsizetype i = 0; i < achadas.size() && i < 30; ++i)
                erros << "  " << descreve(achadas.at(i)) << "\n";
            return 1;
        }
        cidade = achadas.first();
    }
    // The texts were trimmed when read, so a column of blanks counts as missing here too.
    if (cidade.ddd.isEmpty() || cidade.area.isEmpty()) {
        erros << "Erro: a cidade " << cidade.codigo << " (" << cidade.nome
              << ") não tem DDD ou área tarifária na tabela cidade (ddd_codigo, cid_area).\n";
        return 1;
    }
    // The file's value, or 8 when it has none, is only the starting point; a valid --digitos
    // replaces it.
    int digitos = ini.leInteiro(Local, QStringLiteral("DigitosLocais"), 8);
    if (!o.digitos.isEmpty()) {
        bool ok = false;
        digitos = o.digitos.toInt(&ok);
        if (!ok || digitos < 1 || digitos > 20) {
            erros << "Erro: --digitos espera o número de dígitos de um telefone local (1 a 20).\n";
            return 2;
        }
    }
    // Placed after the option is read, so it has the last word: --digitos 8 with area code 011
    // still writes 9.
    if (cidade.ddd == QLatin1String("011"))
        digitos = 9; // as the collector forces it for that area code
    QString operadora;
    if (!operadoraDe(o, banco, ini, &operadora, erros))
        return 1;

    const std::pair<const char*, QString> chaves[] = {
        {"Operadora", operadora},
        {"CodigoCidade", QString::number(cidade.codigo)},
        {"DDD", cidade.ddd},
        {"Area", cidade.area},
        {"DigitosLocais", QString::number(digitos)},
        {"Capital", cidade.capital ? QStringLiteral("1") : QStringLiteral("0")},
    };
    // The loop ends at the first failed write; keys before it are already written, but ELocal
    // below is not reached.
    for (const auto& [k, v] : chaves)
        if (!ini.escreveTexto(Local, QLatin1String(k), v)) {
            erros << "Erro: não foi possível escrever " << ini.caminho() << ".\n";
            return 1;
        }
    // ELocal goes last because it declares the locality ready for the collector; a run that failed
    // on one of the keys above does not switch it on.
    if (!ini.escreveBooleano(Gerais, QStringLiteral("ELocal"), true)) {
        erros << "Erro: não foi possível escrever " << ini.caminho() << ".\n";
        return 1;
    }
    saida << "Localidade gravada em " << ini.caminho() << ": " << descreve(cidade) << "; operadora "
          << operadora << ", " << digitos << " dígitos locais; ELocal=1.\n"
          << "O coletor lê a localidade ao iniciar: reinicie-o se estiver em execução.\n";
    return 0;
}

} // namespace kolvane::admin
