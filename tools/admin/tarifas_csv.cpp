/*
 * Runs the export and import of tariff tables between DBDados and CSV files. tarifas() checks the
 * command line before it connects, then either builds a list of table and file pairs to export or
 * passes files one at a time to importaArquivo(), which reports bad lines and the outcome.
 * importaPastaCsv() takes the same path with fixed options. Results go to `saida`, errors,
 * warnings and progress to `erros`. After at least one file is written, tarifas() calls
 * pedeRecarga() so that a running collector picks up the new data.
 */
#include "tools/admin/tarifas_csv.h"

#include "collector/tariff/tabelas_csv.h"
#include "platform/banco_dados.h"
#include "platform/ini.h"
#include "platform/pasta_programa.h"
#include "tools/admin/admin.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <unistd.h>

namespace kolvane::admin {
namespace {

// Progress on a terminal only: a log or a pipe gets the summary lines alone.
ProgressoCsv progressoTerminal(const QString& arquivo, QTextStream& erros) {
    if (!isatty(STDERR_FILENO))
        return {};
    // Shared because the text must outlive this function and stay common to copies of the lambda.
    // `erros` is held by reference, so the callback must not outlive the stream.
    auto ultimo = std::make_shared<QString>();
    return [arquivo, &erros, ultimo](const QString& fase, qint64 feito, qint64 total) {
        // An empty total counts as finished, which avoids dividing by zero; 50 of 200 gives 25.
        const int pct = total > 0 ? int(feito * 100 / total) : 100;
        const QString texto = QStringLiteral("\r%1: %2 %3%").arg(arquivo, fase).arg(pct);
        // Many calls fall within one percentage, so the terminal is written to only when the text
        // changes.
        if (texto == *ultimo)
            return;
        *ultimo = texto;
        // The leading \r redraws the same line; the line break at 100 keeps later messages from
        // overwriting it.
        erros << texto << (pct >= 100 ? "\n" : "") << Qt::flush;
    };
}

// One file; true when it was written.
bool importaArquivo(BancoDados& banco, const TabelaCsv& t, const QString& arquivo, ModoImportacao modo,
                    bool ignoraErros, QTextStream& saida, QTextStream& erros) {
    QElapsedTimer relogio;
    relogio.start();
    const QString nome = QFileInfo(arquivo).fileName();
    const ResultadoImportacao r =
        ImportaCsv(banco, t, arquivo, modo, ignoraErros, progressoTerminal(nome, erros));
    for (const ErroLinhaCsv& e : r.erros)
        erros << nome << ":" << e.linha << ": " << e.motivo << "\n";
    // `ruins` counts all bad lines while `erros` may list fewer: 250 bad with 100 listed prints "e
    // mais 150".
    if (r.ruins > r.erros.size())
        erros << nome << ": e mais " << (r.ruins - r.erros.size()) << " linha(s) com erro\n";
    // Bad lines are printed before this test, so a refused file still shows which lines to
    // correct.
    if (!r.gravou) {
        erros << "Erro: " << nome << " (tabela " << t.nome << "): " << r.erro << ".\n";
        return false;
    }
    saida << "Importado: " << nome << " em " << t.nome << ": " << r.gravadas << " linha(s)";
    if (r.ruins > 0)
        saida << "; " << r.ruins << " linha(s) com erro ignorada(s)";
    saida << " (" << QString::number(relogio.elapsed() / 1000.0, 'f', 1) << " s)\n";
    // A replace may take away keys other tables still use: those rows stop resolving.
    if (modo == ModoImportacao::Substitui)
        for (const QString& a : ReferenciasOrfas(banco, t))
            erros << "Aviso: " << a << ".\n";
    // Orphan warnings do not make the import a failure.
    return true;
}

// --tabela wins over the file name without its last extension. On an unknown name it prints the
// valid ones and returns null, which callers turn into exit code 2.
const TabelaCsv* tabelaDe(const Opcoes& o, const QString& arquivo, QTextStream& erros) {
    const QString nome = o.tabela.isEmpty() ? QFileInfo(arquivo).completeBaseName() : o.tabela;
    const TabelaCsv* t = TabelaCsvPorNome(nome);
    if (!t) {
        QStringList nomes;
        for (const TabelaCsv& x : TabelasCsv())
            nomes << QLatin1String(x.nome);
        erros << "Erro: tabela desconhecida '" << nome
              << "'; as tabelas são: " << nomes.join(QStringLiteral(", "))
              << " (use --tabela quando o arquivo tiver outro nome).\n";
    }
    return t;
}

} // namespace

// Without a TARVEL.INI it does nothing. A failed write is only a warning, so it cannot change the
// exit code of an import already done.
void pedeRecarga(QTextStream& saida, QTextStream& erros) {
    const QString ini = caminho(QStringLiteral("TARVEL.INI"));
    if (!QFileInfo::exists(ini))
        return;
    if (!ArquivoIni(ini).escreveBooleano(QStringLiteral("Comunicacao"), QStringLiteral("Carrega"), true)) {
        erros << "Aviso: não foi possível marcar Carrega=1 em " << ini
              << "; reinicie o coletor para que ele leia as tarifas novas.\n";
        return;
    }
    saida << "Pedido ao coletor em execução que recarregue as tarifas (Carrega=1 em " << ini << ").\n";
}

// Bad lines are not ignored here, and no reload is requested; that is left to the caller. The
// table pointer is dereferenced unchecked, so ArquivosCsvDaPasta() must return only names that
// TabelaCsvPorNome() knows.
bool importaPastaCsv(BancoDados& banco, const QString& pasta, QTextStream& saida, QTextStream& erros) {
    const QStringList arquivos = ArquivosCsvDaPasta(pasta);
    for (const QString& a : arquivos)
        if (!importaArquivo(banco, *TabelaCsvPorNome(QFileInfo(a).completeBaseName()), a,
                            ModoImportacao::Acrescenta, false, saida, erros))
            return false;
    return true;
}

int tarifas(const Opcoes& o, QTextStream& saida, QTextStream& erros) {
    // value(0) gives an empty string when there are no arguments, so the usage message below
    // covers that case too.
    const QString acao = o.argumentos.value(0);
    if ((acao != QLatin1String("exporta") && acao != QLatin1String("importa")) || o.argumentos.size() != 2) {
        erros << "Uso: kolvane-admin tarifas exporta|importa --home PASTA [--tabela T] ARQUIVO.csv|PASTA\n";
        return 2;
    }
    if (o.substitui && o.acrescenta) {
        erros << "Erro: use --substitui ou --acrescenta, não os dois.\n";
        return 2;
    }
    if (!pastaValida(o, erros))
        return 2;
    const QString alvo = o.argumentos.at(1);
    // An export folder may not exist yet, so a target that does not end in ".csv" is taken as a
    // folder to create. An import path that is not an existing folder is treated as a file.
    const bool pasta =
        QFileInfo(alvo).isDir() || (acao == QLatin1String("exporta") && !alvo.endsWith(".csv"));
    if (pasta && !o.tabela.isEmpty()) {
        erros << "Erro: --tabela vale para um arquivo, não para uma pasta.\n";
        return 2;
    }
    BancoDados banco;
    if (!conectaBases(o, banco, saida, erros))
        return 1;

    if (acao == QLatin1String("exporta")) {
        // Keeps pointers to the elements of TabelasCsv(), which must therefore stay in place until
        // the loop below ends. A folder export skips tables the database lacks.
        std::vector<std::pair<const TabelaCsv*, QString>> trabalho;
        if (pasta) {
            if (!QDir().mkpath(alvo)) {
                erros << "Erro: não foi possível criar a pasta " << alvo << ".\n";
                return 1;
            }
            for (const TabelaCsv& t : TabelasCsv())
                if (banco.existeTabela(Base::Dados, QLatin1String(t.nome)))
                    trabalho.emplace_back(
                        &t, QDir(alvo).filePath(QLatin1String(t.nome) + QStringLiteral(".csv")));
        } else {
            const TabelaCsv* t = tabelaDe(o, alvo, erros);
            if (!t)
                return 2;
            trabalho.emplace_back(t, alvo);
        }
        for (const auto& [t, arquivo] : trabalho) {
            qint64 n = 0;
            QString erro;
            // Stops at the first failure; files already exported stay on disk.
            if (!ExportaCsv(banco, *t, arquivo, &n, &erro)) {
                erros << "Erro: " << erro << "\n";
                return 1;
            }
            saida << "Exportado: " << t->nome << " em " << arquivo << ": " << n << " linha(s)\n";
        }
        return 0;
    }

    // Both switches together were refused above, so the order of these tests does not matter; with
    // neither, the mode is Vazia.
    const ModoImportacao modo = o.substitui    ? ModoImportacao::Substitui
                                : o.acrescenta ? ModoImportacao::Acrescenta
                                               : ModoImportacao::Vazia;
    QStringList arquivos;
    if (pasta) {
        arquivos = ArquivosCsvDaPasta(alvo);
        if (arquivos.isEmpty()) {
            erros << "Erro: nenhum arquivo <tabela>.csv em " << alvo << ".\n";
            return 1;
        }
    } else {
        arquivos << alvo;
    }
    int gravados = 0;
    int codigo = 0;
    for (const QString& a : arquivos) {
        // For a folder `o.tabela` is empty, as checked above, so each file names its own table.
        const TabelaCsv* t = tabelaDe(o, a, erros);
        if (!t)
            return 2;
        if (!importaArquivo(banco, *t, a, modo, o.ignoraErros, saida, erros)) {
            codigo = 1;
            if (pasta)
                erros << "Os arquivos seguintes não foram importados.\n";
            // Breaks instead of returning so that the reload below still happens: with three files
            // written and the fourth refused, the code is 1 and the collector is still told about
            // the three.
            break;
        }
        ++gravados;
    }
    if (gravados > 0)
        pedeRecarga(saida, erros);
    return codigo;
}

} // namespace kolvane::admin
