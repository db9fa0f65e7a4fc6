/*
 * Fills and empties the tariff store that a Tarifador holds in `tarifa`, reading it from the Dados
 * database, INI files and the plan libraries. CarregaTarifacao does the full load: installation
 * city first, then plans, then the city, holiday, trunk and special-number lists, then the look-up
 * tables. RecarregaTarifacao refreshes those parts except the installation and its city lists, and
 * LiberaTarifacao empties the store. A failed full load leaves its reason in FalhaCarga, which is
 * what makes RetentaTarifacao run the load again from the general tick. Helpers append what goes
 * wrong to an error list and carry on, so each caller decides what a failure means.
 */
#include "collector/tariff/carga_tarifacao.h"

#include "collector/core/carrega_configuracao.h"
#include "collector/core/log_operacao.h"
#include "collector/core/relator_uma_vez.h"
#include "collector/tariff/biblioteca_plano.h"
#include "collector/tariff/consultas_tarifa.h"
#include "collector/tariff/conversao_tarifa.h"
#include "collector/tariff/indice_prefixos.h"
#include "collector/tariff/tarifador.h"
#include "platform/aviso.h"
#include "platform/ini.h"
#include "platform/pasta_programa.h"
#include "platform/relogio.h"

#include <QFile>
#include <QLibrary>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringEncoder>

