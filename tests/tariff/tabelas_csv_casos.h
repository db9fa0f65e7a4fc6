/*
 * Drives the CSV export and import of the tariff tables through three scenarios and judges each
 * result by comparing text dumps of the table taken before and after. Each scenario takes a
 * connected BaseTarifa, loads the example data with exemplo(), and works on CSV files in that
 * object's temporary folder, so the caller alone decides the engine. A failed ASSERT leaves only
 * the scenario function it stands in, and the failure is still recorded in the test that called
 * it.
 */
#pragma once
// The CSV import and export of the tariff tables, as scenarios run on SQLite and on PostgreSQL.
#include "tariff/base_tarifa.h"

#include <algorithm>
#include <QFile>

namespace kolvane::teste {

// Every row of the table, each value typed as read back, sorted: equal dumps mean equal tables.
inline QStringList despejo(BaseTarifa& b, const TabelaCsv& t) {
    // The SELECT lists the columns in the order of t.campos, so q.value(i) and t.campos[i] speak
    // of the same column further down.
    QStringList nomes;
    for (const CampoCsv& c : t.campos)
        nomes << QLatin1String(c.nome);
    QSqlQuery q = b.c.db.consulta(
        Base::Dados,
        QStringLiteral("SELECT %1 FROM %2").arg(nomes.join(QStringLiteral(", ")), QLatin1String(t.nome)));
    // A failed query gives an empty dump, and two empty dumps compare equal, so the error has to
    // be reported here.
    EXPECT_FALSE(q.lastError().isValid()) << q.lastError().text().toStdString();
    QStringList linhas;
    while (q.next()) {
        QStringList v;
        for (int i = 0; i < nomes.size(); ++i) {
            const QVariant x = q.value(i);
            const TipoCampo tipo = t.campos[size_t(i)].tipo;
            // Each type gets one fixed spelling, whatever variant type the driver returns. Text
            // goes in brackets, so an empty text shows as [] and differs from <nulo>, and spaces
            // at either end stay visible.
            v << (x.isNull()                 ? QStringLiteral("<nulo>")
                  : tipo == TipoCampo::Data  ? x.toDate().toString(Qt::ISODate)
                  : tipo == TipoCampo::Real  ? QString::number(x.toDouble())
                  : tipo == TipoCampo::Sinal ? QString::number(x.toInt())
                                             : QLatin1Char('[') + x.toString() + QLatin1Char(']'));
        }
        linhas << v.join(QLatin1Char('|'));
    }
    // The SELECT has no ORDER BY, so the row order is up to the engine. Sorting removes that
    // difference, while a duplicated row still makes the dumps differ.
    std::sort(linhas.begin(), linhas.end());
    return linhas;
}

// Joined into one string with a row per line, a mismatch is printed by gtest as a line diff
// instead of two long lists.
inline std::string texto(const QStringList& l) {
    return l.join(QLatin1Char('\n')).toStdString();
}

// The bytes go out as given, with no text mode, so line ends and invalid UTF-8 reach the importer
// untouched. An existing file of that name is overwritten, and f closes on return, before the
// caller uses the path.
inline QString escreveCsv(BaseTarifa& b, const QString& nome, const QByteArray& conteudo) {
    const QString a = b.pasta.caminho(nome);
    QFile f(a);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(conteudo);
    return a;
}

// A file that cannot be opened reads the same as an empty one.
inline QByteArray leCsv(const QString& a) {
    QFile f(a);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every table of the demo, exported and imported over itself, comes back row for row; the file
// written again is the same file. Texts that need quoting, NULL and the empty text survive.
inline void casoIdaEVolta(BaseTarifa& b) {
    b.exemplo();
    // Two rows are added: one with a comma, quotes and a line break in its text and NULL in
    // gen_bloq, the other with spaces at both ends, a semicolon, and an empty text in gen_bloq.
    b.sql(QStringLiteral(
              "INSERT INTO generica (gen_tipo, gen_descri, gen_bloq) VALUES ('2', ?, NULL), ('2', ?, '')"),
          {QStringLiteral("Linha, com \"aspas\"\ne quebra"), QStringLiteral(" 0;00 ")});
    for (const TabelaCsv& t : TabelasCsv()) {
        SCOPED_TRACE(t.nome);
        const QStringList antes = despejo(b, t);
        const QString a = b.pasta.caminho(QLatin1String(t.nome) + QStringLiteral(".csv"));
        // Starts at a value that no row count can equal, so an export that leaves n unset fails
        // the comparison below.
        qint64 n = -1;
        QString erro;
        ASSERT_TRUE(ExportaCsv(b.c.db, t, a, &n, &erro)) << erro.toStdString();
        EXPECT_EQ(n, antes.size());
        // Kept from before the imports, as the reference for the export made after them.
        const QByteArray arquivo = leCsv(a);
        // Both modes run on a table that already holds the file's rows, so neither may duplicate
        // or lose one. The count in gravadas covers every row of the file, even those that were
        // already there unchanged.
        for (ModoImportacao modo : {ModoImportacao::Substitui, ModoImportacao::Acrescenta}) {
            const ResultadoImportacao r = ImportaCsv(b.c.db, t, a, modo);
            ASSERT_TRUE(r.gravou) << r.erro.toStdString();
            EXPECT_EQ(r.gravadas, antes.size());
            EXPECT_EQ(texto(despejo(b, t)), texto(antes)); // the second import changes nothing
        }
        ASSERT_TRUE(ExportaCsv(b.c.db, t, a, &n, &erro)) << erro.toStdString();
        EXPECT_EQ(leCsv(a), arquivo);
    }
    // The demo's own files are what an export of the demo gives.
    for (const QString& a : ArquivosCsvDaPasta(QStringLiteral(KOLVANE_SOURCE_DIR "/db/exemplo"))) {
        // The loop above wrote each table as its name plus .csv, so the demo file's name alone
        // finds its counterpart in the temporary folder.
        const QString nome = QFileInfo(a).fileName();
        EXPECT_EQ(leCsv(b.pasta.caminho(nome)), leCsv(a)) << nome.toStdString();
    }
}

// Each bad file is refused with the line and the reason, and the table keeps every row it had.
inline void casoArquivosRuins(BaseTarifa& b) {
    b.exemplo();
    struct Caso {
        const char* tabela;
        QByteArray conteudo;
        qint64 linha;
        // Only a part of the reason, looked for inside the message.
        const char* motivo;
    };
    // A correct header, so that in the cases using it the fault lies in a data row.
    const QByteArray pre = "pre_prefix,pre_tipo,cid_codigo,pre_degrau,ope_codigo\n";
    const QByteArray cid = "cid_codigo,cid_descri,ddd_codigo,cid_area,uf_codigo,setor,cid_capital\n";
    const std::vector<Caso> casos{
        {"prefixo", "pre_prefixo,pre_tipo,cid_codigo,pre_degrau,ope_codigo\n0489,F,16721,,\n", 1,
         "coluna desconhecida 'pre_prefixo'"},
        {"prefixo", "pre_prefix,pre_tipo,cid_codigo,pre_degrau\n0489,F,16721,\n", 1, "ope_codigo"},
        {"prefixo", "pre_prefix,pre_tipo,cid_codigo,cid_codigo,pre_degrau,ope_codigo\n", 1,
         "coluna repetida"},
        {"prefixo", "", 1, "falta o cabeçalho"},
        {"cidade", cid + "1,A,048,482,SC,01,0\nabc,B,048,482,SC,01,0\n", 3,
         "cid_codigo: 'abc' não é um número inteiro"},
        {"prefixo", pre + "0481234,F,16721,,\n0481235,F,99999,,\n", 3,
         "cid_codigo=99999 não existe na tabela cidade"},
        {"prefixo", pre + "0481234,F,16721,,\n0481235,F,16721,,99\n", 3,
         "ope_codigo=99 não existe na tabela operadora"},
        {"prefixo", pre + "0481234,F,16721,,\n0481235,F,16721,,\n0481234,F,16500,,\n", 4,
         "chave repetida (pre_prefix=0481234), já na linha 2"},
        {"prefixo", pre + "0481234,F,16721,,\n0481235,F,16721,,,extra\n", 3, "6 campo(s); o cabeçalho tem 5"},
        {"prefixo", pre + "0481234,F,16721\n", 2, "3 campo(s); o cabeçalho tem 5"},
        {"cidade", cid + "1,S\xc3O JOS\xc9,048,482,SC,01,0\n", 2, "não são UTF-8"},
        {"prefixo", pre + "0481234,F,16721,,214\n", 2, "ope_codigo: '214' tem 3 caracteres; o máximo é 2"},
        {"prefixo", pre + ",F,16721,,\n", 2, "pre_prefix: valor obrigatório em branco"},
        {"feriado", "fer_data,fer_descri\n2026-12-31,FIM\n25/12/2026,NATAL\n", 3,
         "não é uma data aaaa-mm-dd"},
        {"cidade", cid + "1,A,048,482,SC,01,2\n", 2, "cid_capital: '2' não é 0 ou 1"},
        {"prefixo", pre + "0481234,F,16721,,\n\"0481235,F,16721,,\n", 3, "aspas abertas"},
        {"prefixo", pre + "04812\"34,F,16721,,\n", 2, "aspas no meio"},
        {"optarifa",
         "ope_codigo,plt_codigo,opt_sequen,opt_vigen,opt_contro,opt_descri,opt_tipo,opt_dados\n"
         "21,9,1,2020-01-01,0,L9,0,\"0,10\"\n",
         2, "ope_codigo=21, plt_codigo=9 não existe na tabela planotar"},
        {"grupoint", "pai_codigo,ope_codigo,plt_codigo,gr_tipo,gr_ngrupo\n1,21,1,1,G1\n", 2,
         "plt_codigo=1 não existe na tabela planotar"},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(std::string(k.tabela) + ": " + k.conteudo.toStdString());
        // The pointer is dereferenced unchecked, so each name in the list above must be one that
        // TabelaCsvPorNome knows.
        const TabelaCsv& t = *TabelaCsvPorNome(QLatin1String(k.tabela));
        const QStringList antes = despejo(b, t);
        const QString a = escreveCsv(b, QStringLiteral("ruim.csv"), k.conteudo);
        // The replace is the harder case, since rows deleted before the refusal would be missing
        // from the dump compared below.
        for (ModoImportacao modo : {ModoImportacao::Substitui, ModoImportacao::Acrescenta}) {
            const ResultadoImportacao r = ImportaCsv(b.c.db, t, a, modo);
            EXPECT_FALSE(r.gravou);
            EXPECT_EQ(r.gravadas, 0);
            // Must be an ASSERT, because first() may not be called on an empty list.
            ASSERT_FALSE(r.erros.isEmpty()) << r.erro.toStdString();
            EXPECT_EQ(r.erros.first().linha, k.linha);
            EXPECT_TRUE(r.erros.first().motivo.contains(QString::fromUtf8(k.motivo)))
                << r.erros.first().motivo.toStdString();
            EXPECT_EQ(texto(despejo(b, t)), texto(antes));
        }
    }
}

// A merge replaces the rows of the file's keys and keeps the others; a replace keeps only the
// file's rows; an import into a table that has rows must say which; bad rows can be left out.
inline void casoModos(BaseTarifa& b) {
    b.exemplo();
    const TabelaCsv& t = *TabelaCsvPorNome(QStringLiteral("prefixo"));
    const QStringList antes = despejo(b, t);
    // Pins the starting row: its last two columns hold empty text, while the import turns blank
    // fields into NULL. That is why the merged row is expected with <nulo> in both.
    ASSERT_TRUE(antes.contains(QStringLiteral("[0483222]|[F]|[16721]|[]|[]")));
    const QString a = escreveCsv(b, QStringLiteral("prefixo.csv"),
                                 "pre_prefix,pre_tipo,cid_codigo,pre_degrau,ope_codigo\n"
                                 "0483222,F,16500,,\n"
                                 "0481111,F,16721,L9,\n");
    ResultadoImportacao r = ImportaCsv(b.c.db, t, a, ModoImportacao::Vazia);
    EXPECT_FALSE(r.gravou);
    // The message has to name the option that lets the import go on.
    EXPECT_TRUE(r.erro.contains(QStringLiteral("--acrescenta"))) << r.erro.toStdString();
    EXPECT_EQ(texto(despejo(b, t)), texto(antes));

    r = ImportaCsv(b.c.db, t, a, ModoImportacao::Acrescenta);
    ASSERT_TRUE(r.gravou) << r.erro.toStdString();
    QStringList esperado = antes;
    // The merge swaps the whole row of a key: 0483222 goes from city 16721 to 16500, and 0481111
    // is new.
    esperado.removeAll(QStringLiteral("[0483222]|[F]|[16721]|[]|[]"));
    esperado << QStringLiteral("[0483222]|[F]|[16500]|<nulo>|<nulo>")
             << QStringLiteral("[0481111]|[F]|[16721]|[L9]|<nulo>");
    std::sort(esperado.begin(), esperado.end());
    EXPECT_EQ(texto(despejo(b, t)), texto(esperado));
    // The same file merged twice must leave the same table.
    r = ImportaCsv(b.c.db, t, a, ModoImportacao::Acrescenta);
    EXPECT_EQ(texto(despejo(b, t)), texto(esperado));

    const QString comRuim = escreveCsv(b, QStringLiteral("prefixo.csv"),
                                       "pre_prefix,pre_tipo,cid_codigo,pre_degrau,ope_codigo\n"
                                       "0481111,F,16721,L9,\n"
                                       "0482222,F,77777,,\n"
                                       "0483333,F,16500,,\n");
    r = ImportaCsv(b.c.db, t, comRuim, ModoImportacao::Substitui, true);
    ASSERT_TRUE(r.gravou) << r.erro.toStdString();
    EXPECT_EQ(r.gravadas, 2);
    EXPECT_EQ(r.ruins, 1);
    EXPECT_EQ(texto(despejo(b, t)),
              texto({"[0481111]|[F]|[16721]|[L9]|<nulo>", "[0483333]|[F]|[16500]|<nulo>|<nulo>"}));

    // Cities replaced without one the prefixes and the conurbation still use: the rows left behind are told.
    const TabelaCsv& cidade = *TabelaCsvPorNome(QStringLiteral("cidade"));
    // No orphans before the replace, so those found afterwards come from it.
    EXPECT_TRUE(ReferenciasOrfas(b.c.db, cidade).isEmpty());
    // Only city 16721 remains. Of the two prefixes left, 0481111 still finds its city and 0483333
    // points at the removed 16500, which gives the one prefix row reported.
    const QString cidades =
        escreveCsv(b, QStringLiteral("cidade.csv"),
                   "cid_codigo,cid_descri,ddd_codigo,cid_area,uf_codigo,setor,cid_capital\n"
                   "16721,FLORIANOPOLIS,048,482,SC,01,1\n");
    // The replace goes through although other tables still refer to removed cities;
    // ReferenciasOrfas reports them separately.
    r = ImportaCsv(b.c.db, cidade, cidades, ModoImportacao::Substitui);
    ASSERT_TRUE(r.gravou) << r.erro.toStdString();
    const QStringList orfas = ReferenciasOrfas(b.c.db, cidade);
    EXPECT_TRUE(orfas.contains(QStringLiteral("1 linha(s) de prefixo: cid_codigo fora da tabela cidade")))
        << orfas.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(orfas.contains(QStringLiteral("2 linha(s) de conurba: cid_codigo fora da tabela cidade")))
        << orfas.join(QLatin1Char('\n')).toStdString();
}

} // namespace kolvane::teste
