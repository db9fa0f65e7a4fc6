/*
 * Two commands: relatorio prints one month's calls grouped as asked, as a table or CSV, and
 * webSenha stores the web console's password as a hash in TARVEL.INI. relatorio checks its options
 * before it connects, then loads the secrecy rule, which the month's query needs. webSenha gets
 * its text through leSenha, once from a pipe and twice from a terminal.
 */
#include "tools/admin/relatorio.h"

#include "collector/records/relatorio_formato.h"
#include "platform/banco_dados.h"
#include "platform/ini.h"
#include "platform/pasta_programa.h"
#include "tools/admin/admin.h"
#include "web/senha_web.h"

#include <cstdio>
#include <QDir>
#include <QRegularExpression>
#include <termios.h>
#include <unistd.h>

namespace kolvane::admin {
namespace {

// One line of standard input; without echo when it is a terminal.
QString leSenha(bool terminal) {
    termios antes{};
    if (terminal && ::tcgetattr(STDIN_FILENO, &antes) == 0) {
        // Only ECHO is cleared in the copy, so backspace and line editing still work; antes keeps
        // the settings to put back.
        termios sem = antes;
        sem.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &sem);
    }
    QByteArray linha;
    // Bytes are collected first and decoded together at the end, so a UTF-8 letter of two bytes is
    // not split.
    for (int ch; (ch = std::getchar()) != EOF && ch != '\n';)
        linha += char(ch);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &antes);
        // The user's Enter was not echoed, so the line is ended by hand, on standard error to keep
        // standard output free.
        std::fputc('\n', stderr);
    }
    // Piped text with CRLF line ends would otherwise leave a carriage return in the password.
    if (linha.endsWith('\r'))
        linha.chop(1);
    return QString::fromUtf8(linha);
}

} // namespace

int relatorio(const Opcoes& o, QTextStream& saida, QTextStream& erros) {
    // Two-digit month and four-digit year: "03/2024" gives 03 and 2024, while "3/2024" and
    // "13/2024" are refused.
    static const QRegularExpression formaMes(QStringLiteral("^(0[1-9]|1[0-2])/([0-9]{4})$"));
    const auto m = formaMes.match(o.mes);
    if (!m.hasMatch()) {
        erros << "Erro: --mes deve ser mm/aaaa.\n";
        return 2;
    }
    const auto por = AgrupamentoDoTexto(o.por.isEmpty() ? QStringLiteral("ramal") : o.por);
    if (!por) {
        erros << "Erro: --por deve ser ramal, destino, codigo ou classe.\n";
        return 2;
    }
    if (!pastaValida(o, erros))
        return 1;
    BancoDados banco;
    // The engine line would break a CSV on standard output: it goes to standard error then.
    if (!conectaBases(o, banco, o.csv ? erros : saida, erros))
        return 1;
    QString erro;
    const RegraSigilo sigilo = LeRegraSigilo(ArquivoIni(caminho(QStringLiteral("TARVEL.INI"))), banco, &erro);
    // Without the secrecy lists the report is refused rather than printed with a rule that may be
    // incomplete.
    if (!erro.isEmpty()) {
        erros << "Erro: não foi possível ler as listas de sigilo: " << erro << "\n";
        return 1;
    }
    const ResultadoMes r = ConsultaMes(banco, m.captured(2).toInt(), m.captured(1).toInt(), *por, sigilo);
    if (!r.ok) {
        erros << "Erro: " << r.erro << "\n";
        return 1;
    }
    // CSV goes out without the month heading, which would otherwise become a stray first row.
    if (o.csv)
        saida << QString::fromUtf8(CsvMes(r, *por));
    else
        saida << "Mês " << o.mes << "\n" << TabelaMes(r, *por);
    return 0;
}

int webSenha(const Opcoes& o, QTextStream& saida, QTextStream& erros) {
    if (!pastaValida(o, erros))
        return 1;
    definePastaPrograma(QDir(o.home).absolutePath());
    // With piped input there is no prompt and no repetition, so a script supplies a single line.
    const bool terminal = ::isatty(STDIN_FILENO);
    if (terminal) {
        // The flush is needed because the stream buffers its text and the prompt would appear only
        // after the typing.
        erros << "Senha do console web: " << Qt::flush;
    }
    const QString senha = leSenha(terminal);
    if (terminal) {
        erros << "Repita a senha: " << Qt::flush;
        if (leSenha(terminal) != senha) {
            erros << "Erro: as senhas não conferem.\n";
            return 1;
        }
    }
    // Counts UTF-16 units after decoding, not bytes: "ação" is 4 long, though it takes 6 bytes.
    if (senha.size() < 8) {
        erros << "Erro: a senha precisa de pelo menos 8 caracteres.\n";
        return 1;
    }
    ArquivoIni ini(caminho(QStringLiteral("TARVEL.INI")));
    if (!ini.escreveTexto(QStringLiteral("Web"), QStringLiteral("Senha"), web::GeraHashSenha(senha))) {
        erros << "Erro: não foi possível gravar " << ini.caminho() << "\n";
        return 1;
    }
    saida << "Senha do console web gravada em " << ini.caminho() << " ([Web] Senha, PBKDF2-SHA256).\n";
    return 0;
}

} // namespace kolvane::admin