namespace kolvane {
namespace {

// Closes each block appended to the monthly Carga file, so that successive loads can be told
// apart.
const QString Tracos = QString(48, QLatin1Char('-'));

// Reads a yes/no column whatever type the driver returns. Null is false and a number is true
// unless 0; other text is true only as "true", "t" or "s" in either case, so "S" and "2" are true
// while "sim" is false.
bool flag(const QVariant& v) {
    if (v.isNull())
        return false;
    bool ok = false;
    const int n = v.toInt(&ok);
    if (ok)
        return n != 0;
    const QString t = v.toString().trimmed().toLower();
    return t == QLatin1String("true") || t == QLatin1String("t") || t == QLatin1String("s");
}

// City codes are integers in the tables; a code that is not a number still binds, as text.
QVariant codigoCidade(const QString& t) {
    bool ok = false;
    const int n = t.trimmed().toInt(&ok);
    return ok ? QVariant(n) : QVariant(t);
}

// The rows are read out and the statement closed at once: PostgreSQL streams a forward-only result
// and cannot run another statement on the connection until it is done.
Resultado consulta(Tarifador& c, const QString& sql, const QVariantList& valores, QStringList* erros) {
    // A failed query gives the same empty result as a query without rows. Only the line added to
    // `erros` tells the two apart, so a caller that must know has to pass a list and look at it.
    QSqlQuery q = c.db.consulta(Base::Dados, sql, valores);
    Resultado r;
    if (q.lastError().isValid()) {
        if (erros)
            *erros << q.lastError().text();
        return r;
    }
    const int colunas = q.record().count();
    while (q.next()) {
        QVariantList l;
        for (int k = 0; k < colunas; ++k)
            l << q.value(k);
        r.linhas.push_back(std::move(l));
    }
    return r;
}

// The codes a city number can equal: those written as the number is.
void montaCidades(ConjuntoInteiros& s, const QStringList& l) {
    // A code is kept only if writing its number back gives the same text: "71" is kept, while
    // "071" converts to 71, is written as "71" and is left out.
    std::vector<qint64> codigos;
    for (const QString& x : l) {
        bool ok = false;
        const int n = x.toInt(&ok);
        if (ok && QString::number(n) == x.toLower())
            codigos.push_back(n);
    }
    s.monta(std::move(codigos));
}

// Needs CidadeInstalacao already set, since both queries bind it. The installation city is kept
// out of CidadesConurbadas but is put first in CidadesLocais, so it counts as local even when
// `locais` has no row for it. The integer sets are built last, from the finished text lists.
void carregaCidades(Tarifador& c, QStringList* erros) {
    Tarifacao& t = c.tarifa;
    t.CidadesConurbadas.clear();
    Resultado q = consulta(c,
                           QStringLiteral("SELECT cid_codigo FROM conurba WHERE cnb_sigla IN "
                                          "(SELECT cnb_sigla FROM conurba WHERE cid_codigo = ?)"),
                           {codigoCidade(t.CidadeInstalacao)}, erros);
    while (q.next()) {
        const QString cod = q.value(0).toString().trimmed();
        if (cod != t.CidadeInstalacao)
            t.CidadesConurbadas << cod;
    }
    t.CidadesLocais = QStringList{t.CidadeInstalacao};
    q = consulta(c, QStringLiteral("SELECT loc_codigo FROM locais WHERE cid_codigo = ?"),
                 {codigoCidade(t.CidadeInstalacao)}, erros);
    while (q.next())
        t.CidadesLocais << q.value(0).toString().trimmed();
    montaCidades(t.conurbadas, t.CidadesConurbadas);
    montaCidades(t.locais, t.CidadesLocais);
}

// Keeps each date twice: as text in Feriados and as a Julian day in feriadosDia, which is the one
// Tarifacao::feriado looks in. Dates that are null or invalid go into neither.
void carregaFeriados(Tarifador& c, QStringList* erros) {
    Tarifacao& t = c.tarifa;
    t.Feriados.clear();
    t.feriadosDia.clear();
    Resultado q = consulta(c, QStringLiteral("SELECT fer_data FROM feriado"), {}, erros);
    while (q.next()) {
        const QDate d = q.value(0).toDate();
        if (d.isValid()) {
            t.Feriados << d.toString(QStringLiteral("dd/MM/yyyy"));
            t.feriadosDia.insert(d.toJulianDay());
        }
    }
}

// Sets every trunk from 1 to MaxTroncos to its defaults before reading the table, so a trunk
// without a row ends with the default carrier, no routes and TroncoSemOperadora true, and nothing
// is left from an earlier load. OperadoraPadrao must be set before this runs.
void carregaTroncos(Tarifador& c, QStringList* erros) {
    Tarifacao& t = c.tarifa;
    for (int n = 1; n <= MaxTroncos; ++n) {
        t.OperadoraTronco[n] = t.OperadoraPadrao;
        t.RotasTronco[n].clear();
        t.PrefixosVoip[n].clear();
        t.TroncoSemOperadora[n] = true;
    }
    t.TroncosCelulares.clear();
    Resultado q = consulta(
        c,
        QStringLiteral(
            "SELECT tro_codigo, tro_celular, ope_codigo, tro_tipo, tro_rotas, tro_nutilope FROM tronco"),
        {}, erros);
    while (q.next()) {
        const QString codigo = q.value(0).toString().trimmed();
        // The trunk code serves as an array index below, so text that is not a number becomes -1
        // and leaves through the same range test as 0 or a number above MaxTroncos.
        bool ok = false;
        int n = codigo.toInt(&ok);
        if (!ok)
            n = -1;
        if (n < 1 || n > MaxTroncos)
            continue;
        if (flag(q.value(1)))
            t.TroncosCelulares << codigo;
        QString ope = q.value(2).toString().trimmed().left(2);
        // Only "00" stands for the default carrier. Any other code replaces the default set above,
        // even an empty one.
        t.OperadoraTronco[n] = ope == QLatin1String("00") ? t.OperadoraPadrao : ope;
        // Routes are kept only for trunks whose tro_tipo is "1"; for the others the list stays
        // empty, whatever tro_rotas holds.
        if (q.value(3).toString().trimmed() == QLatin1String("1"))
            t.RotasTronco[n] = q.value(4).toString().trimmed().left(40);
        t.TroncoSemOperadora[n] = flag(q.value(5));
    }
    // The keys are lower-cased copies of the codes as written in the table, not of the parsed
    // number. The `true` carries no information: being present is what counts.
    std::vector<std::pair<QString, bool>> celulares;
    for (const QString& x : t.TroncosCelulares)
        celulares.emplace_back(x.toLower(), true);
    t.celulares.monta(std::move(celulares));
    // The keys pad the trunk number to two digits: trunk 5 is read from T05 and trunk 12 from T12.
    const ArquivoIni voip(caminho(QStringLiteral("VOIP.INI")));
    for (int n = 1; n <= MaxTroncos; ++n)
        t.PrefixosVoip[n] =
            voip.leTexto(QStringLiteral("Prefixos"), QStringLiteral("T%1").arg(n, 2, 10, QLatin1Char('0')))
                .left(10);
}

// NumerosSemOperadora is filled from two tables: every row of excecao, and the rows of numesp
// whose nes_nopera is set. The latter are in NumerosEspeciais as well.
void carregaEspeciais(Tarifador& c, QStringList* erros) {
    Tarifacao& t = c.tarifa;
    t.NumerosSemOperadora.clear();
    t.NumerosEspeciais.clear();
    Resultado q = consulta(c, QStringLiteral("SELECT numero FROM excecao"), {}, erros);
    while (q.next())
        t.NumerosSemOperadora << q.value(0).toString();
    q = consulta(c, QStringLiteral("SELECT nes_numero, nes_nopera FROM numesp ORDER BY nes_numero"), {},
                 erros);
    while (q.next()) {
        const QString n = q.value(0).toString();
        t.NumerosEspeciais << n;
        if (flag(q.value(1)))
            t.NumerosSemOperadora << n;
    }
    // The sort must come before the loop below, which stores each entry's position in this list as
    // its value. Reordering NumerosEspeciais afterwards would make those positions point at other
    // entries.
    t.NumerosEspeciais.sort(Qt::CaseInsensitive);
    // Of the entries a number begins with, the one sorted last is taken.
    t.especiais.limpa();
    for (qsizetype i = 0; i < t.NumerosEspeciais.size(); ++i) {
        const QString entrada = t.NumerosEspeciais[i].left(20).trimmed();
        // An empty entry would claim every number.
        if (!entrada.isEmpty())
            t.especiais.poe(entrada, uint32_t(i));
    }
}

QString textoAparado(const QVariant& v) {
    return v.isNull() ? QString() : v.toString().trimmed();
}

// Drops the tables that CarregaTabelasTarifa fills, clearing the loaded mark first. The held copy
// of sub_sistem is not among them, so it survives until a later read succeeds.
void liberaTabelas(Tarifacao& t) {
    t.tabelasCarregadas = false;
    t.cidades.clear();
    t.areaMatriz.clear();
    t.degrausMatriz.limpa();
    t.siglasOperadora.limpa();
    t.siglasTronco.limpa();
    t.indice.reset();
}

void liberaPlanos(Tarifacao& t) {
    // Rows first, then the library: a plan's row blocks never outlive the plan.
    for (PlanoTarifa& p : t.ListaPlanos) {
        // The address lists point at the rows, so they are emptied before the rows they refer to.
        p.enderecosLinhas.clear();
        p.enderecosLinhasTipo9.clear();
        p.linhas.clear();
        p.linhasTipo9.clear();
        // The export's address is only good while the library is loaded, so it is cleared before
        // the reference to the library is given up.
        p.calculaValor = nullptr;
        p.biblioteca.reset();
    }
    t.ListaPlanos.clear();
}

void capturaTabela25(Tarifacao& t, const QString& descricao, int tipo, const std::array<double, 10>& v,
                     int pecas) {
    // The count stops at the size of the table. Once the table is full, each further row
    // overwrites the last entry instead of writing past the end.
    t.QuantidadeTabela25 = std::min(t.QuantidadeTabela25 + 1, int(t.Tabela25.size()));
    EntradaTabela25& e = t.Tabela25[size_t(t.QuantidadeTabela25 - 1)];
    e.descricao = descricao.left(40);
    e.tipo = tipo;
    e.valores = {};
    // Pieces from the fourth on share index 3, so the last of them stays. With six pieces, indexes
    // 0 to 2 hold the first three and index 3 ends with the sixth.
    for (int k = 0; k < pecas; ++k)
        e.valores[size_t(std::min(k, 3))] = v[size_t(k)];
}

// Loads the enabled plans; returns the number of plan rows, -1 when the plan query failed.
// `inicial` marks the start-up load, the only one that records lines in ErrosCarga and Tabela25.
int carregaPlanos(Tarifador& c, bool inicial, QStringList* erros) {
    // Plans are appended to ListaPlanos, so liberaPlanos must have run before. `erros` must not be
    // null here, because the failure branch writes through it untested.
    Tarifacao& t = c.tarifa;
    QSqlQuery q = c.db.consulta(
        Base::Dados, QStringLiteral("SELECT ope_codigo, plt_codigo, plt_celular, plt_basico, plt_inivig, "
                                    "plt_ativac, plt_fimvig, plt_descon, plt_nomdll FROM planotar "
                                    "WHERE plt_estado <> 0 AND plt_habili <> 0 "
                                    "ORDER BY ope_codigo, plt_codigo"));
    if (q.lastError().isValid()) {
        *erros << QStringLiteral("Planos: ") + q.lastError().text();
        return -1;
    }
    // All plan rows are copied out and the statement finished before the loop, because each plan
    // runs further queries on the same connection.
    std::vector<QVariantList> linhasPlano;
    while (q.next()) {
        QVariantList l;
        for (int k = 0; k < 9; ++k)
            l << q.value(k);
        linhasPlano.push_back(std::move(l));
    }
    q.finish();
    const ArquivoIni tarvel = Tarvel();
    QSet<QString> faltaram; // a library several plans share is missing once, not once per plan
    for (const QVariantList& v : linhasPlano) {
        PlanoTarifa p;
        p.codOperadora = v[0].toString().trimmed().left(2);
        p.codPlanoTabela = v[1].toString().trimmed();
        // Pads the code to three digits, so "1" becomes "001" and text that is not a number
        // becomes "000". codPlanoTabela keeps the table's own form, which is what the queries
        // below have to bind.
        p.codPlano = QStringLiteral("%1").arg(p.codPlanoTabela.toInt(), 3, 10, QLatin1Char('0'));
        p.celular = flag(v[2]);
        p.basico = flag(v[3]);
        // A basic plan runs from plt_inivig to a fixed far date and its plt_fimvig is ignored. Any
        // other plan runs from plt_ativac to plt_fimvig.
        p.inicioVigencia = p.basico ? v[4].toDate() : v[5].toDate();
        p.fimVigencia = p.basico ? QDate(2999, 12, 31) : v[6].toDate();
        p.desconto = flag(v[7]);
        p.calcLocal = tarvel.leInteiro(QStringLiteral("Parametros Gerais"),
                                       QStringLiteral("CalcLocal") + p.codOperadora, 0);

        const QString nomeBiblioteca = v[8].toString().trimmed();
        QString erroBiblioteca;
        // A plan whose library does not load is still added below with its rows; only `biblioteca`
        // stays null. The warning is given once per library name in each load.
        p.biblioteca = CarregaBibliotecaPlano(nomeBiblioteca, &p.calculaValor, &erroBiblioteca);
        if (!p.biblioteca && !faltaram.contains(nomeBiblioteca)) {
            faltaram.insert(nomeBiblioteca);
            PedidoAviso aviso;
            aviso.titulo = QStringLiteral("Aviso");
            aviso.icone = Icone::Erro;
            aviso.texto = QStringLiteral("Arquivo ") + nomeBiblioteca +
                          QStringLiteral(" necessário ao programa não foi localizado!\n(") +
                          DescricaoBibliotecaProcurada(nomeBiblioteca, erroBiblioteca) + QLatin1Char(')');
            Pergunta(aviso);
        }

        // Stays empty when the plan has no discount or no row in percentual; ValoresOptDados then
        // leaves the values as they are written.
        std::array<QString, 10> percentuais;
        if (p.desconto) {
            Resultado pq = consulta(
                c,
                QStringLiteral("SELECT per_tipo0, per_tipo1, per_tipo2, per_tipo3, per_tipo4, per_tipo5, "
                               "per_tipo6, per_tipo7, per_tipo8, per_tipo9 FROM percentual "
                               "WHERE ope_codigo = ? AND plt_codigo = ?"),
                {p.codOperadora, p.codPlanoTabela}, erros);
            if (pq.next())
                for (int k = 0; k < 10; ++k)
                    percentuais[size_t(k)] = pq.value(k).toString();
        }

        // The newest opt_vigen comes first and opt_sequen orders rows of the same date. Both row
        // lists below are filled in this order and keep it.
        Resultado lq =
            consulta(c,
                     QStringLiteral("SELECT opt_descri, opt_vigen, opt_tipo, opt_dados FROM optarifa "
                                    "WHERE ope_codigo = ? AND plt_codigo = ? AND COALESCE(opt_contro, 0) = 0 "
                                    "ORDER BY opt_vigen DESC, opt_sequen"),
                     {p.codOperadora, p.codPlanoTabela}, erros);
        // The comparison is on text, which works because codPlano is zero-padded: "000" and "001"
        // pass, "002" and "010" do not.
        const bool captura =
            inicial && p.codOperadora == QLatin1String("25") && p.codPlano < QLatin1String("002");
        while (lq.next()) {
            const QString descricao = lq.value(0).toString();
            const QVariant vTipo = lq.value(2);
            bool tipoOk = false;
            // A null type skips the conversion, so tipoOk stays false and the row is treated like
            // one with unreadable text: it is kept as type 0, gets no percentage and does not mark
            // p.tipos.
            int tipo = vTipo.isNull() ? 0 : vTipo.toString().trimmed().toInt(&tipoOk);
            if (!tipoOk) {
                tipo = 0;
                if (inicial)
                    t.ErrosCarga << QStringLiteral("TipoTar: '%1' não é um número inteiro válido")
                                        .arg(vTipo.toString());
            } else if (tipo >= 0 && tipo <= 9) {
                p.tipos[size_t(tipo)] = true;
            }
            // Only the ten per_tipo columns exist; any other type has no percentage.
            const QString percentual =
                tipoOk && tipo >= 0 && tipo <= 9 ? percentuais[size_t(tipo)] : QString();
            int pecas = 0;
            const auto valores =
                ValoresOptDados(lq.value(3).toString(), p.desconto, percentual, erros, &pecas);
            LinhaTarifa linha = LinhaTarifa::monta(descricao, lq.value(1).toDate(), valores);
            (tipo == 9 ? p.linhasTipo9 : p.linhas).push_back(linha);
            if (captura)
                capturaTabela25(t, descricao, tipo, valores, pecas);
        }
        // The addresses are taken only when both lists are complete. Taken while rows were still
        // being added, they could be left dangling when a list grew and moved its rows.
        for (const LinhaTarifa& l : p.linhas)
            p.enderecosLinhas.push_back(l.comoC());
        for (const LinhaTarifa& l : p.linhasTipo9)
            p.enderecosLinhasTipo9.push_back(l.comoC());
        // The plan is moved, not copied: its address lists point at its own rows, and in a copy
        // they would still point at the rows of the plan that is about to be destroyed.
        t.ListaPlanos.push_back(std::move(p));
    }
    return int(linhasPlano.size());
}

// Each line holds the type, the description padded to 30 characters and the values. A description
// of 12 characters gets 18 spaces and one of 35 still gets one. The two leading spaces count in a
// value's width of 6, so a value longer than four characters pushes the rest of the line to the
// right.
void gravaTarifas25(const Tarifacao& t) {
    QStringList linhas;
    for (int i = 0; i < t.QuantidadeTabela25; ++i) {
        const EntradaTabela25& e = t.Tabela25[size_t(i)];
        QString l = QString::number(e.tipo) + QStringLiteral("  ") + e.descricao;
        l += QString(std::max<qsizetype>(1, 30 - e.descricao.size()), QLatin1Char(' '));
        for (double v : e.valores)
            l += (QStringLiteral("  ") + formataValor(v)).rightJustified(6);
        linhas << l;
    }
    GravaDiagnostico(QStringLiteral("Tarifas25.txt"), linhas, true);
}

// Gives the diagnostic file one name per month: a load in March 2031 goes to Carga0331.txt, and
// later loads of that month are appended to it.
QString mesAno() {
    return Hoje().toString(QStringLiteral("MMyy"));
}

} // namespace

// With `desconto` set and "+10", the text "0,30/0,12" splits into two pieces, which become 0.30 +
// 0.30 * 10 / 100 = 0.33 and 0.12 + 0.012 = 0.132. The other eight values stay 0 and *pecas is 2,
// which is how a caller tells a written 0 from a piece that was not there.
std::array<double, 10> ValoresOptDados(const QString& dados, bool desconto, const QString& percentual,
                                       QStringList* erros, int* pecas) {
    std::array<double, 10> v{};
    QString texto = dados;
    while (!texto.isEmpty() && texto.back().isSpace())
        texto.chop(1);
    QStringList partes;
    if (!texto.isEmpty()) {
        partes = texto.split(QLatin1Char('/'));
        // A slash at the end closes the last piece and does not open an empty one: "0,30/" is one
        // piece, "0,30//" is two.
        if (texto.endsWith(QLatin1Char('/')))
            partes.removeLast();
    }
    // Pieces after the tenth are ignored without an error line.
    const int n = std::min<int>(int(partes.size()), 10);
    if (pecas)
        *pecas = n;
    // The first character is always taken as the sign and never as a digit. "+" raises the value
    // and anything else lowers it, so "-5" turns 2.00 into 1.90. When nothing or just "0" follows
    // the sign, the values are not adjusted.
    const bool aumenta = !percentual.isEmpty() && percentual.front() == QLatin1Char('+');
    const QString p = percentual.mid(1);
    const bool ajusta = desconto && !p.isEmpty() && p != QLatin1String("0");
    // The label depends on `desconto` alone, not on which text failed: in a discounted plan a bad
    // piece is also reported under "Percentual: ".
    const QString rotulo = desconto ? QStringLiteral("Percentual: ") : QStringLiteral("Sem percentual: ");
    for (int k = 0; k < n; ++k) {
        QString erro;
        bool ok = false;
        double x = numeroVirgula(partes[k], &ok, &erro);
        if (ok && ajusta) {
            // `ok` is written again here, so a percentage that does not convert turns a good piece
            // into 0 as well, with one error line for each piece it was to be applied to.
            const double pct = numeroVirgula(p, &ok, &erro);
            x = aumenta ? x + x * pct / 100.0 : x - x * pct / 100.0;
        }
        if (!ok) {
            x = 0.0;
            if (erros)
                *erros << rotulo + erro;
        }
        v[size_t(k)] = x;
    }
    return v;
}

// When the file cannot be opened, the lines are dropped without a message. It is opened without
// text mode and the line ends are written out, so they are CR LF on every platform.
void GravaDiagnostico(const QString& arquivo, const QStringList& linhas, bool reescreve) {
    QFile f(caminho(arquivo));
    if (!f.open(reescreve ? (QIODevice::WriteOnly | QIODevice::Truncate)
                          : (QIODevice::WriteOnly | QIODevice::Append)))
        return;
    QStringEncoder enc(codificacaoNovosArquivos() == CodificacaoTexto::Latin1 ? QStringConverter::Latin1
                                                                              : QStringConverter::Utf8);
    for (const QString& l : linhas)
        f.write(enc.encode(l + QStringLiteral("\r\n")));
}

bool CarregaTabelasTarifa(Tarifador& c, QStringList* erros) {
    Tarifacao& t = c.tarifa;
    // Errors are gathered in a list of its own, so that a failure is noticed even when the caller
    // passes a null `erros`.
    QStringList falhas;
    Resultado cid = consulta(
        c,
        QStringLiteral(
            "SELECT cid_codigo, cid_descri, cid_area, uf_codigo, setor, cid_capital, ddd_codigo FROM cidade"),
        {}, &falhas);
    Resultado mtz =
        consulta(c, QStringLiteral("SELECT mtz_aread, mtz_degrau FROM matriz WHERE mtz_areao = ?"),
                 {t.AreaInstalacao}, &falhas);
    Resultado ope = consulta(
        c, QStringLiteral("SELECT ope_codigo, ope_sigla FROM operadora WHERE COALESCE(ope_fixo, 0) = 0"), {},
        &falhas);
    Resultado tro =
        consulta(c,
                 QStringLiteral("SELECT t.tro_codigo, o.ope_sigla FROM tronco t JOIN operadora o "
                                "ON o.ope_codigo = t.ope_codigo WHERE COALESCE(o.ope_fixo, 0) = 0"),
                 {}, &falhas);
    // All four results are in memory by now and nothing in the store has been touched. Emptying it
    // any earlier would lose the tables in use when one of the queries fails.
    if (!falhas.isEmpty()) {
        if (erros)
            *erros << falhas;
        return false;
    }
    liberaTabelas(t);
    while (cid.next()) {
        // Rows whose code gives no key are left out. The code itself is dropped from the stored
        // row, which shifts the columns by one: cid_descri is at index 0 and ddd_codigo at 5.
        const std::optional<qint64> chave = ChaveCidade(cid.value(0));
        if (chave)
            t.cidades.insert(*chave, cid.linha().mid(1));
    }
    // Records which origin area degrausMatriz was read for, since only that area's rows of matriz
    // are held.
    t.areaMatriz = t.AreaInstalacao;
    // A probe with LIMIT 1 takes the first row of a repeated pair, and so do the tables here.
    std::vector<std::pair<QString, QVariant>> degraus;
    while (mtz.next())
        degraus.emplace_back(mtz.value(0).toString(), mtz.value(1));
    t.degrausMatriz.monta(std::move(degraus));
    std::vector<std::pair<QString, QString>> siglas;
    while (ope.next())
        siglas.emplace_back(ope.value(0).toString(), textoAparado(ope.value(1)));
    t.siglasOperadora.monta(std::move(siglas));
    // The list was moved from just above and its content is unspecified until it is cleared for
    // the next use.
    siglas.clear();
    while (tro.next())
        siglas.emplace_back(tro.value(0).toString(), textoAparado(tro.value(1)));
    t.siglasTronco.monta(std::move(siglas));
    t.tabelasCarregadas = true;
    // Without the index the look-ups read the prefix tables per call, as before.
    CarregaIndicePrefixos(c, erros);
    // The result is ignored: a sub_sistem that cannot be read does not make this load fail.
    CarregaSubSistema(c);
    return true;
}

bool CarregaSubSistema(Tarifador& c) {
    Tarifacao& t = c.tarifa;
    QStringList erros;
    Resultado q = consulta(c, QStringLiteral("SELECT sub_ramal, sub_usuario FROM sub_sistem"), {}, &erros);
    // Tried again at the next interval either way: a table that cannot be read now is not read
    // every tick.
    t.subSistemaLido = Agora();
    const QString chave = QStringLiteral("sub-sistema");
    if (!erros.isEmpty()) {
        // Once per outage, not once a minute.
        RelataUmaVez(chave,
                     QStringLiteral("Ramais do sub-sistema não lidos: ") + erros.join(QStringLiteral("; ")),
                     Prioridade::Aviso, Causa::Chave);
        return false;
    }
    // Ends the reported cause, so that the next outage is reported again.
    TerminaCausa(chave);
    // Built aside and moved in at the end. Where an extension is repeated the first row read wins,
    // and that includes codes that differ only after their first 20 characters.
    QHash<QString, QString> novo;
    while (q.next()) {
        const QString ramal = q.value(0).toString().left(20).trimmed();
        if (!novo.contains(ramal))
            novo.insert(ramal, q.value(1).toString().trimmed().left(40));
    }
    t.subSistema = std::move(novo);
    return true;
}

// Does nothing until CarregaSubSistema has run once and set subSistemaLido; the first read comes
// from CarregaTabelasTarifa.
void AtualizaSubSistema(Tarifador& c) {
    const Tarifacao& t = c.tarifa;
    if (t.subSistemaLido.isValid() && t.subSistemaLido.secsTo(Agora()) >= IntervaloSubSistema &&
        c.db.conectado(Base::Dados))
        CarregaSubSistema(c);
}

// The order of the steps matters: the city lists and the matrix query bind the installation's city
// and area, and the trunks start from OperadoraPadrao. A failure does not end the load early;
// errors are gathered and judged at the end. The load fails when the plan query fails or when
// errosBanco has a line. Values that do not convert only go to ErrosCarga and do not fail it.
bool CarregaTarifacao(Tarifador& c) {
    Tarifacao& t = c.tarifa;
    // Tabela25 is blanked only on the first load or after LiberaTarifacao. A repeated load relies
    // on the count being reset to 0 and on capturaTabela25 rewriting each entry it takes.
    if (!t.listasCriadas) {
        t.listasCriadas = true;
        t.Tabela25.fill(EntradaTabela25{});
    }
    t.ErrosCarga.clear();
    t.QuantidadeTabela25 = 0;
    t.consultas = std::make_shared<ConsultasTarifa>(c.db);

    // These values from the configuration stand when the city has no row in cidade. UFInstalacao
    // has no such fallback and then keeps what it held.
    t.CidadeInstalacao = c.cfg.CodigoCidade.trimmed();
    t.DDDInstalacao = c.cfg.DDD;
    t.AreaInstalacao = c.cfg.Area;
    t.CapitalInstalacao = c.cfg.Capital;
    t.OperadoraPadrao = c.cfg.Operadora.left(2);
    bool certo = true;
    QStringList errosBanco;
    {
        Resultado q = consulta(
            c, QStringLiteral("SELECT ddd_codigo, cid_area, uf_codigo FROM cidade WHERE cid_codigo = ?"),
            {codigoCidade(t.CidadeInstalacao)}, &errosBanco);
        if (q.next()) {
            t.DDDInstalacao = q.value(0).toString().trimmed();
            t.AreaInstalacao = q.value(1).toString().trimmed();
            t.UFInstalacao = q.value(2).toString().trimmed();
            // The table's values replace the INI's for everyone who reads the locality.
            c.cfg.DDD = t.DDDInstalacao;
            c.cfg.Area = t.AreaInstalacao;
        }
    }

    liberaPlanos(t);
    const int planos = carregaPlanos(c, true, &t.ErrosCarga);
    // -1 means that the plan query failed and fails the load. 0 is a load that worked but found no
    // enabled plan: it brings up the notice below and can still return true.
    certo = planos >= 0;
    t.PlanosExistem = planos > 0;
    // A retry after a failed load asks nothing: the failure is in the log and the status already.
    const bool repeticao = !t.FalhaCarga.isEmpty();
    // Only a repeat whose plan query failed stays quiet. A repeat that reads planotar and finds no
    // plans still shows the notice, because that is a new answer.
    if (!t.PlanosExistem && !(repeticao && planos < 0)) {
        PedidoAviso aviso;
        aviso.titulo = QStringLiteral("Informação");
        aviso.icone = Icone::Informacao;
        aviso.texto = QStringList{QStringLiteral("Não existem planos de tarifas configurados."),
                                  QStringLiteral("Ligações não apresentarão destino e valor."), QString(),
                                  QStringLiteral("Execute o programa RIDudove e configure a "),
                                  QStringLiteral("localidade em que o programa foi instalado.")}
                          .join(QLatin1Char('\n'));
        const QString comando = ComandoLocalidade();
        aviso.textoLocal =
            QStringList{QStringLiteral("Não existem planos de tarifas configurados."),
                        QStringLiteral("Ligações não apresentarão destino e valor."), QString(),
                        QStringLiteral("Configure a localidade em que o programa foi instalado:"), comando}
                .join(QLatin1Char('\n'));
        Pergunta(aviso);
        RelataUmaVez(
            QStringLiteral("sem planos"),
            QStringLiteral("Não existem planos de tarifas configurados: as ligações ficam sem destino "
                           "e valor; configure a localidade com ") +
                comando,
            Prioridade::Aviso);
    }
    if (c.cfg.LogCalculoGeral)
        GravaDiagnostico(QStringLiteral("Carga") + mesAno() + QStringLiteral(".txt"),
                         t.ErrosCarga + QStringList{Tracos});

    carregaCidades(c, &errosBanco);
    carregaFeriados(c, &errosBanco);
    carregaTroncos(c, &errosBanco);
    carregaEspeciais(c, &errosBanco);
    // Not counted against the load: without them the look-ups fall back to reading on demand.
    liberaTabelas(t);
    CarregaTabelasTarifa(c, nullptr);
    if (!errosBanco.isEmpty())
        certo = false;
    if (c.cfg.LogCalculoGeral)
        gravaTarifas25(t);
    // Set whether the load worked or not; after a failure RetentaTarifacao counts its interval
    // from here, the end of the attempt.
    t.TentativaCarga = Agora();
    if (certo) {
        if (repeticao)
            LogEvento(QStringLiteral("Carga de tarifas concluída"), Prioridade::Info);
        // Clearing FalhaCarga is what stops RetentaTarifacao from loading again. `repeticao` was
        // taken from it earlier, so the log line above still knows that this was a retry.
        t.FalhaCarga.clear();
        TerminaCausa(QStringLiteral("carga-tarifas"));
        return true;
    }
    // With errosBanco empty, the load can only have failed on the plan query, whose "Planos: "
    // line is in ErrosCarga.
    const QStringList causas = errosBanco.isEmpty() ? t.ErrosCarga : errosBanco;
    // A closed connection answers every query with the driver's "not loaded": name the database.
    t.FalhaCarga = !c.db.conectado(Base::Dados)
                       ? QStringLiteral("o banco de dados DBDados não está conectado")
                   : causas.isEmpty() ? QStringLiteral("a consulta dos planos de tarifas falhou")
                                      : causas.first().simplified().left(200);
    // Tried again every minute: said once per cause.
    RelataUmaVez(QStringLiteral("carga-tarifas"),
                 QStringLiteral("Carga de tarifas: ") +
                     (errosBanco.isEmpty() ? t.FalhaCarga : errosBanco.join(QStringLiteral("; "))),
                 Prioridade::Aviso);
    return false;
}

// Keeps the installation data, its city lists, Tabela25 and ErrosCarga as the full load left them.
// The old plans and their libraries are let go before the new ones are read, so no pointer into
// ListaPlanos may be held across this call. The result reflects the plan query alone; errors in
// the other lists only reach the log.
bool RecarregaTarifacao(Tarifador& c) {
    Tarifacao& t = c.tarifa;
    if (!t.consultas)
        t.consultas = std::make_shared<ConsultasTarifa>(c.db);
    QStringList erros;
    carregaFeriados(c, &erros);
    carregaTroncos(c, &erros);
    carregaEspeciais(c, &erros);
    liberaTabelas(t);
    CarregaTabelasTarifa(c, nullptr);
    liberaPlanos(t);
    // A value or percentage that does not convert is stored as 0, as at start-up, and the reload
    // goes on over every plan; the lines go to the Carga file and a summary to the operation log.
    const int planos = carregaPlanos(c, false, &erros);
    // Plans enabled (or all disabled) since the last load take effect with the reload; a failed
    // read keeps what was known.
    if (planos >= 0)
        t.PlanosExistem = planos > 0;
    if (!erros.isEmpty()) {
        LogOperacao(QStringLiteral("Recarga de tarifas: %1 erro(s); valores não convertidos ficaram 0: %2")
                        .arg(erros.size())
                        .arg(erros.first()));
        if (c.cfg.LogCalculoGeral)
            GravaDiagnostico(QStringLiteral("Carga") + mesAno() + QStringLiteral(".txt"),
                             QStringList{QStringLiteral("Recarga")} + erros + QStringList{Tracos});
    }
    return planos >= 0;
}

void RetentaTarifacao(Tarifador& c) {
    // The second time test covers a clock that was set back. With TentativaCarga an hour ahead of
    // now, secsTo gives -3600, and the interval test alone would hold the retry until the clock
    // caught up.
    const Tarifacao& t = c.tarifa;
    // Without a connection every query fails again: nothing to try until DBDados is back.
    if (!t.FalhaCarga.isEmpty() && t.TentativaCarga.isValid() && c.db.conectado(Base::Dados) &&
        (t.TentativaCarga.secsTo(Agora()) >= IntervaloRetentativaCarga || Agora() < t.TentativaCarga))
        CarregaTarifacao(c);
}

// Clearing listasCriadas makes the next full load blank Tabela25 again. The per-trunk arrays are
// left as they are, because carregaTroncos resets every one of them before it reads.
void LiberaTarifacao(Tarifador& c) {
    Tarifacao& t = c.tarifa;
    liberaPlanos(t);
    t.CidadesLocais.clear();
    t.CidadesConurbadas.clear();
    t.Feriados.clear();
    t.TroncosCelulares.clear();
    t.NumerosSemOperadora.clear();
    t.NumerosEspeciais.clear();
    t.especiais.limpa();
    t.locais.limpa();
    t.conurbadas.limpa();
    t.feriadosDia.clear();
    t.celulares.limpa();
    liberaTabelas(t);
    t.ErrosCarga.clear();
    t.QuantidadeTabela25 = 0;
    t.PlanosExistem = false;
    t.listasCriadas = false;
    t.consultas.reset();
}

// An invalid date is never a holiday. The look-up uses the set of Julian days alone, so a change
// made only to the text list Feriados has no effect here.
bool Tarifacao::feriado(const QDate& d) const {
    return d.isValid() && feriadosDia.contains(d.toJulianDay());
}

} // namespace kolvane
